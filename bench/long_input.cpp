// What a user says in a long session, for divanel-cli's standard input: LINES lines (UTF-8, LF)
// drawn from the benchmark's Portuguese lines, which hit most of the therapist's keywords:
//
//   bench_long_input LINES > input.txt

#include "core/random.hpp"
#include "lines.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char* end = nullptr;
    const long long lines = argc == 2 ? std::strtoll(argv[1], &end, 10) : 0;
    if (argc != 2 || end == argv[1] || *end != '\0' || lines < 1) {
        std::fprintf(stderr, "usage: bench_long_input LINES\n");
        return 2;
    }
    divanel::core::Pcg32 draw(3);
    std::string out;
    for (long long i = 0; i < lines; ++i) {
        out.append(divanel::bench::kSaid[divanel::bench::pick(draw, divanel::bench::kSaid.size())]);
        out.push_back('\n');
        if (out.size() >= 1 << 16 || i + 1 == lines) {
            if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
                return 1;
            }
            out.clear();
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
