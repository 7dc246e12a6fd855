// How divanel-cli shows the user's text at a terminal: control characters in caret notation,
// as cat -v shows them, everything else as it is.

#include "core/utf8.hpp"
#include "terminal/shown.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace divanel::terminal {
namespace {

TEST(Shown, EveryC0ControlButTabAndDelInCaretNotation) {
    for (int c = 0; c < 0x20; ++c) {
        const std::string expected =
            c == '\t' ? "\t" : std::string{'^', static_cast<char>(c + 0x40)};
        EXPECT_EQ(shown(std::string(1, static_cast<char>(c))), expected) << c;
    }
    EXPECT_EQ(shown("\x7f"), "^?");
}

TEST(Shown, EveryC1ControlAsCatVShowsItsByte) {
    for (char32_t c = 0x80; c <= 0x9F; ++c) {
        std::string text;
        core::appendUtf8(text, c);
        const std::string expected{'M', '-', '^', static_cast<char>(c - 0x80 + 0x40)};
        EXPECT_EQ(shown(text), expected) << static_cast<unsigned>(c);
        // A byte of that range that belongs to no character reads as that control to a
        // terminal of eight-bit controls.
        EXPECT_EQ(shown(std::string(1, static_cast<char>(c))), expected);
    }
}

TEST(Shown, TextAndItsSequencesAsTheyWouldBeObeyed) {
    const std::pair<std::string, std::string> cases[] = {
        {"Ana", "Ana"},
        {"tab\tok", "tab\tok"},
        {"ã ç é € ‘já’ “sim” …", "ã ç é € ‘já’ “sim” …"}, // continuation bytes 0x80-0x9F
        {"\x1b]52;c;SGVsbG8=\x07", "^[]52;c;SGVsbG8=^G"}, // OSC 52: the clipboard
        {"\x1b[2J\x1b[H", "^[[2J^[[H"},
        {"\u009b31mvermelho", "M-^[31mvermelho"}, // CSI as one C1 character
        {"a\rb\nc", "a^Mb^Jc"},
        {"\xe2\x82", "\xe2M-^B"},                 // € cut short: its 0x82 is no longer part of it
        {"\xff\xef\xbf\xbd", "\xff\xef\xbf\xbd"}, // other ill-formed bytes, U+FFFD itself
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(shown(text), expected) << text;
    }
}

TEST(Shown, AppendsToWhatIsThere) {
    std::string out = "Ana> ";
    appendShown(out, "\x1b[31m");
    EXPECT_EQ(out, "Ana> ^[[31m");
}

} // namespace
} // namespace divanel::terminal
