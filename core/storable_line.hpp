#pragma once

// Lines as the transcript can store them. Inside the program text is UTF-8; every line it takes
// in (a name, a line said) is first made storable: cut at its first line break, composed, and
// left with only characters Windows-1252 has, so the transcript file can always be written
// exactly.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace divanel::core {

// Composes a sequence of code points to Unicode's Normalization Form C. Each front end brings
// its own (a Unicode library is no part of the core). One that can also tell each character's
// canonical combining classes, from the same Unicode data, lets a long line be composed a small
// piece at a time whatever its characters; without them, a run of characters from U+0300 on is
// composed whole.
class Composer {
public:
    using Compose = std::function<std::u32string(std::u32string_view)>;
    // A canonical combining class: 0 for a starter.
    using ClassOf = std::uint8_t (*)(char32_t);

    template <typename Function>
    requires(!std::same_as<std::remove_cvref_t<Function>, Composer> &&
             std::is_invocable_r_v<std::u32string, Function&, std::u32string_view>)
        Composer(Function compose) // any composing function is a composer
        : compose_(std::move(compose)) {}
    // With the class of each character, and that of the first character of its canonical
    // decomposition.
    Composer(Compose compose, ClassOf combiningClassOf, ClassOf leadingClassOf)
        : compose_(std::move(compose))
        , combiningClass_(combiningClassOf)
        , leadingClass_(leadingClassOf) {}

    std::u32string operator()(std::u32string_view text) const { return compose_(text); }
    bool knowsClasses() const { return combiningClass_ != nullptr && leadingClass_ != nullptr; }
    std::uint8_t combiningClass(char32_t c) const { return combiningClass_(c); }
    std::uint8_t leadingClass(char32_t c) const { return leadingClass_(c); }

private:
    Compose compose_;
    ClassOf combiningClass_ = nullptr;
    ClassOf leadingClass_ = nullptr;
};

// The text up to its first line break (CR or LF), which ends a line however it is written.
std::string_view firstLine(std::string_view text);

// The first line of incoming text, storable, in UTF-8: cut at its first line break, composed,
// and each maximal ill-formed UTF-8 sequence and each character Windows-1252 lacks replaced by
// one '?'. compose is called only for text that composition could change.
std::string storableLine(std::string_view utf8, const Composer& compose);

// The same, appended to out, in time linear in the line's length. Text that composition cannot
// change (every character below U+0300, and the punctuation and euro sign Windows-1252 has) is
// copied through in the one pass that finds the line's end and checks its UTF-8, and an ASCII
// letter with the one mark that makes a letter of the code page (e and U+0301: é) is composed
// there too; from the first character of any other kind the line goes the whole way
// (appendComposedStorableLine), from the last character below U+0300 before it, or from its
// start when that is near.
void appendStorableLine(std::string& out, std::string_view utf8, const Composer& compose);

// The whole way, for any line: every character decoded, and the composer given a few hundred
// characters at a time, each piece cut just before a character below U+0300 (which composition
// never reaches across), so a long line costs little more than its storable copy and short
// lines reach the composer whole. With the composer's combining classes, a long run without
// such a character is taken a piece at a time too (see storable_line.cpp); without them it is
// taken whole. Gives what appendStorableLine gives.
void appendComposedStorableLine(std::string& out, std::string_view utf8, const Composer& compose);

// One transcript line as the file stores it: Windows-1252, then CR LF.
void appendFileLine(std::string& bytes, std::string_view line);

// The same bytes, written from out, which must have room for line.size() + 2 bytes; returns
// their end. And how many they are, counted without making them.
char* encodeFileLineInto(char* out, std::string_view line);
std::size_t fileLineSize(std::string_view line);

} // namespace divanel::core
