/*
 * Answers the program's own command-line options before any window exists, and otherwise starts
 * the application and its main window. Errors go to standard error with a pointer to the help and
 * end with status 2; help and version print to standard output and end with 0.
 */
#include "app/startup.hpp"

#include "app/Unit1.hpp"
#include "divanel/version.hpp"
#include "platform/widgets/commandline.hpp"

#include <cstdio>
#include <string>

namespace divanel {

namespace {

// Success, and the status for a wrong command line.
constexpr int kStatusOk = 0;
constexpr int kStatusUsage = 2;

void printError(const std::string& message) {
    std::fprintf(stderr, "divanel: %s (veja divanel --help)\n", message.c_str());
}

} // namespace

const char* const kUsage =
    "Uso: divanel [--help] [--version] [opções do Qt]\n"
    "\n"
    "Uma sessão com a terapeuta Divanel numa janela: diga seu nome, depois fale uma linha\n"
    "por vez; cada linha recebe uma resposta um segundo depois. O menu do diálogo (botão\n"
    "direito, tecla de menu ou Shift+F10) grava a conversa num arquivo de texto.\n"
    "\n"
    "  -h, --help        mostra esta ajuda\n"
    "  -v, --version     mostra a versão\n"
    "\n"
    "Aceita também as opções comuns a todo programa Qt, como -platform NOME (o sistema de\n"
    "janelas: xcb, wayland...), -style NOME e -reverse.\n";

// Checks run in a fixed order and only the first problem found is reported; help is looked for
// before version, so "-v -h" prints the usage. Nothing returned means the window should open.
std::optional<int> answerCommandLine(int argc, const char* const* argv) {
    const platform::TCommandLine read =
        platform::ReadCommandLine(argc, argv, {{"h", "help"}, {"v", "version"}});
    if (!read.unknown.empty()) {
        printError("opção desconhecida: '" + read.unknown + "'");
        return kStatusUsage;
    }
    if (!read.missingValue.empty()) {
        printError("a opção " + read.missingValue + " precisa de um valor");
        return kStatusUsage;
    }
    if (!read.unwantedValue.empty()) {
        // Drops any "=value" from the option's name: "--help=x" is reported as "--help"; with no
        // '=', find gives npos and the whole text is kept.
        printError("a opção " + read.unwantedValue.substr(0, read.unwantedValue.find('=')) +
                   " não aceita valor");
        return kStatusUsage;
    }
    if (!read.argument.empty()) {
        printError("argumento inesperado: '" + read.argument + "'");
        return kStatusUsage;
    }
    for (const std::string& option : read.given) {
        if (option == "h") {
            std::fputs(kUsage, stdout);
            return kStatusOk;
        }
    }
    for (const std::string& option : read.given) {
        if (option == "v") {
            // The precision form prints the version texts by their sizes, since they are string
            // views without a guaranteed terminating null.
            std::printf("divanel %.*s\n%.*s", static_cast<int>(kVersion.size()), kVersion.data(),
                        static_cast<int>(kVersionNotice.size()), kVersionNotice.data());
            return kStatusOk;
        }
    }
    return std::nullopt;
}

void startProgram(platform::TApplication& application) {
    // Initialized before the settings and before the main window is created.
    application.Initialize();
    application.SetTitle("Divanel");
    application.SetDesktopFileName("br.org.divanel.Divanel");
    application.SetApplicationName("divanel"); // WM_CLASS "divanel", "divanel"
    application.CreateForm(Form1);
}

} // namespace divanel
