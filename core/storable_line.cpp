#include "core/storable_line.hpp"

#include "core/utf8.hpp"
#include "core/windows1252.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace divanel::core {

namespace {

constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

std::uint64_t wordAt(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether one of the word's eight bytes is the byte b: exact, for any bytes.
constexpr bool holdsByte(std::uint64_t word, unsigned char b) {
    const std::uint64_t x = word ^ (kLowBits * b);
    return ((x - kLowBits) & ~x & kHighBits) != 0;
}

// How many of the eight bytes, from the first in memory, are ASCII and end no line: those go out
// as they are. The high bit of each byte that is not, exact from the lowest byte up to the first
// that is not (a zero byte found by subtraction may mark bytes above it too, never below).
std::size_t plainAsciiBytes(std::uint64_t word) {
    const std::uint64_t cr = word ^ (kLowBits * '\r');
    const std::uint64_t lf = word ^ (kLowBits * '\n');
    const std::uint64_t stops =
        (word | ((cr - kLowBits) & ~cr) | ((lf - kLowBits) & ~lf)) & kHighBits;
    if (stops == 0) {
        return 8;
    }
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::size_t>(std::countr_zero(stops)) / 8;
    } else { // the first byte in memory is the highest: a byte at a time
        std::size_t plain = 0;
        for (; plain < 8; ++plain) {
            const auto b = static_cast<unsigned char>(word >> (56 - 8 * plain));
            if (b >= 0x80 || b == '\r' || b == '\n') {
                break;
            }
        }
        return plain;
    }
}

} // namespace

std::string_view firstLine(std::string_view text) {
    // Eight bytes at a time while none of them is CR or LF, then a byte at a time.
    std::size_t i = 0;
    while (text.size() - i >= 8) {
        const std::uint64_t word = wordAt(text.data() + i);
        if (holdsByte(word, '\r') || holdsByte(word, '\n')) {
            break;
        }
        i += 8;
    }
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') {
        ++i;
    }
    return text.substr(0, i);
}

namespace {

// About this many characters reach the composer at a time. A composer may take time that grows
// faster than its text (Qt's moves the rest of its string along for each character it composes
// or puts in order), so the pieces are short; a short line still reaches it whole.
constexpr std::size_t kPiece = 256;

// Of the marks after a starter, no more than this many of one combining class can change what
// the line holds. A character's canonical decomposition has at most four code points, so a
// starter takes at most three marks into itself; of four marks of one class one at least is
// left, and it blocks every later mark of that class from the starter (Unicode's rule for
// composition). Every mark left is a '?', as Windows-1252 has none.
constexpr std::size_t kMarksThatMatter = 4;

void appendStorable(std::string& out, std::u32string_view characters) {
    for (const char32_t c : characters) {
        if (toWindows1252(c)) {
            appendUtf8(out, c);
        } else {
            out.push_back('?');
        }
    }
}

bool composable(std::u32string_view characters) {
    // Nothing below U+0300 is changed by composition, and nothing composes with it but a mark
    // from U+0300 on, so most text never reaches the composer.
    return std::any_of(characters.begin(), characters.end(), [](char32_t c) { return c >= 0x300; });
}

// A line's characters, composed and made storable a piece at a time, appended to out as if the
// line had been composed whole.
//
// A piece may end before a character below U+0300: nothing composes with one, nor moves past it.
// Where a long run has no such character and the composer knows the combining classes, the
// run is composed a piece at a time and what precedes the last starter of the result is final:
// nothing that follows can reach behind a starter whose own decomposition begins with a starter
// (which every starter in composed text is). The last starter and its marks are kept to be
// composed again with what follows, but only the marks of each class that still matter
// (kMarksThatMatter); the others are counted, and once that starter's marks end (a character
// whose decomposition begins with a starter comes, which they block) they are appended as a '?'
// each. The marks of a run are put in the order of their classes before they are composed,
// which composition does first anyway, so the composer never has to.
class Composing {
public:
    Composing(std::string& out, const Composer& compose)
        : out_(out)
        , compose_(compose) {}

    void take(char32_t c) {
        if (c < 0x300) {
            if (pending_.size() >= kPiece || dropped_ > 0) {
                flush();
            }
            pending_.push_back(c);
            return;
        }
        if (dropped_ > 0 && compose_.leadingClass(c) == 0) {
            flush();
        }
        pending_.push_back(c);
        if (pending_.size() >= 2 * kPiece && compose_.knowsClasses()) {
            flushBeforeLastStarter();
        }
    }

    bool idle() const { return pending_.empty() && dropped_ == 0; }

    // Everything taken goes out: the line ends, or a character below U+0300 comes next.
    void flush() {
        if (composable(pending_)) {
            appendStorable(out_, composed());
        } else {
            appendStorable(out_, pending_);
        }
        out_.append(dropped_, '?');
        dropped_ = 0;
        pending_.clear();
    }

private:
    std::uint8_t classOf(char32_t c) const { return c < 0x300 ? 0 : compose_.combiningClass(c); }

    std::u32string composed() {
        if (compose_.knowsClasses()) {
            putMarksInOrder();
        }
        return compose_(pending_);
    }

    // Each run of marks in the stable order of their classes: the canonical order, which the
    // composer would give them, so the text is the same to it.
    void putMarksInOrder() {
        for (std::size_t i = 0; i < pending_.size();) {
            if (classOf(pending_[i]) == 0) {
                ++i;
                continue;
            }
            run_.clear();
            for (; i < pending_.size(); ++i) {
                const std::uint8_t markClass = classOf(pending_[i]);
                if (markClass == 0) {
                    break;
                }
                run_.push_back({markClass, pending_[i]});
            }
            const auto byClass = [](const Mark& a, const Mark& b) {
                return a.markClass < b.markClass;
            };
            if (!std::is_sorted(run_.begin(), run_.end(), byClass)) {
                std::stable_sort(run_.begin(), run_.end(), byClass);
                std::transform(run_.begin(), run_.end(),
                               pending_.begin() + static_cast<std::ptrdiff_t>(i - run_.size()),
                               [](const Mark& mark) { return mark.character; });
            }
        }
    }

    // A long run without a character below U+0300: out goes what comes before the last starter.
    void flushBeforeLastStarter() {
        const std::u32string composed = this->composed();
        std::size_t last = composed.size();
        while (last > 0 && classOf(composed[last - 1]) != 0) {
            --last;
        }
        last = last > 0 ? last - 1 : 0; // the last starter, or the start of marks without one
        appendStorable(out_, std::u32string_view(composed).substr(0, last));
        pending_.clear();
        std::array<std::size_t, 256> ofClass{};
        for (std::size_t i = last; i < composed.size(); ++i) {
            const std::uint8_t markClass = classOf(composed[i]);
            if (markClass != 0 && ++ofClass[markClass] > kMarksThatMatter) {
                ++dropped_;
            } else {
                pending_.push_back(composed[i]);
            }
        }
    }

    struct Mark {
        std::uint8_t markClass;
        char32_t character;
    };

    std::string& out_;
    const Composer& compose_;
    std::u32string pending_;
    std::size_t dropped_ = 0; // marks of the last starter taken out, each a '?'
    std::vector<Mark> run_;   // a run of marks being put in order
};

} // namespace

std::string storableLine(std::string_view utf8, const Composer& compose) {
    std::string out;
    appendStorableLine(out, utf8, compose);
    return out;
}

void appendComposedStorableLine(std::string& out, std::string_view utf8, const Composer& compose) {
    utf8 = firstLine(utf8);
    out.reserve(out.size() + utf8.size()); // storable text is never longer than what it holds
    Composing composing(out, compose);
    while (!utf8.empty()) {
        const auto ascii = static_cast<std::size_t>(
            std::find_if(utf8.begin(), utf8.end(),
                         [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) -
            utf8.begin());
        if (ascii > kPiece || (ascii == utf8.size() && composing.idle())) {
            // A long run of ASCII, or a line that is ASCII, goes out as it is, but for the run's
            // last character, which a mark may follow.
            composing.flush();
            const std::size_t plain = ascii == utf8.size() ? ascii : ascii - 1;
            out.append(utf8.substr(0, plain));
            utf8.remove_prefix(plain);
            continue;
        }
        for (const char c : utf8.substr(0, ascii)) {
            composing.take(static_cast<unsigned char>(c));
        }
        utf8.remove_prefix(ascii);
        if (!utf8.empty()) {
            const Utf8Character c = decodeUtf8Character(utf8);
            composing.take(c.value);
            utf8.remove_prefix(c.length);
        }
    }
    composing.flush();
}

namespace {

// The letters of Windows-1252 that are an ASCII letter and one combining mark composed (their
// canonical decompositions, from Unicode's data), by the mark: such a pair composes to the letter
// unless a later mark composes with them too.
struct LatinComposition {
    char base;
    char32_t mark;
    char32_t composed;
};

constexpr std::array<LatinComposition, 58> kLatinCompositions{{
    {'A', 0x300, 0xC0},  {'E', 0x300, 0xC8},  {'I', 0x300, 0xCC},  {'O', 0x300, 0xD2},
    {'U', 0x300, 0xD9},  {'a', 0x300, 0xE0},  {'e', 0x300, 0xE8},  {'i', 0x300, 0xEC},
    {'o', 0x300, 0xF2},  {'u', 0x300, 0xF9},  {'A', 0x301, 0xC1},  {'E', 0x301, 0xC9},
    {'I', 0x301, 0xCD},  {'O', 0x301, 0xD3},  {'U', 0x301, 0xDA},  {'Y', 0x301, 0xDD},
    {'a', 0x301, 0xE1},  {'e', 0x301, 0xE9},  {'i', 0x301, 0xED},  {'o', 0x301, 0xF3},
    {'u', 0x301, 0xFA},  {'y', 0x301, 0xFD},  {'A', 0x302, 0xC2},  {'E', 0x302, 0xCA},
    {'I', 0x302, 0xCE},  {'O', 0x302, 0xD4},  {'U', 0x302, 0xDB},  {'a', 0x302, 0xE2},
    {'e', 0x302, 0xEA},  {'i', 0x302, 0xEE},  {'o', 0x302, 0xF4},  {'u', 0x302, 0xFB},
    {'A', 0x303, 0xC3},  {'N', 0x303, 0xD1},  {'O', 0x303, 0xD5},  {'a', 0x303, 0xE3},
    {'n', 0x303, 0xF1},  {'o', 0x303, 0xF5},  {'A', 0x308, 0xC4},  {'E', 0x308, 0xCB},
    {'I', 0x308, 0xCF},  {'O', 0x308, 0xD6},  {'U', 0x308, 0xDC},  {'Y', 0x308, 0x178},
    {'a', 0x308, 0xE4},  {'e', 0x308, 0xEB},  {'i', 0x308, 0xEF},  {'o', 0x308, 0xF6},
    {'u', 0x308, 0xFC},  {'y', 0x308, 0xFF},  {'A', 0x30A, 0xC5},  {'a', 0x30A, 0xE5},
    {'S', 0x30C, 0x160}, {'Z', 0x30C, 0x17D}, {'s', 0x30C, 0x161}, {'z', 0x30C, 0x17E},
    {'C', 0x327, 0xC7},  {'c', 0x327, 0xE7},
}};

static_assert(std::all_of(kLatinCompositions.begin(), kLatinCompositions.end(),
                          [](const LatinComposition& c) {
                              return c.composed >= 0x80 && c.composed < 0x800;
                          }),
              "each composed letter is two bytes of UTF-8");

constexpr char32_t kFirstLatinMark = 0x300;
constexpr char32_t kMarksAfterLatin = 0x28; // U+0300..U+0327 hold every mark of the list

// The composed letter for a base and a mark, or 0.
constexpr auto kComposedLatin = [] {
    std::array<std::array<char16_t, 128>, kMarksAfterLatin> table{};
    for (const LatinComposition& c : kLatinCompositions) {
        table[c.mark - kFirstLatinMark][static_cast<unsigned char>(c.base)] =
            static_cast<char16_t>(c.composed);
    }
    return table;
}();

// Letters and symbols from U+0300 on that composition leaves alone wherever they are: of
// combining class 0, their own composed form, and the second of no pair that composes (Unicode's
// data), so that nothing before one can change for it. Greek and Cyrillic letters, CJK
// ideographs, Hangul syllables, emoji and the other symbols of U+1F000..U+1FAFF. Windows-1252
// lacks them: each is a '?'. A mark may still compose with one, so a line is handed over from
// the last of them as from the last character below U+0300.
struct InertRange {
    char32_t first;
    char32_t last;
};

constexpr std::array<InertRange, 8> kInertRanges{{
    {0x370, 0x373}, // Greek (U+0374, U+037E and U+0387 are other characters in composed text)
    {0x375, 0x37D},
    {0x37F, 0x386},
    {0x388, 0x482}, // Greek and Cyrillic letters (U+0483..U+0487 are marks)
    {0x488, 0x4FF},
    {0x4E00, 0x9FFF},   // CJK ideographs
    {0xAC00, 0xD7A3},   // Hangul syllables
    {0x1F000, 0x1FAFF}, // emoji and symbols
}};

constexpr bool inert(char32_t c) {
    return std::any_of(kInertRanges.begin(), kInertRanges.end(), [c](const InertRange& range) {
        return c >= range.first && c <= range.last;
    });
}

} // namespace

namespace {

// The way most lines take: text that composition cannot change, copied as it is but for each
// maximal ill-formed sequence and each character Windows-1252 lacks, which become a '?' each.
// That is every character below U+0300 (none is changed by composition, and nothing composes
// with one but a mark from U+0300 on) and, from U+0300 on, the punctuation and the euro sign of
// Windows-1252, which composition leaves alone and which compose with nothing; an ill-formed
// sequence stands for U+FFFD, which is the same. A character composition leaves alone
// (kInertRanges) is a '?' too, and counts as one below U+0300 for where the line is handed over.
// An ASCII letter with a mark that makes a letter of the code page (kLatinCompositions) is that
// letter. The first character of any other kind (another mark, a letter of a script not in
// kInertRanges) hands the line to appendComposedStorableLine, from the last character below
// U+0300 (or left alone) before it: nothing after that character can change what comes before
// it, so the line comes out as if composed whole. A short line is handed over whole,
// so it still reaches the composer whole. Returns where in utf8 the whole way must go on from
// (out cut back to what it holds of the line before there), or npos when the line is done.
std::size_t copyStorableLine(std::string& out, std::string_view utf8) {
    const std::size_t base = out.size();
    const char* const begin = utf8.data();
    const char* const end = begin + utf8.size();
    const char* p = begin;
    const char* run = begin; // the start of the bytes not appended yet, all copied as they are
    // The last character below U+0300 so far, and, once a '?' has been appended after it, where
    // its text starts in out (before that, it is at out.size() + (low - run)).
    const char* low = nullptr;
    std::size_t lowAt = base;
    const auto replace = [&](const char* from, std::size_t length, bool isLow) {
        if (low != nullptr && low >= run) {
            lowAt = out.size() + static_cast<std::size_t>(low - run);
        }
        out.append(run, static_cast<std::size_t>(from - run));
        if (isLow) {
            low = from;
            lowAt = out.size();
        }
        out.push_back('?');
        p = from + length;
        run = p;
    };
    while (p < end) {
        if (end - p >= 8) {
            const std::size_t plain = plainAsciiBytes(wordAt(p));
            if (plain > 0) {
                p += plain;
                low = p - 1;
                if (plain == 8) {
                    continue;
                }
            } // else, and after fewer than eight, a byte that is not ASCII or ends the line
        }
        const auto lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            if (lead == '\r' || lead == '\n') {
                break;
            }
            low = p++;
            continue;
        }
        // Two bytes for U+0080..U+02FF: a character below U+0300.
        if (lead >= 0xC2 && lead <= 0xCB && end - p >= 2 &&
            (static_cast<unsigned char>(p[1]) & 0xC0U) == 0x80U) {
            const auto c = static_cast<char32_t>(((lead & 0x1FU) << 6) |
                                                 (static_cast<unsigned char>(p[1]) & 0x3FU));
            if (c >= 0xA0 && c < 0x100) {
                low = p;
                p += 2;
            } else if (toWindows1252(c)) {
                low = p;
                p += 2;
            } else {
                replace(p, 2, true);
            }
            continue;
        }
        const Utf8Character c = decodeUtf8Character({p, static_cast<std::size_t>(end - p)});
        if (c.value == kReplacementCharacter) { // ill-formed, or U+FFFD itself
            replace(p, c.length, false);
            continue;
        }
        if (!toWindows1252(c.value)) {
            if (inert(c.value)) {
                replace(p, c.length, true);
                continue;
            }
            // An ASCII letter and a mark that compose to a letter of the code page: that letter.
            // From the ASCII letter on, the whole way gives the same, so should anything follow
            // that could compose with them too (another mark), the line is handed over from it.
            if (c.value >= kFirstLatinMark && c.value < kFirstLatinMark + kMarksAfterLatin &&
                low != nullptr && low >= run && low + 1 == p) {
                const char32_t composed =
                    kComposedLatin[c.value - kFirstLatinMark][static_cast<unsigned char>(*low)];
                if (composed != 0) {
                    out.append(run, static_cast<std::size_t>(low - run));
                    lowAt = out.size();
                    const char bytes[2] = {static_cast<char>(0xC0U | (composed >> 6)),
                                           static_cast<char>(0x80U | (composed & 0x3FU))};
                    out.append(bytes, 2); // every letter of the list is two bytes of UTF-8
                    p += c.length;
                    run = p;
                    continue;
                }
            }
            // Composition could change what follows the last character below U+0300.
            if (low == nullptr || static_cast<std::size_t>(low - begin) <= kPiece) {
                out.resize(base);
                return 0;
            }
            if (low >= run) {
                out.append(run, static_cast<std::size_t>(low - run));
            } else {
                out.resize(lowAt);
            }
            return static_cast<std::size_t>(low - begin);
        }
        p += c.length;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    return std::string_view::npos;
}

} // namespace

void appendStorableLine(std::string& out, std::string_view utf8, const Composer& compose) {
    const std::size_t rest = copyStorableLine(out, utf8);
    if (rest != std::string_view::npos) {
        appendComposedStorableLine(out, utf8.substr(rest), compose);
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
