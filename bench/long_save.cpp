// Saving a long transcript: fills a TStrings with LINES lines of a conversation (the same lines
// on every run) and saves it with SaveToFile, as the window's "Salvar diálogo" does:
//
//   bench_long_save PATH [LINES]         LINES defaults to 1000000
//   bench_long_save --fill-only [LINES]  the same without the save, to tell the two apart
//
// It prints how long filling the list and SaveToFile took, and the file's size. long.sh
// times the whole process against dd writing the same bytes with conv=fsync.

#include "lines.hpp"
#include "platform/text/strings.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int usage() {
    std::fprintf(stderr,
                 "usage: bench_long_save PATH [LINES] | bench_long_save --fill-only [LINES]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        return usage();
    }
    std::size_t lines = 1'000'000;
    if (argc == 3) {
        char* end = nullptr;
        const long long value = std::strtoll(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || value < 1 || value > 100'000'000) {
            return usage();
        }
        lines = static_cast<std::size_t>(value);
    }
    const std::string path = argv[1];
    const bool fillOnly = path == "--fill-only";

    const auto start = Clock::now();
    divanel::bench::Transcript conversation;
    divanel::platform::TStrings transcript;
    for (std::size_t i = 0; i < lines; ++i) {
        transcript.Add(conversation.next());
    }
    const auto filled = Clock::now();
    if (fillOnly) {
        std::printf("bench_long_save: %zu lines; fill %.1f ms, no save\n", transcript.Count(),
                    milliseconds(filled - start));
        return 0;
    }
    try {
        transcript.SaveToFile(path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_long_save: %s\n", error.what());
        return 1;
    }
    const auto saved = Clock::now();

    struct stat info {};
    stat(path.c_str(), &info);
    std::printf("bench_long_save: %zu lines, %lld bytes; fill %.1f ms, SaveToFile %.1f ms\n", lines,
                static_cast<long long>(info.st_size), milliseconds(filled - start),
                milliseconds(saved - filled));
    return 0;
}
