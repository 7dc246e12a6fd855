#include "terminal/editor.hpp"

#include "core/utf8.hpp"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <histedit.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// libedit's own interface rather than its readline emulation, whose callback mode is built on
// the same unbuffered el_gets() but cannot do three things needed here: a function bound with
// rl_add_defun() is never followed by a redraw, so Ctrl-D could not delete a character (and
// the default Ctrl-D prints "^D" at the end of the input); its rl_getc_function hook hands
// libedit each byte as a character, which breaks every character of more than one byte; and
// without that hook, libedit reads the rest of a key's sequence with a read(2) that the
// session's signals, blocked outside the one wait, cannot interrupt.

namespace divanel::terminal {

namespace {

// Returns from el_wgets() in a row without a byte read after which the terminal is taken to
// refuse editing: far more than any key's macro plays.
constexpr std::size_t kIdleReturns = 100'000;

// What one read takes from the terminal at most: a paste comes in a few reads, not one a byte.
constexpr std::size_t kReadChunk = 16 * 1024;

LineEditor* owner(editline* el) {
    void* data = nullptr;
    el_get(el, EL_CLIENTDATA, &data);
    return static_cast<LineEditor*>(data);
}

// Columns the text takes on the terminal (a character it cannot print counts as one).
std::size_t columns(std::string_view text) {
    std::size_t width = 0;
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t character = 0;
        const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
        if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
            state = {};
            ++width;
            text.remove_prefix(1);
            continue;
        }
        const int taken = wcwidth(character);
        width += taken > 0 ? static_cast<std::size_t>(taken) : 1;
        text.remove_prefix(length == 0 ? 1 : length);
    }
    return width;
}

// Columns wide text takes on the terminal (a character it cannot print counts as one).
std::size_t columns(const wchar_t* begin, const wchar_t* end) {
    std::size_t width = 0;
    for (const wchar_t* c = begin; c != end; ++c) {
        const int taken = wcwidth(*c);
        width += taken > 0 ? static_cast<std::size_t>(taken) : 1;
    }
    return width;
}

// Whether bytes, one ill-formed sequence as decodeUtf8Character() reads them, may still become
// a character: a lead byte and continuations so far, short of the length the lead gives.
bool mayContinue(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 1;
    return bytes.size() < length && core::decodeUtf8Character(bytes).length == bytes.size();
}

// The prompt with each tab as the spaces to the next tab stop, as a terminal shows it: libedit
// would drop the tab.
std::string expandTabs(std::string_view prompt) {
    std::string expanded;
    for (std::size_t tab; (tab = prompt.find('\t')) != std::string_view::npos;) {
        expanded.append(prompt.substr(0, tab));
        expanded.append(8 - columns(expanded) % 8, ' ');
        prompt.remove_prefix(tab + 1);
    }
    expanded.append(prompt);
    return expanded;
}

// The sequences terminals send for keys that do nothing here (function keys, Page Up and Down,
// the arrows with Shift or Alt, the keypad's 5, focus reports, the marks around a paste). Not
// bound at all, libedit would take the start of one as a prefix it knows and type the rest
// ("~", "A", "00~") into the line.
std::vector<std::string> keysForNothing() {
    std::vector<std::string> keys;
    const auto add = [&keys](std::string key) {
        // Those bound to something: the arrows, Home, End, Delete, Insert, Ctrl-Left, Ctrl-Right.
        for (const char* bound :
             {"\\e[A",  "\\e[B",  "\\e[C",  "\\e[D",  "\\e[H",    "\\e[F",   "\\eOA",
              "\\eOB",  "\\eOC",  "\\eOD",  "\\eOH",  "\\eOF",    "\\e[1~",  "\\e[2~",
              "\\e[3~", "\\e[4~", "\\e[7~", "\\e[8~", "\\e[1;5C", "\\e[1;5D"}) {
            if (key == bound) {
                return;
            }
        }
        keys.push_back(std::move(key));
    };
    for (const int code : {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 17,  18,
                           19, 20, 21, 23, 24, 25, 26, 28, 29, 31, 32, 33, 34, 200, 201}) {
        const std::string key = "\\e[" + std::to_string(code);
        for (const char* end : {"~", "\\^", "$", "@"}) { // rxvt: ^ with Ctrl, $ with Shift
            add(key + end);
        }
        for (int modifiers = 2; modifiers <= 8; ++modifiers) {
            add(key + ";" + std::to_string(modifiers) + "~");
        }
    }
    for (const char final : std::string_view("ABCDEFGHPQRSZ")) {
        add(std::string("\\e[") + final);
        add(std::string("\\eO") + final);
        for (int modifiers = 2; modifiers <= 8; ++modifiers) {
            add("\\e[1;" + std::to_string(modifiers) + final);
            add("\\eO" + std::to_string(modifiers) + final);
        }
    }
    for (const char final : std::string_view("abcd")) { // rxvt's Shift and Ctrl arrows
        add(std::string("\\e[") + final);
        add(std::string("\\eO") + final);
    }
    for (const char final : std::string_view("ABCDE")) { // the Linux console's F1 to F5
        add(std::string("\\e[[") + final);
    }
    add("\\e[I"); // focus in and out
    add("\\e[O");
    return keys;
}

unsigned char nothing(editline*, int) {
    return CC_NORM;
}

} // namespace

std::unique_ptr<LineEditor> LineEditor::open(int in, int out, Signals& signals,
                                             TerminalModes& modes) {
    // The program's text is UTF-8 whatever the environment's locale says; libedit reads the
    // terminal's characters by LC_CTYPE, so it must name UTF-8 before the editor is made.
    if (std::setlocale(LC_CTYPE, "") == nullptr ||
        std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    std::unique_ptr<LineEditor> editor(
        new LineEditor(in, std::make_unique<WriteEnd>(out, signals), signals, modes));
    if (editor->out_ == nullptr || editor->el_ == nullptr || editor->history_ == nullptr) {
        return nullptr;
    }
    return editor;
}

// libedit draws through stdio, on a stream of the editor's own: what it draws is kept until the
// editor waits for a key or hands a line over, so a paste is drawn a chunk at a time rather than
// with a write for every key.
ssize_t LineEditor::drawLater(void* editor, const char* data, std::size_t size) {
    static_cast<LineEditor*>(editor)->drawn_.append(data, size);
    return static_cast<ssize_t>(size);
}

void LineEditor::draw() {
    std::fflush(out_);
    // What the terminal cannot take once the session is ending is dropped.
    (void)drawOn_->write(drawn_);
    drawn_.clear();
}

LineEditor::LineEditor(int in, std::unique_ptr<WriteEnd> drawOn, Signals& signals,
                       TerminalModes& modes)
    : in_(in)
    , drawOn_(std::move(drawOn))
    , signals_(signals)
    , modes_(modes) {
    cookie_io_functions_t later{};
    later.write = &LineEditor::drawLater;
    out_ = fopencookie(this, "w", later);
    if (out_ == nullptr) {
        return;
    }
    el_ = el_init_fd("divanel-cli", stdin, out_, stderr, in_, drawOn_->fd(), STDERR_FILENO);
    // el_init() puts the terminal in libedit's idea of its normal settings; they go back to as
    // found at once.
    modes_.changedElsewhere();
    modes_.asFound();
    history_ = history_init();
    if (el_ == nullptr || history_ == nullptr) {
        return;
    }
    HistEvent event{};
    history(history_, &event, H_SETSIZE, INT_MAX); // the whole session, never a file
    el_set(el_, EL_CLIENTDATA, this);
    el_set(el_, EL_SIGNAL, 0);
    el_set(el_, EL_GETCFN, &LineEditor::readCharacter);
    el_set(el_, EL_PROMPT, &LineEditor::prompt);
    using HistoryFunction = int (*)(History*, HistEvent*, int, ...);
    el_set(el_, EL_HIST, static_cast<HistoryFunction>(history), history_);
    el_set(el_, EL_EDITOR, "emacs");
    // The wide call: the narrow one copies the name and the help and never frees them.
    el_wset(el_, EL_ADDFN, L"divanel-end-or-delete",
            L"End of input on an empty line, the line at its end, else delete a character",
            &LineEditor::endOrDelete);
    el_set(el_, EL_BIND, "^D", "divanel-end-or-delete", nullptr);
    // As shells bind them: Ctrl-U cuts back to the start, Ctrl-W the word before the cursor,
    // whatever the terminal's kill and werase keys are.
    el_set(el_, EL_BIND, "^U", "vi-kill-line-prev", nullptr);
    el_set(el_, EL_BIND, "^W", "ed-delete-prev-word", nullptr);
    // The sequences terminals send for Home, End and Delete besides those of the terminfo entry.
    for (const char* home : {"\\e[H", "\\eOH", "\\e[1~", "\\e[7~"}) {
        el_set(el_, EL_BIND, home, "ed-move-to-beg", nullptr);
    }
    for (const char* end : {"\\e[F", "\\eOF", "\\e[4~", "\\e[8~"}) {
        el_set(el_, EL_BIND, end, "ed-move-to-end", nullptr);
    }
    el_set(el_, EL_BIND, "\\e[3~", "ed-delete-next-char", nullptr);
    el_set(el_, EL_BIND, "\\e[2~", "em-toggle-overwrite", nullptr);
    el_set(el_, EL_BIND, "\\e[1;5D", "ed-prev-word", nullptr);
    el_set(el_, EL_BIND, "\\e[1;5C", "em-next-word", nullptr);
    el_wset(el_, EL_ADDFN, L"divanel-nothing", L"A key that does nothing", &nothing);
    for (const std::string& key : keysForNothing()) {
        el_set(el_, EL_BIND, key.c_str(), "divanel-nothing", nullptr);
    }
    el_source(el_, nullptr); // the user's own ~/.editrc (or $EDITRC) comes last
}

LineEditor::~LineEditor() {
    if (el_ != nullptr) {
        // Off first, so libedit leaves the terminal alone at the end: TerminalModes gives it
        // back as found, and without flushing what was typed ahead for the shell.
        el_set(el_, EL_EDITMODE, 0);
        el_end(el_);
    }
    if (history_ != nullptr) {
        history_end(history_);
    }
    if (out_ != nullptr) {
        draw();
        std::fclose(out_);
    }
}

char* LineEditor::prompt(editline* el) {
    return owner(el)->prompt_.data();
}

int LineEditor::readCharacter(editline* el, wchar_t* character) {
    LineEditor* self = owner(el);
    try { // nothing may be thrown through libedit
        return self->nextCharacter(character);
    } catch (...) {
        self->error_ = "memória insuficiente";
        return -1;
    }
}

int LineEditor::nextCharacter(wchar_t* character) {
    ++reads_;
    for (;;) {
        const std::string_view typed = std::string_view(typed_).substr(typedAt_);
        if (!typed.empty()) {
            const core::Utf8Character decoded = core::decodeUtf8Character(typed);
            if (decoded.value != core::kReplacementCharacter || !mayContinue(typed)) {
                // A character, or the U+FFFD of an ill-formed sequence, as in a piped line.
                typedAt_ += decoded.length;
                *character = static_cast<wchar_t>(decoded.value);
                return 1;
            }
        }
        if (!readMore()) {
            return hungUp_ ? 0 : -1;
        }
    }
}

bool LineEditor::readMore() {
    draw(); // all that the keys so far have drawn, before waiting for more
    typed_.erase(0, typedAt_);
    typedAt_ = 0;
    for (;;) {
        const Signals::Woken woken = signals_.wait(in_, POLLIN, nullptr);
        if (woken == Signals::Woken::Signal) {
            stopped_ = true;
            errno = EINTR;
            return false;
        }
        if (woken == Signals::Woken::Failed) {
            error_ = std::strerror(errno);
            return false;
        }
        char chunk[kReadChunk];
        const ssize_t got = ::read(in_, chunk, sizeof chunk);
        if (got > 0) {
            typed_.append(chunk, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        // A terminal that is gone reads as its end or fails with EIO: a hang-up.
        if (got == 0 || (errno == EIO && terminalHungUp(in_))) {
            hungUp_ = true;
            return false;
        }
        error_ = std::strerror(errno);
        return false;
    }
}

void LineEditor::discardPending() {
    tcflush(in_, TCIFLUSH);
    typed_.clear();
    typedAt_ = 0;
}

unsigned char LineEditor::endOrDelete(editline* el, int) {
    LineEditor* self = owner(el);
    const LineInfoW* line = el_wline(el);
    if (line->buffer == line->lastchar) {
        self->ended_ = true;
        return CC_EOF;
    }
    if (line->cursor == line->lastchar) { // as a terminal does: the line goes as it is
        self->handedOver_ = true;
        return CC_NEWLINE;
    }
    el_cursor(el, 1);
    el_deletestr(el, 1);
    return CC_REFRESH;
}

void LineEditor::begin(const std::string& prompt) {
    prompt_ = expandTabs(prompt);
    ended_ = handedOver_ = stopped_ = hungUp_ = false;
    error_.clear();
    editing_ = true;
    modes_.changedElsewhere();
    if (unbuffered_) {
        // Still set up from the line before: an empty line and the prompt, the terminal left as
        // it is (libedit leaves it alone while editing is off), so that what was typed ahead
        // meanwhile never met the terminal's own line discipline.
        el_set(el_, EL_EDITMODE, 0);
        el_set(el_, EL_UNBUFFERED, 0);
        el_set(el_, EL_EDITMODE, 1);
    }
    el_set(el_, EL_UNBUFFERED, 1); // an empty line, the editor's terminal settings, the prompt
    unbuffered_ = true;
}

LineEditor::Status LineEditor::read(std::string_view& line) {
    Status status = Status::Line;
    for (std::size_t idle = 0;;) {
        const std::size_t readsBefore = reads_;
        int count = 0;
        const wchar_t* text = el_wgets(el_, &count);
        if (reads_ == readsBefore && !stopped_ && !hungUp_ && error_.empty() && !ended_) {
            // Nothing was read: a key's macro was played, or libedit could not set the terminal
            // up for editing (it comes back at once, every time), as when it has hung up.
            termios modes{};
            if (tcgetattr(in_, &modes) != 0 || ++idle > kIdleReturns) {
                hungUp_ = terminalHungUp(in_);
                if (!hungUp_) {
                    error_ = "o terminal não aceita a edição da linha";
                }
            }
        } else {
            idle = 0;
        }
        if (stopped_) {
            status = Status::Stopped;
        } else if (hungUp_) {
            status = Status::HungUp;
        } else if (!error_.empty()) {
            status = Status::Error;
        } else if (ended_) {
            status = Status::End;
        } else if (text != nullptr && count > 0 && (handedOver_ || text[count - 1] == L'\n')) {
            lineEnded_ = !handedOver_;
            line_.clear();
            for (const wchar_t* c = text; c != text + count - (lineEnded_ ? 1 : 0); ++c) {
                core::appendUtf8(line_, static_cast<char32_t>(*c));
            }
            line = line_;
        } else {
            continue; // one key done; the line goes on
        }
        break;
    }
    editing_ = false; // the terminal keeps the editor's settings until leave()
    if (status == Status::Line && !line_.empty()) {
        HistEvent event{};
        history(history_, &event, H_ENTER, line_.c_str());
    }
    draw(); // the line's end, before anything else reaches the terminal
    return status;
}

void LineEditor::leave() {
    if (unbuffered_) {
        el_set(el_, EL_UNBUFFERED, 0); // libedit's normal settings until the caller's own
        unbuffered_ = false;
    }
    draw();
}

void LineEditor::suspend() {
    draw();
    if (unbuffered_ && !suspended_) {
        el_set(el_, EL_PREP_TERM, 0);
        suspended_ = true;
    }
    draw();
}

void LineEditor::resume(bool redraw) {
    if (suspended_) {
        suspended_ = false;
        modes_.changedElsewhere();
        el_set(el_, EL_PREP_TERM, 1);
    }
    if (editing_ && redraw) {
        el_set(el_, EL_REFRESH); // the prompt and the line from the start of the row
    }
    draw();
}

void LineEditor::resized() {
    // Back to where the prompt began, as the old width laid it out, the rest cleared; then the
    // line is drawn anew for the new width.
    int width = 0;
    el_get(el_, EL_GETTC, "co", &width);
    const LineInfoW* line = el_wline(el_);
    const std::size_t before = columns(prompt_) + columns(line->buffer, line->cursor);
    const std::size_t rows = width > 0 ? before / static_cast<std::size_t>(width) : 0;
    for (std::size_t row = 0; row < rows; ++row) {
        el_set(el_, EL_ECHOTC, "-s", "up", nullptr);
    }
    std::fputc('\r', out_);
    el_set(el_, EL_ECHOTC, "-s", "cd", nullptr);
    el_resize(el_);
    el_set(el_, EL_REFRESH);
    draw();
}

void LineEditor::show(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out_);
    draw();
}

} // namespace divanel::terminal
