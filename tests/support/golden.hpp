/*
 * Reads the tab-separated table of texts into rows made of literal and placeholder pieces, and
 * records each badly written line as an error instead of stopping. parse first checks that the
 * whole content is UTF-8. It then takes the first line that is neither blank nor a comment as the
 * header, splits each later row into four fields and checks the key's kind. For the catalogue
 * kinds it also checks that the rule and position agree with the key, and parseText turns the text
 * field into pieces. table() reads the source tree's file once and keeps it; text, ruleReplies and
 * testName all work from that one result.
 */
#pragma once

// The table of the program's texts, tests/golden/texts.tsv: a copy kept apart from the code
// that holds them, so a changed byte fails the test of that text. The file itself says how it
// is written.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace divanel::tests::golden {

// A text is literal pieces and the places where a name, a line or a reply goes in.
struct Piece {
    // When true, text holds one of the names in kPlaceholders without its braces; a literal piece
    // that spells such a name never counts as one.
    bool placeholder = false;
    std::string text; // the literal bytes, or the placeholder's name
};

using Values = std::map<std::string, std::string, std::less<>>;

struct Text {
    std::string key;
    // Rows that are not catalogue rows keep -1 and 0, because parse requires their rule and
    // position fields to be empty.
    int rule = -1; // rule and position of a catalogue row (position 1 is drawn by 0)
    int position = 0;
    std::vector<Piece> pieces;
    int line = 0; // in the file

    // Matches placeholder pieces only. A text whose literal bytes happen to contain "nome" does
    // not have the placeholder nome.
    bool has(std::string_view placeholder) const {
        return std::any_of(pieces.begin(), pieces.end(),
                           [&](const Piece& p) { return p.placeholder && p.text == placeholder; });
    }

    // The text with each placeholder given its value; one without a value stays {name}.
    std::string with(const Values& values = {}) const {
        // Example: the pieces "Olá, ", {nome}, "!" with nome=Ana give "Olá, Ana!"; with no values
        // they give "Olá, {nome}!".
        std::string shown;
        for (const Piece& p : pieces) {
            if (!p.placeholder) {
                shown += p.text;
            } else if (const auto value = values.find(p.text); value != values.end()) {
                shown += value->second;
            } else {
                shown += '{' + p.text + '}';
            }
        }
        return shown;
    }

    // gtest finds PrintTo by argument-dependent lookup, so parameterised tests print only the key
    // instead of every field.
    friend void PrintTo(const Text& t, std::ostream* out) { *out << t.key; }
};

struct Table {
    std::vector<Text> rows;
    std::vector<std::string> errors; // each with its line: a table with errors checks nothing

    // A linear search that returns the first match. parse rejects a repeated key, so at most one
    // row of a parsed table can match.
    const Text* find(std::string_view key) const {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const Text& t) { return t.key == key; });
        return found == rows.end() ? nullptr : &*found;
    }

    // A plain byte prefix, in file order, so the prefix "reply.1" also picks up "reply.10.1" and
    // "reply.12.3".
    std::vector<Text> withPrefix(std::string_view prefix) const {
        std::vector<Text> chosen;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(chosen),
                     [&](const Text& t) { return t.key.starts_with(prefix); });
        return chosen;
    }
};

namespace detail {

// Compared byte for byte, tabs included, against the first line that is not blank and not a
// comment.
inline constexpr std::string_view kHeader = "key\trule\tposition\ttext";
// The only names that may stand between braces in a text field.
inline constexpr std::string_view kPlaceholders[] = {"nome", "fala", "resposta"};
// The part of a key before its first dot must be one of these; reply and keyword are the catalogue
// kinds that carry a rule and a position.
inline constexpr std::string_view kKinds[] = {"reply",    "keyword", "greeting", "line",
                                              "errorbox", "warning", "save",     "window"};

// Walks the string one sequence at a time. The lead byte gives the length, and each following byte
// must have the form 10xxxxxx. Example: 0xC3 0xA1 has 0xC3 >> 5 == 6, so its length is 2, and 0xA1
// >> 6 == 2 passes.
inline bool isUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t length = b < 0x80         ? 1
                                   : (b >> 5) == 6  ? 2
                                   : (b >> 4) == 14 ? 3
                                   : (b >> 3) == 30 ? 4
                                                    : 0;
        // A stray continuation byte or lead byte gives length 0, and a sequence cut off by the end
        // of the string goes past size(); either one fails.
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(s[i + j]) >> 6) != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// One to three ASCII digits, so the stoi calls in parse cannot overflow. Leading zeros pass here
// but must then be spelled the same way in the key.
inline bool isNumber(std::string_view s) {
    return !s.empty() && s.size() < 4 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text field as pieces; an empty result with `error` set when it is not well written.
inline std::vector<Piece> parseText(std::string_view field, std::string& error) {
    // Starts with one empty literal so that plain bytes can always be appended to back(); the
    // empty literals are dropped at the end.
    std::vector<Piece> pieces{Piece{}};
    if (field.empty()) {
        error = "empty text";
        return {};
    }
    // Looks at the raw field, so a text ending in the escape \s passes, because its last byte is
    // 's'.
    if (field.front() == ' ' || field.back() == ' ') {
        error = "a blank at the start or end of a text is written \\s";
        return {};
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\') {
            if (i + 1 == field.size()) {
                error = "a lone backslash at the end";
                return {};
            }
            // \{ yields a literal brace. There is no escape for '}', because a closing brace
            // outside a placeholder is kept as a literal byte.
            static const std::map<char, char> escapes{{'\\', '\\'}, {'t', '\t'}, {'n', '\n'},
                                                      {'r', '\r'},  {'s', ' '},  {'{', '{'}};
            // The pre-increment moves i onto the escaped byte, so the loop's own ++i steps past
            // it.
            const auto escaped = escapes.find(field[++i]);
            if (escaped == escapes.end()) {
                error = std::string("unknown escape \\") + field[i];
                return {};
            }
            pieces.back().text += escaped->second;
        } else if (c == '{') {
            // The name runs to the first '}' after the opening brace. Example: "{nome}!" at i=0
            // has close=5 and name "nome". If there is no closing brace the name is empty, which
            // matches no placeholder, so an unclosed brace is an error as well.
            const std::size_t close = field.find('}', i);
            const std::string_view name =
                close == std::string_view::npos ? "" : field.substr(i + 1, close - i - 1);
            if (std::find(std::begin(kPlaceholders), std::end(kPlaceholders), name) ==
                std::end(kPlaceholders)) {
                error = "unknown placeholder at byte " + std::to_string(i) + " (a brace is \\{)";
                return {};
            }
            pieces.push_back(Piece{true, std::string(name)});
            // A fresh literal after each placeholder keeps bytes that follow it separate from the
            // placeholder.
            pieces.push_back(Piece{});
            // The loop's ++i then resumes just past the closing brace.
            i = close;
        } else if (c == '\r' || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
            error = "a control character in the text (write \\r, \\n, \\t)";
            return {};
        } else {
            pieces.back().text += c;
        }
    }
    // Drops the empty literals, so the field "{nome}" parses to a single placeholder piece.
    std::erase_if(pieces, [](const Piece& p) { return !p.placeholder && p.text.empty(); });
    return pieces;
}

} // namespace detail

// Reads a table; every fault of its writing is an error naming its line.
inline Table parse(std::string_view content) {
    Table table;
    // The check runs on the whole content before any line is read; if it fails there are no rows
    // at all.
    if (!detail::isUtf8(content)) {
        table.errors.push_back("the table is not UTF-8");
        return table;
    }
    bool headerSeen = false;
    int number = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        // The last line may lack a newline: find gives npos, so min clamps end to size(). A final
        // '\n' adds no empty line, because at then equals size() and the loop ends.
        const std::size_t end = std::min(content.find('\n', at), content.size());
        const std::string_view line = content.substr(at, end - at);
        at = end + 1;
        // Counts every line, blank and comment lines included, so the line named in an error is
        // the line in the file.
        ++number;
        const auto fail = [&](const std::string& why) {
            table.errors.push_back("line " + std::to_string(number) + ": " + why);
        };
        // Blank lines and lines starting with '#' are skipped anywhere, even before the header.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The first remaining line is used up as the header even when it does not match. Rows
        // after it are still read, so their errors are reported too.
        if (!headerSeen) {
            headerSeen = true;
            if (line != detail::kHeader) {
                fail("the first row is the header \"key<tab>rule<tab>position<tab>text\"");
            }
            continue;
        }
        std::vector<std::string_view> fields;
        // With no further tab, find gives npos and substr takes the rest of the line. Example:
        // "a\tb\t\tc" gives the four fields a, b, "" and c.
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            fields.push_back(line.substr(from, tab - from));
            if (tab == std::string_view::npos) {
                break;
            }
            from = tab + 1;
        }
        if (fields.size() != 4) {
            fail("a row has four fields split by tabs, this one has " +
                 std::to_string(fields.size()));
            continue;
        }
        Text text;
        text.key = fields[0];
        text.line = number;
        // With no dot in the key, the whole key is its kind.
        const std::string_view kind = std::string_view(text.key).substr(0, text.key.find('.'));
        if (std::find(std::begin(detail::kKinds), std::end(detail::kKinds), kind) ==
                std::end(detail::kKinds) ||
            !std::all_of(text.key.begin(), text.key.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_';
            })) {
            fail("unknown key \"" + text.key + "\"");
            continue;
        }
        const bool catalogue = kind == "reply" || kind == "keyword";
        if (catalogue) {
            // Example: "reply.3.2" with fields 3 and 2 passes. "reply.3.02" with a position field
            // of 2 fails, and so does position 0.
            if (!detail::isNumber(fields[1]) || !detail::isNumber(fields[2]) ||
                text.key != std::string(kind) + "." + std::string(fields[1]) + "." +
                                std::string(fields[2]) ||
                std::stoi(std::string(fields[2])) < 1) {
                fail(text.key + ": the key is " + std::string(kind) +
                     ".RULE.POSITION, with the rule and the position (from 1) in their fields");
                continue;
            }
            text.rule = std::stoi(std::string(fields[1]));
            text.position = std::stoi(std::string(fields[2]));
        } else if (!fields[1].empty() || !fields[2].empty()) {
            fail(text.key + ": only the catalogue's rows have a rule and a position");
            continue;
        }
        std::string error;
        text.pieces = detail::parseText(fields[3], error);
        if (!error.empty()) {
            fail(text.key + ": " + error);
            continue;
        }
        // The first row with a key is kept and each later one is reported at its own line.
        if (table.find(text.key) != nullptr) {
            fail(text.key + ": the key is there twice");
            continue;
        }
        table.rows.push_back(std::move(text));
    }
    // A file that holds only blank and comment lines has no header and yields this error with no
    // rows.
    if (!headerSeen) {
        table.errors.push_back("the table has no header");
    }
    return table;
}

// The table of the source tree, read once.
inline const Table& table() {
    // A function-local static is initialised once, on the first call. Every later call returns the
    // same table, errors included, so a file changed during the run is not read again.
    // DIVANEL_SOURCE_DIR must be defined wherever this header is compiled.
    static const Table read = [] {
        const std::string path = std::string(DIVANEL_SOURCE_DIR) + "/tests/golden/texts.tsv";
        // Binary mode reads the bytes exactly as they are in the file, carriage returns included,
        // so parse sees them.
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Table missing;
            missing.errors.push_back("cannot read " + path);
            return missing;
        }
        const std::string content{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
        return parse(content);
    }();
    return read;
}

// The row of a key. For a key the table lacks, a text that says so, which no text of the program
// equals: the test that asked fails, naming the key.
inline Text text(std::string_view key) {
    // Returns a copy of the row, so a caller may keep or change it.
    if (const Text* found = table().find(key); found != nullptr) {
        return *found;
    }
    return Text{std::string(key),
                -1,
                0,
                {Piece{false, "(the table of texts has no row " + std::string(key) + ")"}},
                0};
}

inline std::string text(std::string_view key, const Values& values) {
    return text(key).with(values);
}

// The rows of the catalogue's rule, in their order.
inline std::vector<const Text*> ruleReplies(int rule) {
    // The pointers point into the static table and stay valid for the rest of the run. Keyword
    // rows are left out, even when their rule matches.
    std::vector<const Text*> replies;
    for (const Text& t : table().rows) {
        if (t.key.starts_with("reply.") && t.rule == rule) {
            replies.push_back(&t);
        }
    }
    // Sorting by position is enough, because a position is part of the key and parse rejects a
    // repeated key, so no two rows of a rule share a position.
    std::sort(replies.begin(), replies.end(),
              [](const Text* a, const Text* b) { return a->position < b->position; });
    return replies;
}

// A name a test can give its parameterised cases: the key, '_' for what gtest does not take.
inline std::string testName(const ::testing::TestParamInfo<Text>& info) {
    // Example: "reply.3.2" becomes "reply_3_2".
    std::string name = info.param.key;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

} // namespace divanel::tests::golden
