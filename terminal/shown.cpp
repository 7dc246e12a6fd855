#include "terminal/shown.hpp"

#include "core/utf8.hpp"

#include <algorithm>

namespace divanel::terminal {

namespace {

// Whether a byte may need showing: a C0 control but tab, DEL, or any byte of a non-ASCII
// character (which is decoded to tell a C1 control from the rest).
bool special(unsigned char byte) {
    return (byte < 0x20 && byte != '\t') || byte >= 0x7F;
}

void appendCaret(std::string& out, unsigned value) {
    out += '^';
    out += value == 0x7F ? '?' : static_cast<char>(value + 0x40);
}

} // namespace

void appendShown(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const auto plain = std::find_if(text.begin(), text.end(), [](char c) {
            return special(static_cast<unsigned char>(c));
        });
        out.append(text.begin(), plain);
        text.remove_prefix(static_cast<std::size_t>(plain - text.begin()));
        if (text.empty()) {
            break;
        }
        const auto first = static_cast<unsigned char>(text.front());
        if (first < 0x80) {
            appendCaret(out, first);
            text.remove_prefix(1);
            continue;
        }
        const core::Utf8Character character = core::decodeUtf8Character(text);
        if (character.value >= 0x80 && character.value <= 0x9F) {
            out += "M-";
            appendCaret(out, static_cast<unsigned>(character.value - 0x80));
        } else if (character.value == core::kReplacementCharacter) {
            // Ill-formed (or U+FFFD itself): a lone byte 0x80 to 0x9F is a C1 control to a
            // terminal that reads eight-bit controls.
            for (const char c : text.substr(0, character.length)) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte >= 0x80 && byte <= 0x9F) {
                    out += "M-";
                    appendCaret(out, byte - 0x80U);
                } else {
                    out += c;
                }
            }
        } else {
            out.append(text.substr(0, character.length));
        }
        text.remove_prefix(character.length);
    }
}

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendShown(out, text);
    return out;
}

} // namespace divanel::terminal
