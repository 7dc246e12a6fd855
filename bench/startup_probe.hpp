#pragma once

// What the two start-up programs share: they wait for the first paint of their top-level
// window, then print how long start-up took and how much memory it needed, and end the process
// at once, so that timing the whole process from outside measures start-up and nothing else.
//
// Printed on one line, as key=value pairs:
//   startup_ms   process start (its start time in /proc/self/stat, which the kernel keeps in
//                clock ticks: 10 ms steps at the usual 100 per second) to the first paint
//   main_ms      entry into main() to the first paint (steady clock), so without the loading
//                of the program and its libraries
//   rss_kib      peak resident memory so far (VmHWM in /proc/self/status)
// plus any phases the program marked on the way, each in ms since main() was entered.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace divanel::bench {

using Clock = std::chrono::steady_clock;

// Seconds since boot (CLOCK_BOOTTIME) at which this process was started.
inline double processStartSinceBoot() {
    std::ifstream file("/proc/self/stat");
    std::string stat;
    std::getline(file, stat);
    // The command name (field 2) may hold blanks and parentheses: count from the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1.0;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22; ++field) {
        fields >> skipped;
    }
    unsigned long long ticks = 0;
    fields >> ticks;
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline double nowSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Peak resident memory of this process so far, in KiB; -1 if it cannot be read.
inline long peakResidentKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class StartupProbe final : public QObject {
public:
    StartupProbe()
        : mainEntered_(Clock::now()) {}

    // Notes a moment on the way (printed as NAME_ms, since main() was entered).
    void mark(const char* name) { marks_.emplace_back(name, sinceMain()); }

    // Reports and ends the process right after the first paint of that window has reached the
    // screen (the report runs from the event loop, once the paint and its flush are done).
    void watch(QWidget* window) {
        window_ = window;
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            mark("paint");
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    double sinceMain() const {
        return std::chrono::duration<double, std::milli>(Clock::now() - mainEntered_).count();
    }

    [[noreturn]] void report() {
        const double mainMs = sinceMain();
        const double startupMs = (nowSinceBoot() - processStartSinceBoot()) * 1000.0;
        std::printf("startup_ms=%.1f main_ms=%.2f rss_kib=%ld", startupMs, mainMs,
                    peakResidentKib());
        for (const auto& [name, ms] : marks_) {
            std::printf(" %s_ms=%.2f", name, ms);
        }
        std::printf("\n");
        std::fflush(stdout);
        // Nothing after the first paint belongs to start-up: no teardown, no exit handlers.
        _exit(0);
    }

    Clock::time_point mainEntered_;
    QWidget* window_ = nullptr;
    bool painted_ = false;
    std::vector<std::pair<const char*, double>> marks_;
};

} // namespace divanel::bench
