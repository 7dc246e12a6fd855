// A long session in the window's transcript: the program's own window, shown on Qt's offscreen
// platform (unless QT_QPA_PLATFORM names another) on its conversation page, gets LINES lines in
// its list "chat", each added and scrolled to as the program's handlers do it
// (Items().Add, then SetTopIndex(Count - 1)), with the events processed every 1000 lines:
//
//   bench_long_list [--lines N] [--paint events|repaint]
//
//   --lines N        lines to add (default 1000000)
//   --paint events   every 1000 lines: QCoreApplication::processEvents() (default)
//   --paint repaint  every 1000 lines: the list's repaint(), then processEvents()
//
// It prints the time per line in buckets of a tenth of the lines (the first and the last must
// be alike), how long scrolling to the newest line and painting the list take at 1000 lines and
// at the end, and how much the process grew (VmRSS, VmHWM from /proc/self/status) against
// the model of 2 bytes per byte of text plus 64 bytes per line.

#include "lines.hpp"
#include "platform/widgets/qt_access.hpp"
#include "window.hpp"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kEventsEvery = 1000;
constexpr std::size_t kBuckets = 10;
constexpr std::size_t kEarlyProbe = 1000;

// This thread's processor time: what the list cost, without the time other programs on the
// machine took the processor away.
double threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// A field of /proc/self/status, in kB.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
        }
    }
    return -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ScrollCost {
    double jumpNs;    // SetTopIndex(Count - 1) from the top of the list
    double repaintUs; // a repaint() of the list at its newest lines
};

// Jumps from the first line to the newest many times, and repaints the list there.
ScrollCost measureScroll(TListBox& chat) {
    constexpr int kJumps = 2000;
    constexpr int kRepaints = 200;
    std::vector<double> jumps;
    jumps.reserve(kJumps);
    for (int i = 0; i < kJumps; ++i) {
        chat.SetTopIndex(0);
        const auto start = Clock::now();
        chat.SetTopIndex(chat.Items().Count() - 1);
        jumps.push_back(nanoseconds(Clock::now() - start));
    }
    QCoreApplication::processEvents();
    std::vector<double> repaints;
    repaints.reserve(kRepaints);
    for (int i = 0; i < kRepaints; ++i) {
        const auto start = Clock::now();
        divanel::platform::widgetOf(chat)->repaint();
        repaints.push_back(nanoseconds(Clock::now() - start) / 1000.0);
    }
    return {median(jumps), median(repaints)};
}

int usage() {
    std::fprintf(stderr, "usage: bench_long_list [--lines N] [--paint events|repaint]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t lines = 1'000'000;
    bool repaint = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--lines" && i + 1 < argc) {
            char* end = nullptr;
            const long long value = std::strtoll(argv[++i], &end, 10);
            if (*end != '\0' || value < static_cast<long long>(kEventsEvery * kBuckets) ||
                value > 100'000'000) {
                return usage();
            }
            lines = static_cast<std::size_t>(value);
        } else if (option == "--paint" && i + 1 < argc) {
            const std::string mode = argv[++i];
            if (mode != "events" && mode != "repaint") {
                return usage();
            }
            repaint = mode == "repaint";
        } else {
            return usage();
        }
    }
    divanel::bench::offscreenUnlessTold();
    divanel::platform::TApplication Application(argc, argv);
    divanel::startProgram(Application);
    Form1->aabook->SetActivePage("terapeuta");
    Form1->Show();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    TListBox& chat = *Form1->chat;
    QWidget* list = divanel::platform::widgetOf(chat);
    if (!list->isVisible() || list->width() != 553 || list->height() != 97) {
        std::fprintf(stderr, "bench_long_list: the list is not shown at 553x97 (%dx%d)\n",
                     list->width(), list->height());
        return 1;
    }

    divanel::bench::Transcript conversation;
    // Touch the pool and the code once, outside the figures.
    for (int i = 0; i < 1000; ++i) {
        volatile std::size_t size = conversation.next().size();
        (void)size;
    }

    const long rssBefore = statusKb("VmRSS");
    const std::size_t bucketLines = lines / kBuckets;
    std::vector<double> addNs(kBuckets, 0.0);      // Add + SetTopIndex
    std::vector<double> eventNs(kBuckets, 0.0);    // processEvents (and repaint)
    std::vector<double> worstChunk(kBuckets, 0.0); // slowest 1000 lines, all included
    std::vector<double> worstLine(kBuckets, 0.0);  // slowest single Add + SetTopIndex
    std::vector<std::size_t> worstLineAt(kBuckets, 0);
    std::vector<std::vector<double>> chunkNs(kBuckets);    // ns a line, each 1000 lines
    std::vector<std::vector<double>> chunkCpuNs(kBuckets); // the same in processor time
    for (std::size_t b = 0; b < kBuckets; ++b) {
        chunkNs[b].reserve(bucketLines / kEventsEvery + 1);
        chunkCpuNs[b].reserve(bucketLines / kEventsEvery + 1);
    }
    std::size_t textBytes = 0;
    ScrollCost early{};

    const double cpuAtStart = threadCpuNs();
    for (std::size_t done = 0; done < lines;) {
        const std::size_t chunk = std::min(kEventsEvery, lines - done);
        const std::size_t bucket = std::min(done / bucketLines, kBuckets - 1);
        const double cpuStart = threadCpuNs();
        const auto start = Clock::now();
        auto lineStart = start;
        for (std::size_t i = 0; i < chunk; ++i) {
            const std::string_view line = conversation.next();
            textBytes += line.size();
            chat.Items().Add(line);
            chat.SetTopIndex(chat.Items().Count() - 1);
            const auto lineEnd = Clock::now();
            const double ns = nanoseconds(lineEnd - lineStart);
            if (ns > worstLine[bucket]) {
                worstLine[bucket] = ns;
                worstLineAt[bucket] = done + i + 1;
            }
            lineStart = lineEnd;
        }
        const auto added = lineStart;
        if (repaint) {
            list->repaint();
        }
        QCoreApplication::processEvents();
        const auto processed = Clock::now();
        chunkCpuNs[bucket].push_back((threadCpuNs() - cpuStart) / static_cast<double>(chunk));
        addNs[bucket] += nanoseconds(added - start);
        eventNs[bucket] += nanoseconds(processed - added);
        worstChunk[bucket] = std::max(worstChunk[bucket], nanoseconds(processed - start));
        chunkNs[bucket].push_back(nanoseconds(processed - start) / static_cast<double>(chunk));
        done += chunk;
        if (done == kEarlyProbe) {
            early = measureScroll(chat);
            chat.SetTopIndex(chat.Items().Count() - 1);
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::processEvents();
    const double cpuAll = threadCpuNs() - cpuAtStart;
    const long rssAfter = statusKb("VmRSS");
    const long hwmAfter = statusKb("VmHWM");
    const ScrollCost late = measureScroll(chat);

    if (chat.Items().Count() != lines ||
        divanel::bench::firstLineInView(chat) + static_cast<std::size_t>(97 / 13) < lines - 1) {
        std::fprintf(stderr, "bench_long_list: the list does not end at its newest line\n");
        return 1;
    }

    std::printf("bench_long_list: %zu lines, %.1f bytes a line on average, paint=%s\n", lines,
                static_cast<double>(textBytes) / static_cast<double>(lines),
                repaint ? "repaint+processEvents" : "processEvents");
    std::printf("\nns a line: the mean over the bucket, and the median of its 1000-line runs in "
                "wall and in processor time; the mean split into Add+SetTopIndex and events%s.\n",
                repaint ? "+repaint" : "");
    std::printf("\n| lines | mean | median | median, CPU | Add+SetTopIndex | events | slowest "
                "1000 lines | slowest line (its number) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (std::size_t b = 0; b < kBuckets; ++b) {
        const auto n =
            static_cast<double>(b + 1 == kBuckets ? lines - b * bucketLines : bucketLines);
        std::printf(
            "| %zu k - %zu k | %.0f | %.0f | %.0f | %.0f | %.0f | %.2f ms | %.2f ms (%zu) |\n",
            b * bucketLines / 1000, (b + 1 == kBuckets ? lines : (b + 1) * bucketLines) / 1000,
            (addNs[b] + eventNs[b]) / n, median(chunkNs[b]), median(chunkCpuNs[b]), addNs[b] / n,
            eventNs[b] / n, worstChunk[b] / 1e6, worstLine[b] / 1e6, worstLineAt[b]);
    }
    const double first = (addNs.front() + eventNs.front()) / static_cast<double>(bucketLines);
    const double last =
        (addNs.back() + eventNs.back()) / static_cast<double>(lines - (kBuckets - 1) * bucketLines);
    double wallAll = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        wallAll += addNs[b] + eventNs[b];
    }
    std::printf("\nall lines: %.0f ns a line, %.0f ns of processor time a line\n",
                wallAll / static_cast<double>(lines), cpuAll / static_cast<double>(lines));
    std::printf("\nlast / first bucket: mean %.2f, median %.2f, median CPU %.2f\n", last / first,
                median(chunkNs.back()) / median(chunkNs.front()),
                median(chunkCpuNs.back()) / median(chunkCpuNs.front()));

    std::printf("\n| at | SetTopIndex(Count-1) from the top, median | repaint() of the list, "
                "median |\n|---|---|---|\n");
    std::printf("| %zu lines | %.0f ns | %.1f us |\n", kEarlyProbe, early.jumpNs, early.repaintUs);
    std::printf("| %zu lines | %.0f ns | %.1f us |\n", lines, late.jumpNs, late.repaintUs);

    const double modelKb =
        (2.0 * static_cast<double>(textBytes) + 64.0 * static_cast<double>(lines)) / 1024.0;
    std::printf("\ntext: %.1f MiB in %zu lines; model 2 x text + 64 B/line: %.1f MiB\n",
                static_cast<double>(textBytes) / 1048576.0, lines, modelKb / 1024.0);
    std::printf("VmRSS growth: %.1f MiB (%.2f of the model)\n",
                static_cast<double>(rssAfter - rssBefore) / 1024.0,
                static_cast<double>(rssAfter - rssBefore) / modelKb);
    std::printf("VmHWM (peak) above the starting VmRSS: %.1f MiB (%.2f of the model)\n",
                static_cast<double>(hwmAfter - rssBefore) / 1024.0,
                static_cast<double>(hwmAfter - rssBefore) / modelKb);
    return 0;
}
