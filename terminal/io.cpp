#include "terminal/io.hpp"

#include "terminal/shown.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace divanel::terminal {

namespace {

volatile std::sig_atomic_t endSignal = 0;
volatile std::sig_atomic_t endFromTerminal = 0;
volatile std::sig_atomic_t stopAsked = 0; // Ctrl-Z
volatile std::sig_atomic_t stopByKey = 0;
volatile std::sig_atomic_t continued = 0;   // SIGCONT
volatile std::sig_atomic_t sizeChanged = 0; // SIGWINCH

void note(int signal, int code) {
    if (signal == SIGTSTP) {
        stopAsked = 1;
        stopByKey = code == SI_KERNEL ? 1 : 0;
    } else if (signal == SIGCONT) {
        continued = 1;
    } else if (signal == SIGWINCH) {
        sizeChanged = 1;
    } else if (endSignal == 0) {
        endSignal = signal;
        endFromTerminal = code == SI_KERNEL ? 1 : 0; // the terminal's own signal: a key
    }
}

extern "C" void onSignal(int signal, siginfo_t* info, void*) {
    note(signal, info != nullptr ? info->si_code : SI_USER);
}

// Every signal whose default action ends the process, except the faults (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), which say the program is broken and must not be
// answered by carrying on. SIGPIPE is ignored instead: a closed reader is seen as EPIPE.
std::vector<int> endingSignals() {
    std::vector<int> signals = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPOLL, SIGPWR,  SIGSTKFLT};
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
    return signals;
}

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;
// A read buffer past this size is given back once the long line in it has been taken.
constexpr std::size_t kLongBuffer = 1024 * 1024;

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

bool passed(const timespec& deadline, const timespec& now) {
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

} // namespace

// A terminal that hung up reports POLLHUP.
bool terminalHungUp(int fd) {
    pollfd watched{fd, 0, 0};
    return poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP) != 0;
}

Signals::Signals() {
    struct sigaction action {};
    action.sa_sigaction = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO; // no SA_RESTART: a wait must return when the signal comes
    sigemptyset(&handled_);
    std::vector<int> signals = endingSignals();
    signals.insert(signals.end(), {SIGTSTP, SIGWINCH});
    for (const int signal : signals) {
        struct sigaction found {};
        if (sigaction(signal, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 &&
            found.sa_handler == SIG_IGN) {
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
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        if (sigismember(&handled_, signal) == 1) {
            sigdelset(&waitMask_, signal);
        }
    }
}

Signals::~Signals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

int endingSignal() {
    return endSignal;
}

bool endingSignalFromKey() {
    return endFromTerminal != 0;
}

bool stopFromKey() {
    return stopByKey != 0;
}

void Signals::serve() {
    // A wait that finds its descriptor ready at once returns without letting blocked signals
    // through: those that came meanwhile are taken here.
    const timespec now{0, 0};
    siginfo_t info{};
    for (int signal; (signal = sigtimedwait(&handled_, &info, &now)) > 0;) {
        note(signal, info.si_code);
    }
    if (endSignal != 0) {
        return; // the session ends: no stop first
    }
    if (stopAsked != 0) {
        stopAsked = 0;
        if (jobControl_.stopping) {
            jobControl_.stopping();
        }
        const bool wasStopped = stopHere();
        continued = 0;
        if (jobControl_.resumed) {
            jobControl_.resumed(wasStopped);
        }
    }
    if (continued != 0) { // stopped by something else (SIGSTOP, SIGTTIN) and continued
        continued = 0;
        if (jobControl_.resumed) {
            jobControl_.resumed(true);
        }
    }
    if (sizeChanged != 0) {
        sizeChanged = 0;
        if (jobControl_.resized) {
            jobControl_.resized();
        }
    }
}

void Signals::hangUp() {
    if (endSignal == 0 && sigismember(&handled_, SIGHUP) == 1) {
        endSignal = SIGHUP;
    }
}

Signals::Woken Signals::wait(int fd, short events, const timespec* deadline, short* revents) {
    for (;;) {
        if (endSignal == 0) {
            serve(); // a stop counts as part of the wait
        }
        if (endSignal != 0) {
            return Woken::Signal;
        }
        timespec left{};
        if (deadline != nullptr) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (passed(*deadline, now)) {
                return Woken::Deadline;
            }
            left = {deadline->tv_sec - now.tv_sec, deadline->tv_nsec - now.tv_nsec};
            if (left.tv_nsec < 0) {
                left.tv_sec -= 1;
                left.tv_nsec += 1'000'000'000L;
            }
        }
        pollfd watched{fd, events, 0};
        const int ready = ppoll(fd >= 0 ? &watched : nullptr, fd >= 0 ? 1 : 0,
                                deadline != nullptr ? &left : nullptr, &waitMask_);
        if (ready < 0 && errno != EINTR && errno != EAGAIN) {
            return Woken::Failed;
        }
        if (ready > 0) {
            if (revents != nullptr) {
                *revents = watched.revents;
            }
            return Woken::Ready;
        }
    }
}

LineReader::LineReader(int fd, Signals& signals)
    : fd_(fd)
    , terminal_(isatty(fd) == 1)
    , signals_(signals) {}

LineReader::~LineReader() {
    std::free(data_);
}

void LineReader::replaceBuffer(std::size_t capacity) {
    // realloc keeps a large block where it is and maps more pages to it: growing costs no copy
    // and never holds the old and the new block at once.
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

void LineReader::makeRoom() {
    if (capacity_ - end_ >= kReadChunk) {
        return;
    }
    if (start_ > 0) { // keep the unread part at the front so the buffer does not grow with use
        std::memmove(data_, data_ + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (capacity_ - end_ < kReadChunk) {
        replaceBuffer(std::max({end_ + kReadChunk, capacity_ + capacity_ / 4, 2 * kReadChunk}));
    }
}

void LineReader::release() {
    if (capacity_ <= kLongBuffer || end_ - start_ > capacity_ / 2) {
        return;
    }
    const std::size_t unread = end_ - start_;
    char* smaller = static_cast<char*>(std::malloc(unread + 2 * kReadChunk));
    if (smaller == nullptr) {
        return; // keep the big one: nothing is lost
    }
    std::memcpy(smaller, data_ + start_, unread);
    std::free(data_);
    data_ = smaller;
    capacity_ = unread + 2 * kReadChunk;
    start_ = 0;
    end_ = unread;
}

void LineReader::drop() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = start_ = end_ = 0;
}

bool LineReader::fill() {
    makeRoom();
    for (;;) {
        const Signals::Woken woken = signals_.wait(fd_, POLLIN, nullptr);
        if (woken == Signals::Woken::Signal) {
            stopped_ = true;
            return false;
        }
        if (woken == Signals::Woken::Failed) {
            error_ = std::strerror(errno);
            return false;
        }
        const ssize_t got = ::read(fd_, data_ + end_, capacity_ - end_);
        const int readErrno = errno;
        if (got > 0) {
            end_ += static_cast<std::size_t>(got);
            return true;
        }
        // A terminal that is gone reads as its end (or fails with EIO): a hang-up, not an error.
        if ((got == 0 || readErrno == EIO) && terminal_ && terminalHungUp(fd_)) {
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

LineReader::Status LineReader::next(std::string_view& line) {
    release();
    std::size_t searched = 0; // bytes after start_ known to hold no line end
    for (;;) {
        const std::size_t from = start_ + searched;
        const void* found = from < end_ ? std::memchr(data_ + from, '\n', end_ - from) : nullptr;
        if (found != nullptr) {
            const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - data_);
            std::size_t length = end - start_;
            if (length > 0 && data_[end - 1] == '\r') {
                --length;
            }
            line = {data_ + start_, length};
            start_ = end + 1;
            lineEnded_ = true;
            return Status::Line;
        }
        searched = end_ - start_;
        if (ended_ || hungUp_ || !error_.empty() || stopped_ || !fill()) {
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
    if (start_ < end_) {
        line = {data_ + start_, end_ - start_};
        start_ = end_;
        lineEnded_ = false;
        return Status::Line;
    }
    return Status::End;
}

void LineReader::discardPending() {
    tcflush(fd_, TCIFLUSH);
    start_ = end_ = 0;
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
    return signals.wait(-1, 0, &deadline) != Signals::Woken::Signal;
}

WriteEnd::WriteEnd(int fd, Signals& signals)
    : fd_(fd)
    , terminal_(isatty(fd) == 1)
    , signals_(signals) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return; // not open: the write says so
    }
    if (S_ISSOCK(info.st_mode)) {
        way_ = Way::Socket;
        return;
    }
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        return; // a regular file or a disk: its writes end
    }
    way_ = Way::Measured;
    if (!S_ISFIFO(info.st_mode) && !terminal_) {
        return; // a device is never opened again: an open may act on it
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (own >= 0 && fstat(own, &opened) == 0 && opened.st_dev == info.st_dev &&
        opened.st_ino == info.st_ino && opened.st_rdev == info.st_rdev) {
        fd_ = own;
        own_ = true;
        way_ = Way::Own;
    } else if (own >= 0) {
        close(own); // something else by now: the one given is written
    }
}

WriteEnd::~WriteEnd() {
    if (own_) {
        close(fd_);
    }
}

int WriteEnd::waitForRoom() {
    if (endingSignal() != 0) {
        // No more waiting; a pipe or a device written a measure at a time still takes what it
        // has room for now.
        pollfd room{fd_, POLLOUT, 0};
        return way_ == Way::Measured && poll(&room, 1, 0) == 1 ? 0 : EAGAIN;
    }
    switch (signals_.wait(fd_, POLLOUT, nullptr)) {
    case Signals::Woken::Ready:
    case Signals::Woken::Deadline:
        return 0; // a reader gone or an error shows in the write that follows
    case Signals::Woken::Signal:
        return EAGAIN;
    case Signals::Woken::Failed:
        break;
    }
    return errno != 0 ? errno : EIO;
}

int WriteEnd::write(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t size = bytes.size();
        if (way_ == Way::Measured) {
            // A description shared with others and maybe blocking: only what poll says fits.
            if (const int error = waitForRoom()) {
                return error;
            }
            size = std::min<std::size_t>(size, PIPE_BUF);
        }
        const ssize_t put = way_ == Way::Socket
                                ? send(fd_, bytes.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL)
                                : ::write(fd_, bytes.data(), size);
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
            continue;
        }
        if (put == 0) {
            return EIO;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return error;
        }
        if (way_ != Way::Measured) {
            if (const int waited = waitForRoom()) {
                return waited;
            }
        }
    }
    return 0;
}

void Prompts::show(std::string_view text) const {
    (void)to_.write(text); // a prompt that cannot be shown stops nothing
}

Output::Output(WriteEnd& to, bool lineByLine)
    : to_(to)
    , lineByLine_(lineByLine) {}

void Output::write(std::string_view text) {
    if (status_ != Status::Ok) {
        return;
    }
    if (text.size() >= kWriteChunk) { // a long line goes from where it is, never copied here
        flush();
        put(text);
        return;
    }
    buffer_.append(text);
    if (buffer_.size() >= kWriteChunk) {
        flush();
    }
}

void Output::line(std::string_view text) {
    if (to_.terminal()) {
        // Shown a piece at a time, so a long line is not copied whole; a piece ends where a
        // character does.
        while (!text.empty() && status_ == Status::Ok) {
            std::size_t piece = std::min(text.size(), kWriteChunk);
            while (piece < text.size() && piece > 0 &&
                   (static_cast<unsigned char>(text[piece]) & 0xC0) == 0x80) {
                --piece;
            }
            if (piece == 0) {
                piece = std::min(text.size(), kWriteChunk);
            }
            appendShown(buffer_, text.substr(0, piece));
            text.remove_prefix(piece);
            if (buffer_.size() >= kWriteChunk) {
                flush();
            }
        }
    } else if (status_ == Status::Ok && buffer_.size() + text.size() < kWriteChunk) {
        // Most lines: the line and its end appended at once, the buffer written as write() would.
        buffer_.append(text);
        buffer_.push_back('\n');
        if (buffer_.size() >= kWriteChunk || lineByLine_) {
            flush();
        }
        return;
    } else {
        write(text);
    }
    write("\n");
    if (lineByLine_) {
        flush();
    }
}

void Output::flush() {
    put(buffer_);
    buffer_.clear();
}

void Output::put(std::string_view bytes) {
    if (status_ != Status::Ok) {
        return;
    }
    // Once the session is ending, what the reader cannot take now is dropped (the --save file
    // has the transcript).
    const int error = to_.write(bytes);
    if (error == 0 || error == EAGAIN) {
        return;
    }
    if (error == EPIPE) {
        status_ = Status::Closed;
    } else if (error == EIO && to_.terminal() && terminalHungUp(to_.fd())) {
        status_ = Status::HungUp;
    } else {
        status_ = Status::Error;
        error_ = std::strerror(error);
    }
}

} // namespace divanel::terminal
