// Saving the transcript: the whole conversation, proposed under the user's name.

#include "app/Unit1.hpp"

using divanel::platform::ESaveAbandoned;

void TForm1::Salvardilogo1Click() {
    save->SetFileName(nome->Text() + ".txt");
    if (!save->Execute()) {
        return;
    }
    try {
        // A FIFO or a device whose reader is slow is waited for with the window at work.
        chat->Items().SaveToFile(save->FileName(), ResponsiveSaveWait());
    } catch (const ESaveAbandoned&) {
        // The window was closed while the save waited: the program is ending, nothing to say.
    }
}
