#include "terminal/session.hpp"

#include "conversation/lines.hpp"
#include "conversation/program_random.hpp"
#include "core/random.hpp"
#include "divanel/version.hpp"
#include "engine/reply.hpp"
#include "platform/text/savefile.hpp"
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

class Session : public JobControl {
public:
    Session(const Options& options, Signals& signals)
        : options_(options)
        , signals_(signals)
        , interactive_(isatty(STDIN_FILENO) == 1)
        , echoed_(interactive_ && isatty(STDOUT_FILENO) == 1)
        , input_(STDIN_FILENO, signals)
        , out_(STDOUT_FILENO, interactive_) // someone typing waits for each line
        , prompts_(echoed_ ? STDOUT_FILENO : STDERR_FILENO)
        , modes_(STDIN_FILENO) {
        signals_.setJobControl(this);
    }
    ~Session() override { signals_.setJobControl(nullptr); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int run() {
        if (options_.name) {
            name_ = *options_.name;
        } else if (!askName()) {
            return finish();
        }
        add(lines::greeting(name_));
        while (out_.status() == Output::Status::Ok && Signals::received() == 0) {
            std::string said;
            if (!ask(interactive_ ? name_ + "> " : "", said)) {
                break;
            }
            turn(platform::holdToWindows1252(said));
        }
        return finish();
    }

    void stopping() override { modes_.asFound(); }

    void resumed(bool wasStopped) override {
        modes_.reapply();
        if (wasStopped && !shownPrompt_.empty()) {
            prompts_.show(shownPrompt_); // the shell wrote over the screen meanwhile
        }
    }

private:
    // Shows the prompt and reads the answer; false when the input ends or a signal came first.
    bool ask(const std::string& prompt, std::string& answer) {
        prompts_.show(prompt); // at a terminal the output is written line by line: all is out
        if (interactive_) {
            shownPrompt_ = prompt;
        }
        const auto status = input_.next(answer);
        shownPrompt_.clear();
        if (status == LineReader::Status::Line) {
            if (interactive_ && !input_.lineEnded()) {
                prompts_.show("\n"); // Ctrl-D after some text: what comes next starts a line
            }
            return true;
        }
        if (status == LineReader::Status::Error) {
            readError_ = input_.error();
        }
        if (status == LineReader::Status::HungUp) {
            signals_.hangUp();
        }
        if (interactive_) {
            prompts_.show("\n"); // the shell's next output starts on a line of its own
        }
        return false;
    }

    // Asks until a name is given; false when the input ends first.
    bool askName() {
        for (;;) {
            std::string answer;
            if (!ask(interactive_ ? "Qual é seu nome? " : "Qual é seu nome?\n", answer)) {
                return false;
            }
            name_ = platform::holdToWindows1252(answer);
            if (!name_.empty()) {
                return true;
            }
            prompts_.show("Escreva seu nome!\n");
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
            const Quiet quiet(modes_);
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
        if (out_.status() == Output::Status::HungUp) {
            signals_.hangUp();
        }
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
        if (status == kStatusOk && Signals::received() != 0) {
            status = 128 + Signals::received();
        }
        return status;
    }

    // Echo off for as long as it lives.
    class Quiet {
    public:
        explicit Quiet(TerminalModes& modes)
            : modes_(modes) {
            modes_.setQuiet(true);
        }
        ~Quiet() { modes_.setQuiet(false); }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        TerminalModes& modes_;
    };

    const Options& options_;
    Signals& signals_;
    const bool interactive_; // input typed at a terminal
    const bool echoed_;      // ... which also shows the output, so the typed line is on screen
    LineReader input_;
    Output out_;
    const Prompts prompts_; // on the terminal's screen; standard error when the output is not it
    TerminalModes modes_;
    std::string shownPrompt_; // what the terminal shows while waiting for a line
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
    if (options.savePath && !platform::maySaveAt(*options.savePath)) {
        // Said before the session, so no conversation is lost to a name that cannot be saved.
        printError(platform::EFCreateError(*options.savePath).what());
        return kStatusFailure;
    }
    if (options.seed) {
        core::RandSeed(*options.seed);
    } else {
        core::Randomize();
    }
    Signals signals;
    return Session(options, signals).run();
}

} // namespace divanel::terminal
