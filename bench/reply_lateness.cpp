// How late the therapist's replies come. The window answers each line one second after it is
// said: the say button's handler (DizerClick) starts the form's one-second timer, and the timer's
// handler (falatimerTimer) puts the reply in the transcript. This drives the real window on Qt's
// offscreen platform (unless QT_QPA_PLATFORM names another) through a session of TURNS lines
// and prints how far past the second each reply came:
//
//   bench_reply_lateness [TURNS]      TURNS defaults to 60
//
// Each turn is timed from just before DizerClick is called to the timer's handler being
// entered, and the second is taken off. The start is read before the call because the handler
// starts the timer after it has added the user's line and disabled the button, and composes the
// reply after: a start read when the handler returns would be late by the composing, which
// would hide as much lateness. Read before the call, it is early by what the handler does before
// starting the timer, so each figure is at worst too high by a few microseconds (the handler's
// whole duration is printed as a bound on that).
//
// The latest turns are listed with the time the program spent ready to run but waiting for a
// processor during them (/proc/self/schedstat), which tells a busy machine from a slow program.

#include "lines.hpp"
#include "window.hpp"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The value at that fraction of the sorted values, by nearest rank.
double rank(const std::vector<double>& sorted, double fraction) {
    const auto n = static_cast<double>(sorted.size());
    const auto index = static_cast<std::size_t>(std::max(1.0, std::ceil(fraction * n))) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

// Time this thread has spent runnable but not running, in ms (0 if the kernel does not say).
double waitedForProcessor() {
    std::ifstream file("/proc/thread-self/schedstat");
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    file >> running >> waiting;
    return static_cast<double>(waiting) / 1e6;
}

struct Turn {
    long number = 0;
    double lateness = 0; // ms past the second
    double waited = 0;   // ms spent waiting for a processor
    double handler = 0;  // µs in DizerClick
};

int usage() {
    std::fprintf(stderr, "usage: bench_reply_lateness [TURNS]   (TURNS from 1, default 60)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long turns = 60;
    if (argc > 2) {
        return usage();
    }
    if (argc == 2) {
        char* end = nullptr;
        turns = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || turns < 1 || turns > 100000) {
            return usage();
        }
    }
    divanel::bench::offscreenUnlessTold();
    divanel::platform::TApplication Application(argc, argv);
    divanel::startProgram(Application);
    Form1->Show();

    QEventLoop loop;
    QTimer guard; // a reply that never comes ends the run
    guard.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    auto settle = [&](int ms) {
        QTimer::singleShot(ms, &loop, [&] { loop.quit(); });
        loop.exec();
    };
    settle(200); // the window shown and painted before the session starts

    divanel::bench::setText(*Form1->nome, "Ana");
    Form1->Button1Click();
    if (Form1->chat->Items().Count() != 1) { // the greeting
        std::fprintf(stderr, "bench_reply_lateness: the session did not start\n");
        return 1;
    }

    Clock::time_point answered;
    double waitedAtAnswer = 0;
    Form1->falatimer->SetOnTimer([&] {
        answered = Clock::now();
        waitedAtAnswer = waitedForProcessor();
        Form1->falatimerTimer();
        loop.quit();
    });

    std::vector<Turn> session;
    session.reserve(static_cast<std::size_t>(turns));
    for (long turn = 1; turn <= turns; ++turn) {
        divanel::bench::setText(
            *Form1->input,
            divanel::bench::kTurns[static_cast<std::size_t>(turn) % divanel::bench::kTurns.size()]);
        const std::size_t before = Form1->chat->Items().Count();
        const double waitedAtStart = waitedForProcessor();
        const Clock::time_point said = Clock::now();
        Form1->DizerClick();
        const Clock::time_point returned = Clock::now();
        guard.start(5000);
        loop.exec();
        guard.stop();
        if (timedOut || Form1->chat->Items().Count() != before + 2) {
            std::fprintf(stderr, "bench_reply_lateness: no reply at turn %ld\n", turn);
            return 1;
        }
        session.push_back({turn, milliseconds(answered - said) - 1000.0,
                           waitedAtAnswer - waitedAtStart, milliseconds(returned - said) * 1000.0});
    }

    std::vector<double> lateness;
    std::vector<double> handler;
    for (const Turn& t : session) {
        lateness.push_back(t.lateness);
        handler.push_back(t.handler);
    }
    std::sort(lateness.begin(), lateness.end());
    std::sort(handler.begin(), handler.end());
    std::printf("turns=%ld lateness_ms: min=%.3f median=%.3f p99=%.3f max=%.3f\n", turns,
                lateness.front(), rank(lateness, 0.5), rank(lateness, 0.99), lateness.back());
    std::printf("DizerClick_us (the most a start can be early): median=%.1f max=%.1f\n",
                rank(handler, 0.5), handler.back());

    std::sort(session.begin(), session.end(),
              [](const Turn& a, const Turn& b) { return a.lateness > b.lateness; });
    std::printf("latest turns:");
    for (std::size_t i = 0; i < std::min<std::size_t>(3, session.size()); ++i) {
        std::printf(" #%ld %.3f ms (%.3f ms waiting for a processor)", session[i].number,
                    session[i].lateness, session[i].waited);
    }
    std::printf("\n");
    return 0;
}
