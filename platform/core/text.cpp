#include "text.hpp"

#include <QList>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace divanel::platform {

namespace {

constexpr char32_t kReplacement = U'\uFFFD';

// 0x80..0x9F is where Windows-1252 differs from Latin-1; elsewhere a byte is its own code point.
constexpr std::array<char32_t, 32> kHighControls{
    U'\u20AC', U'\u0081', U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', U'\u008D', U'\u017D', U'\u008F',
    U'\u0090', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', U'\u009D', U'\u017E', U'\u0178',
};

constexpr std::array<char32_t, 256> makeTable() {
    std::array<char32_t, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        table[b] = static_cast<char32_t>(b);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        table[0x80 + i] = kHighControls[i];
    }
    return table;
}

constexpr std::array<char32_t, 256> kTable = makeTable();

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes the character at the start of text, turning a maximal subpart of an ill-formed
// sequence into one U+FFFD, as Unicode recommends: the bytes that could still begin a
// well-formed sequence are taken together, and decoding resumes at the first byte that could
// not. Returns the character and the bytes it took (at least one).
std::pair<char32_t, std::size_t> decodeOne(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0FU;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07U;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {kReplacement, 1};
    }
    std::size_t j = 1;
    for (; j < length && j < text.size(); ++j) {
        const unsigned char next = byte(j);
        if (next < low || next > high) {
            break;
        }
        value = (value << 6) | (next & 0x3FU);
        low = 0x80;
        high = 0xBF;
    }
    return {j == length ? value : kReplacement, j};
}

std::vector<char32_t> decodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto [c, length] = decodeOne(text);
        out.push_back(c);
        text.remove_prefix(length);
    }
    return out;
}

// Nothing below U+0300 is changed by composition, and nothing composes with it but a mark from
// U+0300 on, so most text skips the normaliser.
std::vector<char32_t> composed(std::vector<char32_t> text) {
    if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x300; })) {
        return text;
    }
    const QString normal = QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()))
                               .normalized(QString::NormalizationForm_C);
    const QList<uint> ucs4 = normal.toUcs4();
    return {ucs4.begin(), ucs4.end()};
}

} // namespace

char32_t fromWindows1252(unsigned char byte) {
    return kTable[byte];
}

std::optional<unsigned char> toWindows1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character < 0x100)) {
        return static_cast<unsigned char>(character);
    }
    const auto found = std::find(kHighControls.begin(), kHighControls.end(), character);
    if (found == kHighControls.end()) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(0x80 + (found - kHighControls.begin()));
}

std::string holdToWindows1252(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find_first_of("\r\n"));
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string{utf8};
    }
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : composed(decodeUtf8(utf8))) {
        if (toWindows1252(c)) {
            appendUtf8(out, c);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

std::string encodeWindows1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    appendWindows1252(out, utf8);
    return out;
}

// Straight into the output, a character at a time: this is the whole cost of a save.
void appendWindows1252(std::string& bytes, std::string_view utf8) {
    while (!utf8.empty()) {
        const auto lead = static_cast<unsigned char>(utf8.front());
        if (lead < 0x80) {
            bytes.push_back(static_cast<char>(lead));
            utf8.remove_prefix(1);
            continue;
        }
        const auto [c, length] = decodeOne(utf8);
        bytes.push_back(static_cast<char>(toWindows1252(c).value_or('?')));
        utf8.remove_prefix(length);
    }
}

std::string decodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char b : bytes) {
        appendUtf8(out, fromWindows1252(static_cast<unsigned char>(b)));
    }
    return out;
}

} // namespace divanel::platform
