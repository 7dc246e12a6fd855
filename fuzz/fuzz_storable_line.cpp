// Any bytes held as the front ends hold them, composed by the platform's normaliser (Qt): held
// text has the properties of checkStorableLine, is the same copied through as the whole way, and
// is the same for every canonically equivalent form of the line.

#include "core/storable_line.hpp"
#include "platform/text/text.hpp"
#include "properties.hpp"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using divanel::platform::storableLine;
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string held = divanel::fuzz::checkStorableLine(
        input, [](std::string_view text) { return storableLine(text); });
    divanel::fuzz::checkCopiedAsComposed(input, divanel::platform::nfcComposer());

    // Canonically equivalent lines are held alike, composed or decomposed.
    const std::string_view firstLine = divanel::core::firstLine(input);
    if (divanel::fuzz::wellFormedUtf8(firstLine)) {
        const QString line =
            QString::fromUtf8(firstLine.data(), static_cast<qsizetype>(firstLine.size()));
        for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
            const QByteArray equivalent = line.normalized(form).toUtf8();
            divanel::fuzz::check(
                storableLine(std::string_view(equivalent.constData(),
                                              static_cast<std::size_t>(equivalent.size()))) == held,
                "canonically equivalent lines are held alike");
        }
    }
    return 0;
}
