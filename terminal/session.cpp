#include "terminal/session.hpp"

#include "conversation/lines.hpp"
#include "conversation/program_random.hpp"
#include "core/random.hpp"
#include "divanel/version.hpp"
#include "engine/reply.hpp"
#include "platform/text/strings.hpp"
#include "platform/text/text.hpp"
#include "terminal/io.hpp"
#include "terminal/options.hpp"

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace divanel::terminal {

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

void printError(const std::string& message) {
    std::fprintf(stderr, "divanel-cli: %s\n", message.c_str());
}

class Session {
public:
    Session(const Options& options, const StopSignals& signals)
        : options_(options)
        , signals_(signals)
        , interactive_(isatty(STDIN_FILENO) == 1)
        , echoed_(interactive_ && isatty(STDOUT_FILENO) == 1)
        , input_(STDIN_FILENO, signals)
        , out_(STDOUT_FILENO) {}

    int run() {
        if (options_.name) {
            name_ = *options_.name;
        } else if (!askName()) {
            return finish();
        }
        add(lines::greeting(name_));
        while (out_.status() == Output::Status::Ok && StopSignals::received() == 0) {
            if (echoed_) {
                out_.write(name_ + "> ");
                out_.flush();
            }
            std::string said;
            const auto status = input_.next(said);
            if (status != LineReader::Status::Line) {
                if (status == LineReader::Status::Error) {
                    readError_ = input_.error();
                }
                if (echoed_) {
                    out_.write("\n");
                }
                break;
            }
            turn(platform::holdToWindows1252(said));
        }
        return finish();
    }

private:
    // Asks until a name is given; false when the input ends first.
    bool askName() {
        std::FILE* prompts = echoed_ ? stdout : stderr;
        for (;;) {
            std::fputs(echoed_ ? "Qual é seu nome? " : "Qual é seu nome?\n", prompts);
            std::fflush(prompts);
            std::string answer;
            const auto status = input_.next(answer);
            if (status != LineReader::Status::Line) {
                if (status == LineReader::Status::Error) {
                    readError_ = input_.error();
                }
                return false;
            }
            name_ = platform::holdToWindows1252(answer);
            if (!name_.empty()) {
                return true;
            }
            std::fputs("Escreva seu nome!\n", prompts);
        }
    }

    void turn(const std::string& said) {
        const std::string userLine = lines::user(name_, said);
        if (echoed_) {
            record(userLine); // the terminal already shows it, after the prompt
        } else {
            add(userLine);
        }
        const engine::Reply reply = engine::compose(said, name_, random_);
        if (options_.pauseMs > 0) {
            out_.flush();
            const QuietTerminal quiet(STDIN_FILENO);
            if (!pause(options_.pauseMs, signals_)) {
                return; // stopped while thinking: the reply is dropped, the user line stays
            }
            if (interactive_) {
                input_.discardPending(); // typed during the pause: lost, as in the window
            }
        }
        add(lines::therapist(reply.text));
    }

    void add(const std::string& line) {
        record(line);
        out_.line(line);
    }

    void record(const std::string& line) {
        if (options_.savePath) {
            transcript_.Add(line);
        }
    }

    // The transcript file, written when the session ends however it ends; false on failure.
    bool saveTranscript() {
        if (!options_.savePath) {
            return true;
        }
        try {
            transcript_.SaveToFile(*options_.savePath);
            return true;
        } catch (const std::exception& error) {
            printError(error.what());
            return false;
        }
    }

    int finish() {
        out_.flush();
        int status = kStatusOk;
        if (!readError_.empty()) {
            printError("não foi possível ler a entrada: " + readError_);
            status = kStatusFailure;
        }
        if (out_.status() == Output::Status::Error) {
            printError("não foi possível escrever a saída: " + out_.error());
            status = kStatusFailure;
        }
        if (!saveTranscript()) {
            status = kStatusFailure;
        }
        if (status == kStatusOk && StopSignals::received() != 0) {
            status = 128 + StopSignals::received();
        }
        return status;
    }

    const Options& options_;
    const StopSignals& signals_;
    const bool interactive_; // input typed at a terminal
    const bool echoed_;      // ... which also shows the output, so the typed line is on screen
    LineReader input_;
    Output out_;
    ProgramRandom random_;
    std::string name_;
    platform::TStrings transcript_;
    std::string readError_;
};

} // namespace

int run(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseOptions(args);
    if (!parsed.options) {
        printError(parsed.error + " (veja divanel-cli --help)");
        return kStatusUsage;
    }
    const Options& options = *parsed.options;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kStatusOk;
    }
    if (options.version) {
        std::printf("divanel-cli %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
        return kStatusOk;
    }
    if (options.seed) {
        core::RandSeed(*options.seed);
    } else {
        core::Randomize();
    }
    const StopSignals signals;
    return Session(options, signals).run();
}

} // namespace divanel::terminal
