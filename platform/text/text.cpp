#include "platform/text/text.hpp"

#include <QList>
#include <QString>

namespace divanel::platform {

std::u32string composeNfc(std::u32string_view text) {
    const QList<uint> composed = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()))
                                     .normalized(QString::NormalizationForm_C)
                                     .toUcs4();
    return {composed.begin(), composed.end()};
}

std::string holdToWindows1252(std::string_view utf8) {
    return core::holdToWindows1252(utf8, composeNfc);
}

void appendHeld(std::string& out, std::string_view utf8) {
    core::appendHeld(out, utf8, composeNfc);
}

} // namespace divanel::platform
