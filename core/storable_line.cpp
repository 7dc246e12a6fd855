#include "core/storable_line.hpp"

#include "core/utf8.hpp"
#include "core/windows1252.hpp"

#include <algorithm>

namespace divanel::core {

std::string_view firstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Whether the character that starts with this byte is below U+0300: ASCII, or a two-byte
// sequence up to U+02FF. Neither byte kind can continue a sequence, so a cut before one never
// splits a character, nor an ill-formed run.
bool startsBelowU0300(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return b < 0x80 || (b >= 0xC2 && b <= 0xCB);
}

void appendStorablePiece(std::string& out, std::string_view utf8, const Composer& compose) {
    if (std::all_of(utf8.begin(), utf8.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(utf8);
        return;
    }
    std::u32string characters = decodeUtf8(utf8);
    // Nothing below U+0300 is changed by composition, and nothing composes with it but a mark
    // from U+0300 on, so most text never reaches the composer.
    if (std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c >= 0x300; })) {
        characters = compose(characters);
    }
    for (char32_t c : characters) {
        if (toWindows1252(c)) {
            appendUtf8(out, c);
        } else {
            out.push_back('?');
        }
    }
}

} // namespace

std::string storableLine(std::string_view utf8, const Composer& compose) {
    std::string out;
    appendStorableLine(out, utf8, compose);
    return out;
}

void appendStorableLine(std::string& out, std::string_view utf8, const Composer& compose) {
    utf8 = firstLine(utf8);
    out.reserve(out.size() + utf8.size()); // storable text is never longer than what it holds
    while (!utf8.empty()) {
        std::size_t cut = std::min(utf8.size(), kPiece);
        while (cut < utf8.size() && !startsBelowU0300(utf8[cut])) {
            ++cut;
        }
        appendStorablePiece(out, utf8.substr(0, cut), compose);
        utf8.remove_prefix(cut);
    }
}

void appendFileLine(std::string& bytes, std::string_view line) {
    appendWindows1252(bytes, line);
    bytes += "\r\n";
}

char* encodeFileLineInto(char* out, std::string_view line) {
    out = encodeWindows1252Into(out, line);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

std::size_t fileLineSize(std::string_view line) {
    return windows1252Size(line) + 2;
}

} // namespace divanel::core
