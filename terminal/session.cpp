#include "terminal/session.hpp"

#include "app/form.hpp"
#include "conversation/conversation.hpp"
#include "divanel/version.hpp"
#include "platform/text/savefile.hpp"
#include "platform/text/strings.hpp"
#include "platform/text/text.hpp"
#include "terminal/editor.hpp"
#include "terminal/io.hpp"
#include "terminal/options.hpp"
#include "terminal/shown.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <new>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace divanel::terminal {

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

// What went wrong with the save of path, in the program's words, with the system's reason where
// it gave one (the C library's text, in the user's language where it has it).
std::string saveError(const std::exception& error, const std::string& path) {
    const auto because = [](int code) {
        const std::string reason = platform::SystemReason(code);
        return reason.empty() ? std::string() : ": " + reason;
    };
    if (const auto* partly = dynamic_cast<const platform::EPartlyWritten*>(&error)) {
        return "não foi possível gravar o arquivo " + path + because(partly->error()) +
               "; ele ficou em parte mudado, e seus bytes antigos estão guardados em " +
               partly->copyPath();
    }
    if (const auto* noRoom = dynamic_cast<const platform::ENoRoomForOldBytes*>(&error)) {
        return "não há espaço para guardar uma cópia dos bytes antigos de " + path +
               ", que não foi mudado" + because(noRoom->error());
    }
    if (const auto* write = dynamic_cast<const platform::EWriteError*>(&error)) {
        return "não foi possível gravar o arquivo " + path + because(write->error());
    }
    if (const auto* create = dynamic_cast<const platform::EFCreateError*>(&error)) {
        return "não foi possível criar o arquivo " + path + because(create->error());
    }
    if (dynamic_cast<const platform::ESaveAbandoned*>(&error) != nullptr) {
        return "gravação em " + path + " abandonada";
    }
    return "não foi possível gravar o arquivo " + path + ": " + error.what();
}

void printError(const std::string& message) {
    const std::string text = "divanel-cli: " + message;
    std::fprintf(stderr, "%s\n", isatty(STDERR_FILENO) == 1 ? shown(text).c_str() : text.c_str());
}

// The terminal the line editor draws on: where the prompts go when that is the terminal, else
// the terminal typed on (divanel-cli 2>log | tee out). -1 when there is none to write to.
int editorTerminal(int prompts, bool& ownDescriptor) {
    ownDescriptor = false;
    if (isatty(prompts) == 1) {
        return prompts;
    }
    const int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
        return STDIN_FILENO;
    }
    const char* name = ttyname(STDIN_FILENO);
    const int fd = name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC) : -1;
    ownDescriptor = fd >= 0;
    return fd;
}

// The caret form of the terminal's key for a signal (^C for Ctrl-C), as the terminal itself
// echoes it outside the editor; empty when the key is disabled.
std::string keyOf(const termios* modes, int index) {
    if (modes == nullptr || modes->c_cc[index] == _POSIX_VDISABLE) {
        return {};
    }
    return shown(std::string(1, static_cast<char>(modes->c_cc[index])));
}

class Session {
public:
    Session(const Options& options, Signals& signals)
        : options_(options)
        , signals_(signals)
        , interactive_(isatty(STDIN_FILENO) == 1)
        , echoed_(interactive_ && isatty(STDOUT_FILENO) == 1)
        , input_(STDIN_FILENO, signals)
        , standardOutput_(STDOUT_FILENO, signals)
        , standardError_(STDERR_FILENO, signals)
        , out_(standardOutput_, interactive_) // someone typing waits for each line
        , prompts_(echoed_ ? standardOutput_ : standardError_)
        , modes_(STDIN_FILENO) {
        if (interactive_) {
            bool own = false;
            const int terminal = editorTerminal(echoed_ ? STDOUT_FILENO : STDERR_FILENO, own);
            if (terminal >= 0) {
                editor_ = LineEditor::open(STDIN_FILENO, terminal, signals_, modes_);
                editorPrompts_ = editor_ != nullptr && prompts_.terminal();
            }
            if (own) {
                close(terminal);
            }
        }
        signals_.setJobControl({[this] { stopping(); },
                                [this](bool wasStopped) { resumed(wasStopped); },
                                [this] { resized(); }});
        conversation_.seed(options_.seed);
    }
    ~Session() { signals_.setJobControl({}); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int run() {
        try {
            // A name from the command line is never empty; one typed is asked for until it
            // is not.
            std::optional<std::string> greeting;
            if (options_.name) {
                conversation::Start start = conversation_.start(*options_.name);
                if (start.started) {
                    greeting = std::move(start.text);
                }
            } else {
                greeting = askName();
            }
            if (!greeting) {
                return finish();
            }
            add(*greeting);
            const std::string prompt = interactive_ ? conversation_.name() + "> " : "";
            while (out_.status() == Output::Status::Ok && endingSignal() == 0) {
                std::string_view said;
                if (!ask(prompt, said)) {
                    break;
                }
                turn(said);
            }
        } catch (const std::bad_alloc&) {
            input_.drop(); // what is left of the line gives its memory to the save
            outOfMemory_ = true;
        }
        return finish();
    }

private:
    void stopping() {
        if (editor_ != nullptr) {
            if (editor_->editing() && stopFromKey()) {
                editor_->show(keyOf(modes_.found(), VSUSP)); // as the terminal echoes Ctrl-Z
            }
            editor_->suspend();
        }
        modes_.asFound();
    }

    void resumed(bool wasStopped) {
        modes_.reapply();
        const bool editing = editor_ != nullptr && editor_->editing();
        if (editor_ != nullptr) {
            editor_->resume(wasStopped);
        }
        if (wasStopped && !shownPrompt_.empty() && (!editing || !editorPrompts_)) {
            prompts_.show(shownPrompt_); // the shell wrote over the screen meanwhile
        }
    }

    void resized() {
        if (editor_ != nullptr && editor_->editing()) {
            editor_->resized();
        }
    }

    // Shows the prompt and reads the answer; false when the input ends or a signal came first.
    bool ask(const std::string& prompt, std::string_view& answer) {
        // The name in the prompt is the user's text: on a terminal it is shown, not obeyed.
        const std::string shownPrompt = prompts_.terminal() ? shown(prompt) : prompt;
        if (editor_ != nullptr) {
            editor_->begin(editorPrompts_ ? shownPrompt : "");
        }
        if (!editorPrompts_) {
            prompts_.show(shownPrompt); // at a terminal the output is written line by line
        }
        if (interactive_) {
            shownPrompt_ = shownPrompt;
        }
        const ReadStatus status = editor_ != nullptr ? editor_->read(answer) : input_.next(answer);
        const bool lineEnded = editor_ != nullptr ? editor_->lineEnded() : input_.lineEnded();
        shownPrompt_.clear();
        if (status == ReadStatus::Line) {
            if (interactive_ && !lineEnded) {
                endLine(""); // Ctrl-D after some text: what comes next starts a line
            }
            return true;
        }
        if (status == ReadStatus::Error) {
            readError_ = editor_ != nullptr ? editor_->error() : input_.error();
        }
        if (status == ReadStatus::HungUp) {
            signals_.hangUp();
        }
        if (interactive_) {
            // The shell's next output starts on a line of its own; a key that ended the session
            // is shown as the terminal shows it.
            std::string key;
            if (editor_ != nullptr && status == ReadStatus::Stopped && endingSignalFromKey()) {
                if (endingSignal() == SIGINT) {
                    key = keyOf(modes_.found(), VINTR);
                } else if (endingSignal() == SIGQUIT) {
                    key = keyOf(modes_.found(), VQUIT);
                }
            }
            endLine(key);
        }
        return false;
    }

    // Ends the line the prompt is on, after key; where the editor draws apart from the prompts
    // (they go to a pipe), its terminal's line is ended too.
    void endLine(const std::string& key) {
        if (editor_ != nullptr && !editorPrompts_) {
            editor_->show(key + "\n");
            prompts_.show("\n");
        } else {
            prompts_.show(key + "\n");
        }
    }

    // Asks until a name is given, and returns its greeting; nothing when the input ends first.
    std::optional<std::string> askName() {
        for (;;) {
            std::string_view answer;
            // The window's question, Label2.
            const std::string question(form::Label2.caption);
            if (!ask(interactive_ ? question + " " : question + "\n", answer)) {
                return std::nullopt;
            }
            std::string name = platform::storableLine(answer);
            input_.release();
            conversation::Start start = conversation_.start(std::move(name));
            if (start.started) {
                return std::move(start.text);
            }
            prompts_.show(start.text + "\n");
        }
    }

    // One line said (the reader gives the raw line's memory back once it is storable), then
    // answered after the pause.
    void turn(std::string_view raw) {
        const bool heard = conversation_.hear(raw, platform::nfcComposer(), said_);
        input_.release();
        if (!heard) {
            return; // a reply still held: only a session that is ending has one here
        }
        conversation_.answer(said_.said());
        if (echoed_) {
            record(said_.userLine); // the terminal already shows it, after the prompt
        } else {
            add(said_.userLine);
        }
        if (endingSignal() != 0) {
            return; // ended while the user line waited for its reader: the reply is dropped
        }
        if (options_.pauseMs == 0) {
            deliver();
            return;
        }
        out_.flush();
        if (editor_ != nullptr) {
            editor_->leave();
        }
        const Quiet quiet(modes_);
        if (!pause(options_.pauseMs, signals_)) {
            return; // stopped while thinking: the reply is dropped, the user line stays
        }
        if (interactive_ && conversation_.dropsTypedDuringPause()) {
            input_.discardPending();
            if (editor_ != nullptr) {
                editor_->discardPending();
            }
        }
        deliver(); // still quiet: what is typed now is kept
    }

    void deliver() {
        if (conversation_.deliver(reply_)) {
            recordReply(reply_.line);
            out_.line(reply_.line);
        }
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

    // The therapist's lines are few (the catalogue's, with one name), so the transcript keeps
    // the text of each once, however often it is said.
    void recordReply(const std::string& line) {
        if (!options_.savePath) {
            return;
        }
        if (const auto said = replies_.find(line); said != replies_.end()) {
            transcript_.AddRepeat(said->second);
            return;
        }
        transcript_.Add(line);
        const std::size_t at = transcript_.Count() - 1;
        replies_.emplace(transcript_[at], at); // the transcript's text, which never moves
    }

    // The transcript file, written when the session ends however it ends; false on failure. A
    // save onto a FIFO or a device whose reader stalls waits in the program's one wait, and is
    // given up when a signal ends the session (the old file untouched): that is no failure.
    bool saveTranscript() {
        if (!options_.savePath) {
            return true;
        }
        try {
            transcript_.SaveToFile(*options_.savePath, [this](int fd) {
                return endingSignal() == 0 &&
                       signals_.wait(fd, POLLOUT, nullptr) == Signals::Woken::Ready;
            });
            return true;
        } catch (const platform::ESaveAbandoned& error) {
            report(saveError(error, *options_.savePath));
            return endingSignal() != 0;
        } catch (const std::bad_alloc&) {
            report("memória insuficiente para gravar " + *options_.savePath);
            return false;
        } catch (const std::exception& error) {
            report(saveError(error, *options_.savePath));
            return false;
        }
    }

    // An error on standard error, which is waited for as the output is.
    void report(const std::string& message) {
        const std::string text = "divanel-cli: " + message;
        (void)standardError_.write((standardError_.terminal() ? shown(text) : text) + "\n");
    }

    int finish() {
        out_.flush();
        if (out_.status() == Output::Status::HungUp) {
            signals_.hangUp();
        }
        int status = kStatusOk;
        if (!readError_.empty()) {
            report("não foi possível ler a entrada: " + readError_);
            status = kStatusFailure;
        }
        if (out_.status() == Output::Status::Error) {
            report("não foi possível escrever a saída: " + out_.error());
            status = kStatusFailure;
        }
        if (outOfMemory_) {
            report("linha longa demais para a memória");
            status = kStatusFailure;
        }
        if (!saveTranscript()) {
            status = kStatusFailure;
        }
        if (status == kStatusOk && endingSignal() != 0) {
            status = 128 + endingSignal();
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
    LineReader input_;       // input from anything but a terminal the editor can draw on
    WriteEnd standardOutput_;
    WriteEnd standardError_;
    Output out_;
    const Prompts prompts_; // on the terminal's screen; standard error when the output is not it
    TerminalModes modes_;
    std::unique_ptr<LineEditor> editor_; // at a terminal
    bool editorPrompts_ = false;         // the editor draws the prompt itself
    std::string shownPrompt_;            // what the terminal shows while waiting for a line
    conversation::Conversation conversation_;
    conversation::Turn said_;      // the last line heard, its memory used again for the next
    conversation::Delivery reply_; // the last reply delivered, likewise
    platform::TStrings transcript_;
    std::unordered_map<std::string_view, std::size_t> replies_; // where in it each reply first is
    std::string readError_;
    bool outOfMemory_ = false;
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
        std::printf("divanel-cli %.*s\n%.*s", static_cast<int>(kVersion.size()), kVersion.data(),
                    static_cast<int>(kVersionNotice.size()), kVersionNotice.data());
        return kStatusOk;
    }
    if (options.savePath) {
        // Said before the session, so no conversation is lost to a name that cannot be saved.
        if (const int refused = platform::whyNotSaveAt(*options.savePath); refused != 0) {
            printError(
                saveError(platform::EFCreateError(*options.savePath, refused), *options.savePath));
            return kStatusFailure;
        }
    }
    Signals signals;
    return Session(options, signals).run();
}

} // namespace divanel::terminal
