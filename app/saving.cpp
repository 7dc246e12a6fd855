// Saving the transcript: the whole conversation, proposed under the user's name.

#include "app/Unit1.hpp"

void TForm1::Salvardilogo1Click() {
    save->SetFileName(nome->Text() + ".txt");
    const bool confirmed = save->Execute();
    input->SetFocus(); // back where the user types, whatever the dialog's answer
    if (!confirmed) {
        return;
    }
    chat->Items().SaveToFile(save->FileName());
}
