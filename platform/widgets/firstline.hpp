#pragma once

// A box of the window holds one line: text pasted, dropped, composed or otherwise put into it
// goes in only up to its first CR or LF, and the rest of the box stays as it was. So what the
// box shows is what is said.

#include <QValidator>

namespace divanel::platform {

class FirstLineOnly final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

} // namespace divanel::platform
