#pragma once

#include <csignal>
#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>

namespace divanel::terminal {

// What the session does around a stop for job control (Ctrl-Z, then fg or bg) and a change of
// the terminal's size; an empty one does nothing.
struct JobControl {
    // About to stop: the terminal goes back to how the program found it.
    std::function<void()> stopping;
    // Running again: the session's own terminal settings come back; after a real stop
    // (wasStopped) the screen is shown what it lacks, the prompt and the line being typed.
    std::function<void(bool wasStopped)> resumed;
    // The terminal's window changed its size.
    std::function<void()> resized;
};

// What the signal handlers have seen, for the whole process. The signal that asked to end the
// session, or 0.
int endingSignal();
// Whether that signal came from a key at the terminal (Ctrl-C, Ctrl-\), not from kill.
bool endingSignalFromKey();
// Whether the stop being carried out was asked for by the terminal's key (Ctrl-Z).
bool stopFromKey();

// Every signal whose default would end the process (Ctrl-C, Ctrl-\, SIGTERM, a hang-up,
// SIGUSR1, SIGALRM, ...) ends the session in order instead, and Ctrl-Z stops it with the
// terminal as it was found. These signals are blocked except inside wait(), the program's one
// wait (for input, during the pause, for a full output), so each is handled exactly there. A
// signal that was ignored when the program started (nohup, a background job) stays ignored.
class Signals {
public:
    Signals();
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // What is done about stops, continues and resizes (an empty JobControl: nothing).
    void setJobControl(JobControl jobControl) { jobControl_ = std::move(jobControl); }
    // Takes the signals that came since the last call and carries out the stop, the continue
    // and the resize they ask for (wait() calls it).
    void serve();
    // The terminal is gone: the session ends as on SIGHUP, unless SIGHUP is ignored.
    void hangUp();

    enum class Woken { Ready, Deadline, Signal, Failed };
    // Waits until fd (none when negative) is ready for events, the CLOCK_MONOTONIC deadline
    // (none when null) has passed, or a signal asks to end the session. Stops, continues and
    // resizes are served on the way. Ready sets revents (when given) to what poll(2) saw.
    Woken wait(int fd, short events, const timespec* deadline, short* revents = nullptr);

private:
    sigset_t previous_{};
    sigset_t handled_{};
    sigset_t waitMask_{};
    JobControl jobControl_;
};

// Whether the terminal on fd has hung up (a pseudo-terminal: its other side closed); one that
// merely refuses a background reader or writer has not.
bool terminalHungUp(int fd);

// How reading a line ended. HungUp: the terminal the input came from is gone; Stopped: a signal
// asked to end the session.
enum class ReadStatus { Line, End, Stopped, HungUp, Error };

// Reads standard input line by line with read(2): any byte is data, lines may be of any length.
// A line costs its own length in the buffer, which grows in place (realloc) by a quarter at a
// time and shrinks again once a long line has been taken.
class LineReader {
public:
    using Status = ReadStatus;

    LineReader(int fd, Signals& signals);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its line end (LF or CR LF); a last line without one counts too. The
    // view lasts until the next call of next(), release() or discardPending(). Throws
    // std::bad_alloc when the line does not fit in memory.
    Status next(std::string_view& line);
    // Whether the line next() gave last had its line end.
    bool lineEnded() const { return lineEnded_; }
    // The error text after Status::Error.
    const std::string& error() const { return error_; }
    // The line next() gave is no longer needed: a long one gives its memory back now.
    void release();
    // Everything read is dropped and the buffer given back (memory ran out).
    void drop();
    // Drops what has been typed but not read yet (used on a terminal after the pause).
    void discardPending();

private:
    bool fill();
    void makeRoom();
    void replaceBuffer(std::size_t capacity);

    int fd_;
    bool terminal_;
    Signals& signals_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t start_ = 0; // the first byte not given out yet
    std::size_t end_ = 0;   // the end of what has been read
    bool ended_ = false;
    bool hungUp_ = false;
    bool stopped_ = false;
    bool lineEnded_ = true;
    std::string error_;
};

// The settings of the terminal on fd as the program found them, and the pause's one change to
// them: echo off, so what is typed while the therapist thinks is not shown (it is dropped
// anyway). They are as found outside the pause (the line editor has its own while it edits),
// while the program is stopped and at the end. On anything but a terminal it does nothing.
class TerminalModes {
public:
    explicit TerminalModes(int fd);
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;

    // Echo off for the pause, or back to as found.
    void setQuiet(bool quiet);
    // As found, whatever the pause wants (before a stop).
    void asFound();
    // What the pause wants again (after a stop).
    void reapply();
    // Someone else (the line editor) has changed the settings: the next asFound() writes them.
    void changedElsewhere() { changed_ = terminal_; }
    // The settings as found, when fd is a terminal.
    const termios* found() const { return terminal_ ? &found_ : nullptr; }

private:
    void apply(bool quiet);

    int fd_;
    bool terminal_ = false;
    bool quiet_ = false;   // the pause wants echo off
    bool changed_ = false; // the terminal may differ from how it was found
    termios found_{};
};

// Waits for ms milliseconds; false when a signal that ends the session came first.
bool pause(unsigned ms, Signals& signals);

// Where the program writes (standard output, standard error, the terminal the line editor draws
// on), so that a reader that stalls never holds the session: a write that would block waits in
// the program's one wait, and a signal ends the session there as anywhere. A pipe, a FIFO or a
// terminal is opened again through /proc/self/fd, which gives an open file description of the
// program's own, made non-blocking, so the flag reaches no one else who shares the old one (the
// shell, the other programs of a pipeline). Where the kernel refuses that, a socket is written
// with MSG_DONTWAIT, and a pipe or a device only as much at a time as poll(2) says it takes
// (PIPE_BUF); a regular file is written as it is. Once the session is ending nothing waits any
// more: what cannot be written at once is dropped.
class WriteEnd {
public:
    WriteEnd(int fd, Signals& signals);
    ~WriteEnd();
    WriteEnd(const WriteEnd&) = delete;
    WriteEnd& operator=(const WriteEnd&) = delete;

    // The descriptor written to (the program's own, or the one given).
    int fd() const { return fd_; }
    bool terminal() const { return terminal_; }
    // Writes all of bytes: 0, EAGAIN when the session ends before the reader takes them (the
    // rest is dropped), or the errno that stopped the write.
    int write(std::string_view bytes);

private:
    enum class Way { Own, Socket, Measured, Plain };
    int waitForRoom();

    int fd_;
    bool own_ = false;
    bool terminal_;
    Way way_ = Way::Plain;
    Signals& signals_;
};

// Questions and prompts for the person at the terminal, written at once. They are not the
// transcript: failing to show one (on a terminal that is gone, say) is no error. What they say
// of the user's own text (the name) is made safe for a terminal by the caller (shown.hpp).
class Prompts {
public:
    explicit Prompts(WriteEnd& to)
        : to_(to) {}
    void show(std::string_view text) const;
    bool terminal() const { return to_.terminal(); }

private:
    WriteEnd& to_;
};

// Standard output: in bulk, or line by line while someone is typing and waits for each line. A
// closed reader (EPIPE) or a terminal that is gone is not an error to report: the session just
// ends quietly. A reader that cannot take more yet is waited for (WriteEnd). On a terminal each
// line's control characters are shown, not obeyed; anywhere else the bytes go as they are.
class Output {
public:
    enum class Status { Ok, Closed, HungUp, Error };

    Output(WriteEnd& to, bool lineByLine);

    void line(std::string_view text);
    void flush();
    Status status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    void write(std::string_view text);
    void put(std::string_view bytes);

    WriteEnd& to_;
    bool lineByLine_;
    std::string buffer_;
    Status status_ = Status::Ok;
    std::string error_;
};

} // namespace divanel::terminal
