#include "terminal/io.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace divanel::terminal {

namespace {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t stopAsked = 0; // Ctrl-Z
volatile std::sig_atomic_t continued = 0; // SIGCONT

extern "C" void onSignal(int signal) {
    if (signal == SIGTSTP) {
        stopAsked = 1;
    } else if (signal == SIGCONT) {
        continued = 1;
    } else if (stopSignal == 0) {
        stopSignal = signal;
    }
}

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;

// A terminal that hung up (or a pseudo-terminal whose other side closed) reports POLLHUP; one
// that merely refuses a background reader or writer does not.
bool hungUp(int fd) {
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

// Stops the program as Ctrl-Z's default would; true when it was stopped and has been continued.
// In an orphaned process group, where nobody could continue it, the kernel drops the stop.
bool stopHere() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    struct sigaction own {};
    sigaction(SIGTSTP, &fallback, &own);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr); // the stop happens here
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &own, nullptr);
    // The SIGCONT that ended the stop is taken here, so the continue is handled once.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    const timespec now{0, 0};
    return sigtimedwait(&cont, nullptr, &now) == SIGCONT;
}

} // namespace

Signals::Signals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait must return when the signal comes
    sigemptyset(&handled_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP}) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN) {
            continue; // ignored by whoever started us (nohup, a background job): it stays so
        }
        sigaction(signal, &action, nullptr);
        sigaddset(&handled_, signal);
    }
    sigaction(SIGCONT, &action, nullptr);
    sigaddset(&handled_, SIGCONT);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    sigprocmask(SIG_BLOCK, &handled_, &previous_);
    waitMask_ = previous_;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) {
        if (sigismember(&handled_, signal) == 1) {
            sigdelset(&waitMask_, signal);
        }
    }
}

Signals::~Signals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

int Signals::received() {
    return stopSignal;
}

void Signals::serve() {
    // A wait that finds input ready at once returns without letting blocked signals through:
    // those that came meanwhile are taken here.
    sigset_t pending;
    if (sigpending(&pending) == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT}) {
            if (sigismember(&handled_, signal) == 1 && sigismember(&pending, signal) == 1) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, signal);
                const timespec now{0, 0};
                if (sigtimedwait(&one, nullptr, &now) == signal) {
                    onSignal(signal);
                }
            }
        }
    }
    if (stopSignal != 0) {
        return; // the session ends: no stop first
    }
    if (stopAsked != 0) {
        stopAsked = 0;
        if (jobControl_ != nullptr) {
            jobControl_->stopping();
        }
        const bool wasStopped = stopHere();
        continued = 0;
        if (jobControl_ != nullptr) {
            jobControl_->resumed(wasStopped);
        }
    }
    if (continued != 0) { // stopped by something else (SIGSTOP, SIGTTIN) and continued
        continued = 0;
        if (jobControl_ != nullptr) {
            jobControl_->resumed(true);
        }
    }
}

void Signals::hangUp() {
    if (stopSignal == 0 && sigismember(&handled_, SIGHUP) == 1) {
        stopSignal = SIGHUP;
    }
}

LineReader::LineReader(int fd, Signals& signals)
    : fd_(fd)
    , terminal_(isatty(fd) == 1)
    , signals_(signals) {}

bool LineReader::fill() {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    for (;;) {
        if (Signals::received() == 0) {
            signals_.serve();
        }
        if (Signals::received() != 0) {
            stopped_ = true;
            return false;
        }
        pollfd watched{fd_, POLLIN, 0};
        const int ready = ppoll(&watched, 1, nullptr, &signals_.waitMask());
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = std::strerror(errno);
            return false;
        }
        const std::size_t old = buffer_.size();
        buffer_.resize(old + kReadChunk);
        const ssize_t got = ::read(fd_, buffer_.data() + old, kReadChunk);
        const int readErrno = errno;
        buffer_.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got > 0) {
            return true;
        }
        // A terminal that is gone reads as its end (or fails with EIO): a hang-up, not an error.
        if ((got == 0 || readErrno == EIO) && terminal_ && hungUp(fd_)) {
            hungUp_ = true;
            return false;
        }
        if (got == 0) {
            ended_ = true;
            return false;
        }
        if (readErrno != EINTR && readErrno != EAGAIN) {
            error_ = std::strerror(readErrno);
            return false;
        }
    }
}

LineReader::Status LineReader::next(std::string& line) {
    std::size_t searched = start_;
    for (;;) {
        const std::size_t end = buffer_.find('\n', searched);
        if (end != std::string::npos) {
            std::size_t length = end - start_;
            if (length > 0 && buffer_[end - 1] == '\r') {
                --length;
            }
            line.assign(buffer_, start_, length);
            start_ = end + 1;
            lineEnded_ = true;
            return Status::Line;
        }
        if (ended_ || hungUp_ || !error_.empty() || stopped_) {
            break;
        }
        // Keep the unread part at the front so the buffer does not grow with the session.
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        searched = buffer_.size();
        if (!fill()) {
            break;
        }
    }
    if (stopped_) {
        return Status::Stopped;
    }
    if (hungUp_) {
        return Status::HungUp;
    }
    if (!error_.empty()) {
        return Status::Error;
    }
    if (start_ < buffer_.size()) {
        line.assign(buffer_, start_);
        start_ = buffer_.size();
        lineEnded_ = false;
        return Status::Line;
    }
    return Status::End;
}

void LineReader::discardPending() {
    tcflush(fd_, TCIFLUSH);
    buffer_.erase(0, buffer_.size());
    start_ = 0;
}

TerminalModes::TerminalModes(int fd)
    : fd_(fd) {
    terminal_ = tcgetattr(fd_, &found_) == 0;
}

TerminalModes::~TerminalModes() {
    apply(false);
}

void TerminalModes::setQuiet(bool quiet) {
    quiet_ = quiet;
    apply(quiet_);
}

void TerminalModes::asFound() {
    apply(false);
}

void TerminalModes::reapply() {
    apply(quiet_);
}

void TerminalModes::apply(bool quiet) {
    if (!terminal_) {
        return;
    }
    if (quiet) {
        termios modes = found_;
        modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        changed_ = true;
        tcsetattr(fd_, TCSANOW, &modes);
    } else if (changed_) {
        changed_ = false;
        tcsetattr(fd_, TCSANOW, &found_);
    }
}

bool pause(unsigned ms, Signals& signals) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    for (;;) {
        if (Signals::received() == 0) {
            signals.serve(); // a stop counts as part of the pause
        }
        if (Signals::received() != 0) {
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec ||
            (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
            return true;
        }
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0) {
            left.tv_sec -= 1;
            left.tv_nsec += 1'000'000'000L;
        }
        ppoll(nullptr, 0, &left, &signals.waitMask());
    }
}

void Prompts::show(std::string_view text) const {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd_, text.data() + done, text.size() - done);
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
        } else if (errno != EINTR) {
            return;
        }
    }
}

Output::Output(int fd, bool lineByLine)
    : fd_(fd)
    , terminal_(isatty(fd) == 1)
    , lineByLine_(lineByLine) {}

void Output::write(std::string_view text) {
    if (status_ != Status::Ok) {
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kWriteChunk) {
        flush();
    }
}

void Output::line(std::string_view text) {
    write(text);
    write("\n");
    if (lineByLine_) {
        flush();
    }
}

void Output::flush() {
    std::size_t done = 0;
    while (status_ == Status::Ok && done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        const int writeErrno = errno;
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
        } else if (writeErrno == EPIPE) {
            status_ = Status::Closed;
        } else if (writeErrno == EIO && terminal_ && hungUp(fd_)) {
            status_ = Status::HungUp;
        } else if (writeErrno != EINTR && writeErrno != EAGAIN) {
            status_ = Status::Error;
            error_ = std::strerror(writeErrno);
        }
    }
    buffer_.clear();
}

} // namespace divanel::terminal
