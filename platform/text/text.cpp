/*
 * Supplies Qt's Unicode normaliser to the core's line rules. composeNfc composes code points to
 * Normalization Form C, and two lookups read canonical combining classes from the same Qt data.
 * All three are bundled into one shared core::Composer, which storableLine hands to
 * core::storableLine.
 */
#include "platform/text/text.hpp"

#include <QChar>
#include <QList>
#include <QString>

namespace divanel::platform {

std::u32string composeNfc(std::u32string_view text) {
    const QList<uint> composed = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()))
                                     .normalized(QString::NormalizationForm_C)
                                     .toUcs4();
    return {composed.begin(), composed.end()};
}

namespace {

std::uint8_t combiningClass(char32_t character) {
    return QChar::combiningClass(character);
}

// Follows the first code point of each canonical decomposition until a character has none, then
// returns that character's combining class, which is the class the full decomposition starts with.
std::uint8_t leadingClass(char32_t character) {
    while (QChar::decompositionTag(character) == QChar::Canonical) {
        const QList<uint> decomposition = QChar::decomposition(character).toUcs4();
        if (decomposition.isEmpty()) {
            break;
        }
        character = decomposition.front();
    }
    return QChar::combiningClass(character);
}

} // namespace

const core::Composer& nfcComposer() {
    // A function-local static, built on the first call and then shared by every caller.
    static const core::Composer composer(composeNfc, combiningClass, leadingClass);
    return composer;
}

std::string storableLine(std::string_view utf8) {
    return core::storableLine(utf8, nfcComposer());
}

} // namespace divanel::platform
