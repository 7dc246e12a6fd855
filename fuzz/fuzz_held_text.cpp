// Any bytes held as the front ends hold them, composed by the platform's normaliser (Qt): held
// text has the properties of checkHeldText, and is the same for every canonically equivalent
// form of the line.

#include "core/held_text.hpp"
#include "platform/text/text.hpp"
#include "properties.hpp"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using divanel::platform::holdToWindows1252;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string held = divanel::fuzz::checkHeldText(
        input, [](std::string_view text) { return holdToWindows1252(text); });

    // Canonically equivalent lines are held alike, composed or decomposed.
    const std::string_view firstLine = divanel::core::firstLine(input);
    if (divanel::fuzz::wellFormedUtf8(firstLine)) {
        const QString line =
            QString::fromUtf8(firstLine.data(), static_cast<qsizetype>(firstLine.size()));
        for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
            const QByteArray equivalent = line.normalized(form).toUtf8();
            divanel::fuzz::check(
                holdToWindows1252(std::string_view(
                    equivalent.constData(), static_cast<std::size_t>(equivalent.size()))) == held,
                "canonically equivalent lines are held alike");
        }
    }
    return 0;
}
