#pragma once

#include <csignal>
#include <string>
#include <string_view>
#include <termios.h>

namespace divanel::terminal {

// What the session does around a stop for job control (Ctrl-Z, then fg or bg).
class JobControl {
public:
    virtual ~JobControl() = default;
    // About to stop: the terminal goes back to how the program found it.
    virtual void stopping() = 0;
    // Running again: the session's own terminal settings come back; after a real stop
    // (wasStopped) the screen is shown what it lacks, the prompt.
    virtual void resumed(bool wasStopped) = 0;
};

// Ctrl-C, SIGTERM and a hang-up (SIGHUP) end the session in order instead of killing it, and
// Ctrl-Z stops it with the terminal as it was found. These signals are blocked except while the
// program waits (for input or during the pause), so each is handled exactly there. A signal that
// was ignored when the program started (nohup, a background job) stays ignored.
class Signals {
public:
    Signals();
    ~Signals();
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;

    // The signal that asked to stop, or 0.
    static int received();
    // The mask to wait with: the blocked signals let through.
    const sigset_t& waitMask() const { return waitMask_; }
    // Who is told about stops and continues; nullptr for nobody.
    void setJobControl(JobControl* jobControl) { jobControl_ = jobControl; }
    // Takes the signals that came since the last call and carries out the stop and the continue
    // they ask for (the waits call it).
    void serve();
    // The terminal is gone: the session ends as on SIGHUP, unless SIGHUP is ignored.
    void hangUp();

private:
    sigset_t previous_{};
    sigset_t handled_{};
    sigset_t waitMask_{};
    JobControl* jobControl_ = nullptr;
};

// Reads standard input line by line with read(2): any byte is data, lines may be of any length.
class LineReader {
public:
    // HungUp: the terminal the input came from is gone.
    enum class Status { Line, End, Stopped, HungUp, Error };

    LineReader(int fd, Signals& signals);

    // The next line without its line end (LF or CR LF); a last line without one counts too.
    Status next(std::string& line);
    // Whether the line next() gave last had its line end.
    bool lineEnded() const { return lineEnded_; }
    // The error text after Status::Error.
    const std::string& error() const { return error_; }
    // Drops what has been typed but not read yet (used on a terminal after the pause).
    void discardPending();

private:
    bool fill();

    int fd_;
    bool terminal_;
    Signals& signals_;
    std::string buffer_;
    std::size_t start_ = 0;
    bool ended_ = false;
    bool hungUp_ = false;
    bool stopped_ = false;
    bool lineEnded_ = true;
    std::string error_;
};

// The settings of the terminal on fd as the program found them, and the pause's one change to
// them: echo off, so what is typed while the therapist thinks is not shown (it is dropped
// anyway). They are as found outside the pause, while the program is stopped and at the end.
// On anything but a terminal it does nothing.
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

private:
    void apply(bool quiet);

    int fd_;
    bool terminal_ = false;
    bool quiet_ = false;   // the pause wants echo off
    bool changed_ = false; // the terminal may differ from how it was found
    termios found_{};
};

// Waits for ms milliseconds; false when a stop signal came first.
bool pause(unsigned ms, Signals& signals);

// Questions and prompts for the person at the terminal, written at once. They are not the
// transcript: failing to show one (on a terminal that is gone, say) is no error.
class Prompts {
public:
    explicit Prompts(int fd)
        : fd_(fd) {}
    void show(std::string_view text) const;

private:
    int fd_;
};

// Standard output: in bulk, or line by line while someone is typing and waits for each line. A
// closed reader (EPIPE) or a terminal that is gone is not an error to report: the session just
// ends quietly.
class Output {
public:
    enum class Status { Ok, Closed, HungUp, Error };

    Output(int fd, bool lineByLine);

    void write(std::string_view text);
    void line(std::string_view text);
    void flush();
    Status status() const { return status_; }
    const std::string& error() const { return error_; }

private:
    int fd_;
    bool terminal_;
    bool lineByLine_;
    std::string buffer_;
    Status status_ = Status::Ok;
    std::string error_;
};

} // namespace divanel::terminal
