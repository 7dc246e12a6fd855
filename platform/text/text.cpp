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

std::string storableLine(std::string_view utf8) {
    return core::storableLine(utf8, composeNfc);
}

} // namespace divanel::platform
