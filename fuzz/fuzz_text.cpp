// Any bytes through the Windows-1252 codec. Decoding then encoding gives every byte back; held
// text is well-formed UTF-8 on one line, made only of characters Windows-1252 has, the same for
// every canonically equivalent form of the line, holds to itself again, and survives the round
// trip through the transcript's encoding.

#include "platform/text/text.hpp"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using divanel::core::decodeWindows1252;
using divanel::core::encodeWindows1252;
using divanel::platform::holdToWindows1252;

void check(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "fuzz_text: violated: %s\n", property);
        std::abort();
    }
}

// The code points of well-formed UTF-8 (Unicode's table of well-formed byte sequences: no
// overlong forms, no surrogates, nothing above U+10FFFF), or nothing if the text is ill-formed.
std::optional<std::vector<char32_t>> wellFormedUtf8(std::string_view text) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    const auto at = [&](std::size_t j) -> unsigned {
        return j < text.size() ? static_cast<unsigned char>(text[j]) : 0x100U;
    };
    const auto within = [](unsigned b, unsigned low, unsigned high) {
        return b >= low && b <= high;
    };
    while (i < text.size()) {
        const unsigned b0 = at(i);
        if (b0 <= 0x7F) {
            out.push_back(b0);
            i += 1;
        } else if (within(b0, 0xC2, 0xDF) && within(at(i + 1), 0x80, 0xBF)) {
            out.push_back(((b0 & 0x1FU) << 6) | (at(i + 1) & 0x3FU));
            i += 2;
        } else if (within(b0, 0xE0, 0xEF)) {
            const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
            if (!within(at(i + 1), low, high) || !within(at(i + 2), 0x80, 0xBF)) {
                return std::nullopt;
            }
            out.push_back(((b0 & 0x0FU) << 12) | ((at(i + 1) & 0x3FU) << 6) | (at(i + 2) & 0x3FU));
            i += 3;
        } else if (within(b0, 0xF0, 0xF4)) {
            const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
            if (!within(at(i + 1), low, high) || !within(at(i + 2), 0x80, 0xBF) ||
                !within(at(i + 3), 0x80, 0xBF)) {
                return std::nullopt;
            }
            out.push_back(((b0 & 0x07U) << 18) | ((at(i + 1) & 0x3FU) << 12) |
                          ((at(i + 2) & 0x3FU) << 6) | (at(i + 3) & 0x3FU));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The input as Windows-1252 bytes.
    const std::string decoded = decodeWindows1252(input);
    check(wellFormedUtf8(decoded).has_value(), "decoding gives well-formed UTF-8");
    check(encodeWindows1252(decoded) == input, "decoding then encoding gives every byte back");

    // Every Windows-1252 text on one line is held as it is: none of its characters is
    // replaced, and none composes with another.
    const std::string_view firstLine = input.substr(0, input.find_first_of("\r\n"));
    const std::string firstDecoded = decodeWindows1252(firstLine);
    check(holdToWindows1252(firstDecoded) == firstDecoded,
          "a line of Windows-1252 text is held unchanged");

    // The input as incoming UTF-8.
    const std::string held = holdToWindows1252(input);
    const std::optional<std::vector<char32_t>> characters = wellFormedUtf8(held);
    check(characters.has_value(), "held text is well-formed UTF-8");
    check(held.find_first_of("\r\n") == std::string::npos, "held text has no line break");
    for (char32_t c : *characters) {
        check(divanel::core::toWindows1252(c).has_value(),
              "every held character has a Windows-1252 byte");
    }
    // Canonically equivalent lines are held alike, composed or decomposed.
    if (wellFormedUtf8(firstLine)) {
        const QString line =
            QString::fromUtf8(firstLine.data(), static_cast<qsizetype>(firstLine.size()));
        for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D}) {
            const QByteArray equivalent = line.normalized(form).toUtf8();
            check(holdToWindows1252(std::string_view(
                      equivalent.constData(), static_cast<std::size_t>(equivalent.size()))) == held,
                  "canonically equivalent lines are held alike");
        }
    }
    check(holdToWindows1252(held) == held, "holding held text changes nothing");
    check(decodeWindows1252(encodeWindows1252(held)) == held,
          "held text survives encoding and decoding");
    return 0;
}
