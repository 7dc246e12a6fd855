#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

namespace divanel::terminal {

// Ctrl-C and SIGTERM end the session in order instead of killing it: they are blocked except
// while the program waits (for input or during the pause), so a signal is noticed exactly there.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();
    // The mask to wait with: the blocked signals let through.
    const sigset_t& waitMask() const { return waitMask_; }

private:
    sigset_t previous_{};
    sigset_t waitMask_{};
};

// Reads standard input line by line with read(2): any byte is data, lines may be of any length.
class LineReader {
public:
    enum class Status { Line, End, Stopped, Error };

    LineReader(int fd, const StopSignals& signals)
        : fd_(fd)
        , signals_(signals) {}

    // The next line without its line end (LF or CR LF); a last line without one counts too.
    Status next(std::string& line);
    // The error text after Status::Error.
    const std::string& error() const { return error_; }
    // Drops what has been typed but not read yet (used on a terminal after the pause).
    void discardPending();

private:
    bool fill();

    int fd_;
    const StopSignals& signals_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
    bool stopped_ = false;
    std::string error_;
};

// While it lives, what is typed at the terminal on fd is not shown (the pause drops it anyway).
// On anything but a terminal it does nothing.
class QuietTerminal {
public:
    explicit QuietTerminal(int fd);
    ~QuietTerminal();
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

private:
    int fd_;
    bool changed_ = false;
    termios saved_{};
};

// Waits for ms milliseconds; false when a stop signal came first.
bool pause(unsigned ms, const StopSignals& signals);

// Buffered standard output. A closed reader (EPIPE) is not an error to report: the session
// just ends quietly.
class Output {
public:
    enum class Status { Ok, Closed, Error };

    explicit Output(int fd)
        : fd_(fd) {}

    void write(std::string_view text);
    void line(std::string_view text);
    void flush();
    Status status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    int fd_;
    std::string buffer_;
    Status status_ = Status::Ok;
    std::string error_;
};

} // namespace divanel::terminal
