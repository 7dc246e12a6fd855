// Saving the transcript: the whole conversation, proposed under the user's name.

#include "app/Unit1.hpp"

void TForm1::Salvardilogo1Click() {
    save->SetFileName(nome->Text() + ".txt");
    if (!save->Execute()) {
        return;
    }
    chat->Items().SaveToFile(save->FileName());
}
