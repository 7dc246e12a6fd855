// The window program's command line: --help and --version answer on standard output without a
// window, or a display; an option neither the program's nor Qt's is refused on standard error.
// The real program is run with no display in its environment (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM), where making a window would end it with Qt's "could not connect to display".

#include "divanel/version.hpp"
#include "support/process.hpp"
#include "support/version_notice.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace divanel {
namespace {

using tests::ProcessResult;

ProcessResult divanel(const std::vector<std::string>& args) {
    std::vector<std::string> command{"-u", "DISPLAY",         "-u",   "WAYLAND_DISPLAY",
                                     "-u", "QT_QPA_PLATFORM", DIVANEL};
    command.insert(command.end(), args.begin(), args.end());
    return tests::runProcess("/usr/bin/env", command, "");
}

struct Answered {
    std::vector<std::string> args;
    bool help; // else the version
};

class Answers : public ::testing::TestWithParam<Answered> {};

TEST_P(Answers, OnStandardOutputWithoutADisplay) {
    const ProcessResult run = divanel(GetParam().args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (GetParam().help) {
        EXPECT_TRUE(run.out.starts_with("Uso: divanel [--help] [--version] [opções do Qt]\n"))
            << run.out;
        EXPECT_NE(run.out.find("\n  -h, --help        mostra esta ajuda\n"), std::string::npos);
        EXPECT_NE(run.out.find("\n  -v, --version     mostra a versão\n"), std::string::npos);
    } else {
        EXPECT_EQ(run.out, "divanel " + std::string(kVersion) + "\n" + tests::kVersionNotice);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Answers,
                         ::testing::Values(Answered{{"--help"}, true}, Answered{{"-h"}, true},
                                           Answered{{"--version"}, false}, Answered{{"-v"}, false},
                                           // Qt's own options are let through, before or after.
                                           Answered{{"-platform", "offscreen", "--help"}, true},
                                           Answered{{"--version", "-style=fusion", "-reverse"},
                                                    false},
                                           // Help first, whatever the order.
                                           Answered{{"--version", "--help"}, true}));

struct Refused {
    std::vector<std::string> args;
    std::string said;
};

class Refusals : public ::testing::TestWithParam<Refused> {};

TEST_P(Refusals, OnStandardErrorWithStatusTwo) {
    const ProcessResult run = divanel(GetParam().args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "divanel: " + GetParam().said + " (veja divanel --help)\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, Refusals,
    ::testing::Values(Refused{{"--nome"}, "opção desconhecida: '--nome'"},
                      Refused{{"-x", "--help"}, "opção desconhecida: '-x'"},
                      Refused{{"--seed=3"}, "opção desconhecida: '--seed=3'"},
                      Refused{{"--help=sim"}, "a opção --help não aceita valor"},
                      Refused{{"-platform"}, "a opção -platform precisa de um valor"},
                      Refused{{"Ana.txt"}, "argumento inesperado: 'Ana.txt'"}));

} // namespace
} // namespace divanel
