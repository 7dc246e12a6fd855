/*
 * Runs divanel-cli as a child process with prepared standard input and checks what it prints, how
 * it exits and what it saves. Standard output is the transcript: the greeting, then one user line
 * and one reply per line read. Prompts and errors go to standard error. Exit statuses are 0, 1 for
 * a failure, 2 for a usage error and 128 + signal. Replies are checked against engine::compose
 * driven by a core::Pcg32 of the same seed, and --save files against the shown lines re-encoded
 * through core::appendFileLine. Other tests cover signals, a closed output, unreadable input and
 * very long sessions.
 */
#include "conversation/lines.hpp"
#include "core/random.hpp"
#include "core/storable_line.hpp"
#include "divanel/version.hpp"
#include "engine/catalogue.hpp"
#include "engine/reply.hpp"
#include "support/process.hpp"
#include "support/replies.hpp"
#include "support/save_errors.hpp"
#include "support/temp_dir.hpp"
#include "support/transcript.hpp"
#include "support/version_notice.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <locale.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace divanel {
namespace {

using namespace std::string_literals;
using tests::isEntryOf;
using tests::kGreeting;
using tests::kOneLinePerRule;
using tests::ProcessResult;
using tests::readFile;
using tests::TempDir;
using tests::writeFile;

// Uses the short runProcess form: a fixed input and no signal or other options.
ProcessResult cli(const std::vector<std::string>& args, const std::string& input = "") {
    return tests::runProcess(DIVANEL_CLI, args, input);
}

// Splits text into lines and requires every one, the last included, to end with '\n'. A trailing
// fragment without one is a test failure and is dropped, so "a\nb" gives just "a".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "output must end each line";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(Cli, PipedConversationIsTheTranscript) {
    std::string input;
    for (const std::string_view line : kOneLinePerRule) {
        input.append(line).append("\n");
    }
    const ProcessResult run = cli({"--seed", "7", "--pause", "0", "--name", "Ana"}, input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> out = linesOf(run.out);
    // One greeting plus a user line and a reply for each input line.
    ASSERT_EQ(out.size(), 1 + 2 * kOneLinePerRule.size());
    EXPECT_EQ(out[0], kGreeting);

    // The same seed drives the same generator through the same draws.
    core::Pcg32 random(7);
    // Replays each reply in the same order on the local generator, so draw i here matches the
    // child's draw for line i.
    for (std::size_t i = 0; i < kOneLinePerRule.size(); ++i) {
        const std::string said(kOneLinePerRule[i]);
        EXPECT_EQ(out[1 + 2 * i], "Ana> " + said);
        const std::string& answer = out[2 + 2 * i];
        ASSERT_TRUE(answer.starts_with("Terapeuta> ")) << answer;
        // 11 is the length of "Terapeuta> ".
        const std::string reply = answer.substr(11);
        // Line i of kOneLinePerRule must be answered by an entry of rule i.
        EXPECT_TRUE(isEntryOf(static_cast<int>(i), reply, "Ana")) << "rule " << i << ": " << reply;
        EXPECT_EQ(reply, engine::compose(said, "Ana", random).text);
    }
}

TEST(Cli, SeedReplaysOnEveryBuild) {
    const ProcessResult run = cli({"--seed=7", "--pause=0", "--name=Ana"}, "oi\nTenho medo\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Terapeuta> Olá Ana! É um prazer imenso falar com você. Me diga, como eu "
                       "posso te ajudar?\n"
                       "Ana> oi\n"
                       "Terapeuta> E o que isso quer dizer?\n"
                       "Ana> Tenho medo\n"
                       "Terapeuta> Você tem medo de que, realmente?\n");
    // The same seed gives identical output on another run; seed 8 must give different output.
    EXPECT_EQ(cli({"--seed=7", "--pause=0", "--name=Ana"}, "oi\nTenho medo\n").out, run.out);
    EXPECT_NE(cli({"--seed=8", "--pause=0", "--name=Ana"}, "oi\nTenho medo\n").out, run.out);
}

TEST(Cli, AsksForTheNameOnStandardError) {
    // The two empty lines are each refused with a warning and the prompt repeats. The line of
    // three blanks is taken as the name, and "oi" is the one turn.
    const ProcessResult run = cli({"--pause", "0", "--seed", "1"}, "\n\n   \noi\n");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Qual é seu nome?\nEscreva seu nome!\nQual é seu nome?\nEscreva seu "
                       "nome!\nQual é seu nome?\n");
    const std::vector<std::string> out = linesOf(run.out);
    ASSERT_EQ(out.size(), 3U);
    EXPECT_TRUE(out[0].starts_with("Terapeuta> Olá    ! É um prazer")) << out[0];
    EXPECT_EQ(out[1], "   > oi"); // a name of blanks is a name
}

TEST(Cli, InputEndingBeforeANameEndsQuietly) {
    // Both an empty input and a lone newline end before any name: exit 0 and nothing on standard
    // output.
    for (const std::string& input : {""s, "\n"s}) {
        const ProcessResult run = cli({}, input);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
    }
}

TEST(Cli, LineEndsAndBlanks) {
    const ProcessResult run =
        cli({"--seed", "3", "--pause", "0", "--name", "Ana"}, "a\r\n\n  b  \nc");
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> out = linesOf(run.out);
    // A greeting plus four turns: "a" with its CR LF, the empty line, "  b  " kept with its
    // blanks, and "c".
    ASSERT_EQ(out.size(), 9U);
    EXPECT_EQ(out[1], "Ana> a");
    EXPECT_EQ(out[3], "Ana> "); // an empty line is a turn
    EXPECT_EQ(out[5], "Ana>   b  ");
    EXPECT_EQ(out[7], "Ana> c"); // so is a last line without its line end
    for (std::size_t i = 2; i < out.size(); i += 2) {
        // Each reply is checked from index 2 in steps of two, after cutting the 11-character
        // "Terapeuta> " prefix.
        EXPECT_TRUE(isEntryOf(0, out[i].substr(11), "Ana")) << out[i];
    }
}

TEST(Cli, BadInputIsAnswered) {
    const std::string input =
        "a\0b\n"s + "Eu 😀\n" + "ol\xE1 \xFF\n" + "x\rvc\n" + std::string(1 << 20, 'z') + "\n";
    const ProcessResult run = cli({"--seed", "5", "--pause", "0", "--name", "Ana"}, input);
    ASSERT_EQ(run.status, 0);
    const std::vector<std::string> out = linesOf(run.out);
    ASSERT_EQ(out.size(), 11U);
    EXPECT_EQ(out[1], "Ana> a\0b"s);
    // The emoji becomes a single '?'.
    EXPECT_EQ(out[3], "Ana> Eu ?");
    EXPECT_TRUE(isEntryOf(32, out[4].substr(11), "Ana")) << out[4];
    EXPECT_EQ(out[5], "Ana> ol? ?");
    EXPECT_EQ(out[7], "Ana> x"); // the line stops at its first line break
    EXPECT_TRUE(isEntryOf(0, out[8].substr(11), "Ana"));
    // "Ana> " (5 bytes) plus the 1,048,576 'z' bytes, kept whole.
    EXPECT_EQ(out[9].size(), 5U + (1U << 20));
}

TEST(Cli, NameFromTheCommandLineIsHeldToo) {
    const ProcessResult run = cli({"--pause", "0", "--name", "Zé 😀"}, "");
    ASSERT_EQ(run.status, 0);
    // The emoji in a name given with --name is replaced by '?' too.
    EXPECT_TRUE(run.out.starts_with("Terapeuta> Olá Zé ?! É um prazer")) << run.out;
}

TEST(Cli, UsageErrors) {
    // Empty or missing values, signs, non-digits, a fraction, a pause past one day, an unknown
    // option, a stray argument and a value for --help.
    const std::vector<std::vector<std::string>> bad{
        {"--name", ""}, {"--name"},       {"--seed", "-1"},   {"--seed", "abc"},
        {"--seed", ""}, {"--pause", "x"}, {"--pause", "1.5"}, {"--pause", "99999999999"},
        {"--bogus"},    {"extra"},        {"--help=yes"}};
    for (const auto& args : bad) {
        const ProcessResult run = cli(args, "oi\n");
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        // Exactly one line on standard error, with no output and exit status 2.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.starts_with("divanel-cli: ")) << run.err;
    }
}

// The transcript file holds what standard output showed, in Windows-1252 with CR LF.
std::string asFile(const std::string& shown) {
    std::string bytes;
    for (const std::string& line : linesOf(shown)) {
        core::appendFileLine(bytes, line);
    }
    return bytes;
}

TEST(CliSave, WritesTheTranscriptWhenTheInputEnds) {
    TempDir dir;
    const std::string path = dir / "Zé.txt";
    // 4000 bytes already in the file; the saved transcript must replace them, not overwrite only
    // the start.
    writeFile(path, std::string(4000, 'x')); // replaced whole
    const ProcessResult run = cli({"--name", "Zé", "--seed", "2", "--pause", "0", "--save", path},
                                  "custa 5 €\n“aspas” 😀\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes, asFile(run.out));
    // In Windows-1252, 'é' is 0xE9 and '€' is 0x80, with CR LF line ends.
    EXPECT_NE(bytes.find("Z\xE9> custa 5 \x80\r\nTerapeuta> "), std::string::npos);
    // The curly quotes are 0x93 and 0x94, and the emoji, which Windows-1252 lacks, is '?'.
    EXPECT_NE(bytes.find("Z\xE9> \x93"
                         "aspas\x94 ?\r\n"),
              std::string::npos);
    // A greeting and two turns make five lines.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
}

TEST(CliSave, APathThatCannotBeSavedIsRefusedBeforeTheSession) {
    TempDir dir;
    std::filesystem::create_directory(dir / "pasta");
    // A missing folder, a folder in place of the file, and a file taken for a folder.
    writeFile(dir / "arquivo", "x");
    // Each path fails to open with its errno: ENOENT, EISDIR and ENOTDIR.
    const std::pair<std::string, int> cases[] = {{dir / "falta/Ana.txt", ENOENT},
                                                 {dir / "pasta", EISDIR},
                                                 {dir / "arquivo/Ana.txt", ENOTDIR}};
    for (const auto& [path, error] : cases) {
        const ProcessResult run = cli({"--name", "Ana", "--pause", "0", "--save", path}, "oi\n");
        // The failure comes before the greeting: exit 1, one error and no output.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, tests::cliSaid(tests::cliCannotCreate(path, error)));
        EXPECT_EQ(run.out, "");
    }
    // Nothing was written into the folder that was given as the file.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "pasta"));
}

// The reason is the C library's text in the user's language: glibc's Portuguese under a
// Portuguese locale.
TEST(CliSave, TheReasonIsInTheUsersLanguage) {
    const locale_t portuguese = newlocale(LC_ALL_MASK, "pt_BR.UTF-8", nullptr);
    // Skipped when the locale is missing or glibc has no Portuguese messages for it.
    if (portuguese == nullptr) {
        GTEST_SKIP() << "needs the pt_BR.UTF-8 locale (Debian package locales-all)";
    }
    const std::string translated = strerror_l(ENOENT, portuguese);
    freelocale(portuguese);
    if (translated != "Arquivo ou diretório inexistente") {
        GTEST_SKIP() << "glibc's Portuguese messages are missing (Debian package locales): \""
                     << translated << "\"";
    }
    TempDir dir;
    const std::string path = dir / "falta/Ana.txt";
    // Under both Portuguese locales the reason must be the Portuguese text in UTF-8.
    for (const char* locale : {"LC_ALL=pt_BR.UTF-8", "LC_ALL=pt_BR.ISO-8859-1"}) {
        // Under a locale of another character set the reason is UTF-8 all the same, as the
        // program's own words are.
        tests::RunningProcess running =
            tests::startProcess(DIVANEL_CLI, {"--name", "Ana", "--save", path}, "oi\n", {locale});
        const ProcessResult run = tests::waitProcess(running);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "divanel-cli: não foi possível criar o arquivo " + path +
                               ": Arquivo ou diretório inexistente\n")
            << locale;
    }
    // Under the C locale the program's own words stay Portuguese while the C library's reason is
    // English.
    tests::RunningProcess running =
        tests::startProcess(DIVANEL_CLI, {"--name", "Ana", "--save", path}, "oi\n", {"LC_ALL=C"});
    EXPECT_EQ(tests::waitProcess(running).err, "divanel-cli: não foi possível criar o arquivo " +
                                                   path + ": No such file or directory\n");
}

// A folder the user may not write to; root may write anywhere, and is held to the user's
// permissions as another user in save_file_test (Unprivileged).
TEST(CliSave, AFolderTheUserMayNotWriteGivesPermissionDenied) {
    // Root can write into a 0555 folder, so the refusal cannot be shown as root.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder (save_file_test's Unprivileged cases cover "
                        "this as another user)";
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "fechada");
    // Read and execute only: a file cannot be created inside it.
    std::filesystem::permissions(dir / "fechada", std::filesystem::perms(0555));
    const std::string path = dir / "fechada/Ana.txt";
    const ProcessResult run = cli({"--name", "Ana", "--pause", "0", "--save", path}, "oi\n");
    std::filesystem::permissions(dir / "fechada", std::filesystem::perms(0755));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, tests::cliSaid(tests::cliCannotCreate(path, EACCES)));
}

TEST(CliSave, ASignalDuringThePauseDropsTheReplyAndSaves) {
    TempDir dir;
    const std::string path = dir / "Ana.txt";
    for (int signal : {SIGTERM, SIGINT}) {
        tests::ProcessOptions options;
        options.signal = signal;
        options.delayMs = 100;
        // The signal is sent 100 ms after the user's line appears, well inside the 20 s pause
        // before the reply.
        options.signalAfterOutput = "Ana> oi\n"; // in the pause, which lasts 20 s
        const ProcessResult run =
            tests::runProcess(DIVANEL_CLI, {"--name", "Ana", "--pause", "20000", "--save", path},
                              "oi\ntchau\n", options);
        // The child ends by the signal, not with status 0, and prints nothing on standard error.
        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(run.err, "");
        const std::vector<std::string> shown = linesOf(run.out);
        ASSERT_EQ(shown.size(), 2U); // the greeting and the user line; the reply never came
        EXPECT_EQ(shown[1], "Ana> oi");
        // The file holds exactly the two lines shown, so the dropped reply was not saved.
        EXPECT_EQ(readFile(path), asFile(run.out));
    }
}

TEST(CliFaults, AClosedStandardOutputEndsTheSessionQuietly) {
    std::string input;
    // 20,000 turns keep the child writing after its standard output is closed.
    for (int i = 0; i < 20000; ++i) {
        input += "oi\n";
    }
    tests::ProcessOptions options;
    options.closedStdout = true;
    const ProcessResult run =
        tests::runProcess(DIVANEL_CLI, {"--name", "Ana", "--pause", "0"}, input, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}

TEST(CliFaults, StandardInputThatCannotBeReadIsReported) {
    TempDir dir;
    writeFile(dir / "w", "oi\n");
    // A directory opened read-only and a file opened write-only: the child's reads on standard
    // input fail.
    const std::pair<std::string, int> inputs[] = {{dir.path().string(), O_RDONLY},
                                                  {dir / "w", O_WRONLY}};
    for (const auto& [path, flags] : inputs) {
        tests::ProcessOptions options;
        options.stdinPath = path;
        options.stdinFlags = flags;
        const ProcessResult run = tests::runProcess(
            DIVANEL_CLI, {"--name", "Ana", "--pause", "0", "--save", dir / "t"}, "", options);
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_TRUE(run.err.starts_with("divanel-cli: não foi possível ler a entrada: "))
            << run.err;
        // The read error is one line, and the status is 1.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
        // What was said before the failure is still the transcript, and it was saved.
        EXPECT_EQ(linesOf(run.out).size(), 1U);
        EXPECT_EQ(readFile(dir / "t"), asFile(run.out));
    }
}

TEST(CliFaults, AMillionLineSession) {
    std::string input;
    const char* said[] = {"oi", "Tenho medo do meu pai.", "", "você?", "tchau"};
    constexpr int kLines = 1'000'000;
    for (int i = 0; i < kLines; ++i) {
        input += said[i % 5];
        input += '\n';
    }
    const ProcessResult run = cli({"--name", "Ana", "--pause", "0", "--seed", "9"}, input);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(static_cast<int>(std::count(run.out.begin(), run.out.end(), '\n')), 1 + 2 * kLines);
    // The last 4096 bytes are enough for the final turn; the first line of that window may be cut,
    // which linesOf tolerates since the window ends in '\n'.
    const std::vector<std::string> shown = linesOf(run.out.substr(run.out.size() - 4096));
    // The second-to-last line, which may keep a cut start, must end with the user's last line.
    EXPECT_TRUE(shown.rbegin()[1].ends_with("Ana> tchau"));
    EXPECT_TRUE(shown.back().starts_with("Terapeuta> "));
}

TEST(Cli, HelpAndVersion) {
    const ProcessResult version = cli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The name and version alone on the first line, then the copyright and the licence.
    EXPECT_EQ(version.out, "divanel-cli " + std::string(kVersion) + "\n" + tests::kVersionNotice);
    EXPECT_EQ(version.err, "");
    const ProcessResult help = cli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Uso: divanel-cli")) << help.out;
}

} // namespace
} // namespace divanel
