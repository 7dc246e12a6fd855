#include "platform/widgets/firstline.hpp"

namespace divanel::platform {

QValidator::State FirstLineOnly::validate(QString& input, int& pos) const {
    // The box never holds a line break, so one here came with the text just put in, which ends
    // where the cursor now is: from the first break up to the cursor goes.
    qsizetype cut = 0;
    while (cut < input.size() && input[cut] != u'\r' && input[cut] != u'\n') {
        ++cut;
    }
    if (cut == input.size()) {
        return Acceptable;
    }
    const qsizetype end = pos > cut ? pos : input.size();
    input.remove(cut, end - cut);
    pos = static_cast<int>(cut);
    return Acceptable;
}

} // namespace divanel::platform
