#pragma once

// The save dialog and the message box.

#include "platform/widgets/component.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace divanel::platform {

// The save dialog. Execute shows it and returns true when the user confirms a path, which
// FileName then holds. The dialog opens in InitialDir, or in the working folder while that is
// empty; it keeps no history of its own.
class TSaveDialog : public TComponent {
public:
    TSaveDialog(std::string name, TWinControl& owner);

    // Entries "description|pattern", several joined with '|'.
    void SetFilter(std::string_view filter);
    void SetFileName(std::string_view fileName) { fileName_ = fileName; }
    const std::string& FileName() const { return fileName_; }
    void SetInitialDir(std::string_view folder) { initialDir_ = folder; }
    const std::string& InitialDir() const { return initialDir_; }
    bool Execute();

private:
    QWidget* owner_;
    std::string filter_;
    std::string fileName_;
    std::string initialDir_;
};

enum class TMsgDlgType { mtWarning };
enum class TMsgDlgBtn { mbOK };
enum class TModalResult { mrOk };

// A modal message box; returns when it is dismissed.
TModalResult MessageDlg(std::string_view text, TMsgDlgType type,
                        const std::vector<TMsgDlgBtn>& buttons);

} // namespace divanel::platform
