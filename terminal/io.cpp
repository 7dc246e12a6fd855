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

extern "C" void onStopSignal(int signal) {
    stopSignal = signal;
}

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kWriteChunk = 64 * 1024;

} // namespace

StopSignals::StopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a wait must return when the signal comes
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &previous_);
    waitMask_ = previous_;
    sigdelset(&waitMask_, SIGINT);
    sigdelset(&waitMask_, SIGTERM);
}

StopSignals::~StopSignals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

int StopSignals::received() {
    return stopSignal;
}

bool LineReader::fill() {
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    for (;;) {
        if (StopSignals::received() != 0) {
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
        buffer_.resize(old + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got > 0) {
            return true;
        }
        if (got == 0) {
            ended_ = true;
            return false;
        }
        if (errno != EINTR && errno != EAGAIN) {
            error_ = std::strerror(errno);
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
            return Status::Line;
        }
        if (ended_ || !error_.empty() || stopped_) {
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
    if (!error_.empty()) {
        return Status::Error;
    }
    if (start_ < buffer_.size()) {
        line.assign(buffer_, start_);
        start_ = buffer_.size();
        return Status::Line;
    }
    return Status::End;
}

void LineReader::discardPending() {
    tcflush(fd_, TCIFLUSH);
    buffer_.erase(0, buffer_.size());
    start_ = 0;
}

QuietTerminal::QuietTerminal(int fd)
    : fd_(fd) {
    if (tcgetattr(fd_, &saved_) == 0) {
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        changed_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
    }
}

QuietTerminal::~QuietTerminal() {
    if (changed_) {
        tcsetattr(fd_, TCSANOW, &saved_);
    }
}

bool pause(unsigned ms, const StopSignals& signals) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
    if (deadline.tv_nsec >= 1'000'000'000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000L;
    }
    for (;;) {
        if (StopSignals::received() != 0) {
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
}

void Output::flush() {
    std::size_t done = 0;
    while (status_ == Status::Ok && done < buffer_.size()) {
        const ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (put >= 0) {
            done += static_cast<std::size_t>(put);
        } else if (errno == EPIPE) {
            status_ = Status::Closed;
        } else if (errno != EINTR && errno != EAGAIN) {
            status_ = Status::Error;
            error_ = std::strerror(errno);
        }
    }
    buffer_.clear();
}

} // namespace divanel::terminal
