#pragma once

#include "terminal/io.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

struct editline;
struct history;

namespace divanel::terminal {

// Lines typed at a terminal, edited as in a shell by libedit: the arrows, Home and End, the
// Emacs keys (Ctrl-A, E, B, F, K, U, W), Backspace and Delete, over whole characters in UTF-8;
// Up and Down through the lines of this session (kept in memory only); the user's ~/.editrc
// applies. A window resize draws the line again; so does a return from Ctrl-Z, the cursor where
// it was. The keys' escape sequences never reach the line.
//
// libedit runs unbuffered: el_wgets() comes back after every key, and every byte it reads comes
// through the program's one wait (Signals::wait), so a signal is served the moment it comes,
// even halfway through a key's sequence. libedit's own signal handling is off. The wide
// interface keeps a key's cost independent of the line's length (the narrow el_gets() converts
// the whole line back to bytes after every key); the line is made UTF-8 once, when it ends.
// What the terminal sends is read as UTF-8 whatever the locale, a chunk at a time: each maximal
// ill-formed sequence is one U+FFFD, as a piped line's is, so both become the same '?'; what is
// read and not yet edited is kept for the next line, and dropped with what the terminal holds
// after the pause. What libedit draws is written when the editor waits for a key or hands a
// line over, so a paste is drawn a chunk at a time, through a WriteEnd of the editor's own: a
// terminal that stalls is waited for in the one wait too.
class LineEditor {
public:
    using Status = ReadStatus;

    // An editor for the terminal in, drawing on out (the same terminal, open for writing; the
    // editor writes through a descriptor of its own). Null where libedit cannot edit there.
    static std::unique_ptr<LineEditor> open(int in, int out, Signals& signals,
                                            TerminalModes& modes);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Sets the terminal up for editing and shows prompt (already fit for a terminal). The
    // editor's settings come first, so that a key typed the moment a prompt shown elsewhere
    // (on a pipe) appears never meets the terminal's own line discipline.
    void begin(const std::string& prompt);
    // Edits the line begin() started until Enter gives it (or Ctrl-D at its end, without a line
    // end), Ctrl-D on an empty line ends the input, or a signal, a hang-up or a failed read ends
    // the session. The line lasts until the next call.
    Status read(std::string_view& line);
    // Whether the line read() gave last was ended with Enter.
    bool lineEnded() const { return lineEnded_; }
    // The error text after Status::Error.
    const std::string& error() const { return error_; }

    // The terminal keeps the editor's settings from one line to the next, so that what is typed
    // ahead while the reply is written is read by the editor as typed. leave() gives it the
    // terminal's normal settings (before the pause).
    void leave();

    // Job control: before a stop the terminal is given back as the editor found it; after it
    // the editor's settings come back and, while a line is being edited (redraw), the prompt
    // and the line are drawn again.
    bool editing() const { return editing_; }
    void suspend();
    void resume(bool redraw);
    void resized();
    // Text written where the editor draws (a key's caret form, a line end).
    void show(std::string_view text);
    // Drops what has been typed and not edited yet (used after the pause).
    void discardPending();

private:
    LineEditor(int in, std::unique_ptr<WriteEnd> drawOn, Signals& signals, TerminalModes& modes);
    static ssize_t drawLater(void* editor, const char* data, std::size_t size);
    void draw();
    static int readCharacter(editline* el, wchar_t* character);
    static unsigned char endOrDelete(editline* el, int key);
    static char* prompt(editline* el);
    int nextCharacter(wchar_t* character);
    bool readMore();

    int in_;
    std::unique_ptr<WriteEnd> drawOn_;
    std::FILE* out_ = nullptr; // libedit's stream, into drawn_
    std::string drawn_;        // drawn by libedit, not yet written
    Signals& signals_;
    TerminalModes& modes_;
    editline* el_ = nullptr;
    history* history_ = nullptr;
    std::string prompt_;
    std::string line_;
    bool editing_ = false;
    bool unbuffered_ = false; // set up for editing: the editor's terminal settings
    bool suspended_ = false;  // ... given back for a stop
    bool lineEnded_ = true;
    bool ended_ = false;      // Ctrl-D on an empty line
    bool handedOver_ = false; // Ctrl-D at the end of a line
    bool stopped_ = false;
    bool hungUp_ = false;
    std::size_t reads_ = 0; // calls of nextCharacter()
    std::string error_;
    std::string typed_;       // read from the terminal, not yet handed to libedit
    std::size_t typedAt_ = 0; // the first byte of typed_ not handed over
};

} // namespace divanel::terminal
