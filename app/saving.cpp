// Saving the transcript: the whole conversation, proposed under the user's name.

#include "app/Unit1.hpp"

#include <filesystem>

using divanel::platform::ESaveAbandoned;

void TForm1::Salvardilogo1Click() {
    save->SetFileName(nome->Text() + ".txt");
    if (!save->Execute()) {
        return;
    }
    try {
        // A FIFO or a device whose reader is slow is waited for with the window at work.
        chat->Items().SaveToFile(save->FileName(), ResponsiveSaveWait());
        // The next save starts where this one went, for the rest of the run.
        save->SetInitialDir(std::filesystem::path(save->FileName()).parent_path().string());
    } catch (const ESaveAbandoned&) {
        // The window was closed while the save waited: the program is ending, nothing to say.
    }
}
