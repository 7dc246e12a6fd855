/*
 * Turns the command-line words after the program name into Options, or into a one-line error at
 * the first bad word. Words are read in order. Only --name, --seed, --pause and --save take a
 * value, given after '=' or as the next word. A repeated option overwrites the earlier one.
 */
#include "terminal/options.hpp"

#include "conversation/conversation.hpp"
#include "platform/text/text.hpp"

namespace divanel::terminal {

// Help text printed for --help, ending in a newline.
const char* const kUsage =
    "Uso: divanel-cli [--name NOME] [--seed N] [--pause MS] [--save ARQUIVO] [--help] [--version]\n"
    "\n"
    "Uma sessão com a terapeuta Divanel no terminal. Cada linha lida é uma fala sua;\n"
    "a resposta vem depois da pausa. O fim da entrada encerra a sessão.\n"
    "\n"
    "  --name NOME       seu nome (sem ele, a sessão pergunta)\n"
    "  --seed N          semente do sorteio: a mesma semente e a mesma entrada dão a mesma\n"
    "                    conversa (sem ela, o relógio sorteia)\n"
    "  --pause MS        pausa antes de cada resposta, em milissegundos (padrão: 1000)\n"
    "  --save ARQUIVO    ao fim da sessão, grava o diálogo em ARQUIVO (Windows-1252, CR LF)\n"
    "  --help            mostra esta ajuda\n"
    "  --version         mostra a versão\n"
    "\n"
    "Num terminal, a linha se edita como num shell: setas ← e → (Ctrl-B, Ctrl-F), Home e\n"
    "End (Ctrl-A, Ctrl-E), Backspace e Delete; Ctrl-K apaga até o fim, Ctrl-U até o começo,\n"
    "Ctrl-W a palavra anterior; as setas ↑ e ↓ trazem de volta as falas desta sessão.\n"
    "Ctrl-D numa linha vazia encerra a sessão.\n";

ParseResult parseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> value;
        // Only a word starting with -- is split at its first '='. For example, --seed=7 gives
        // option --seed and value 7, while -h=x stays whole and is reported as unknown.
        if (const auto eq = option.find('='); option.starts_with("--") && eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.resize(eq);
        }
        const auto takesValue =
            option == "--name" || option == "--seed" || option == "--pause" || option == "--save";
        if (takesValue && !value) {
            // A value-taking option that is the last word has nothing to take.
            if (i + 1 == args.size()) {
                return {std::nullopt, "a opção " + option + " precisa de um valor"};
            }
            // The next word is taken even if it starts with --, so --name --seed makes --seed the
            // name.
            value = args[++i];
        }
        // An '=' on a flag such as --help=1 is refused rather than ignored.
        if (!takesValue && value) {
            return {std::nullopt, "a opção " + option + " não aceita valor"};
        }
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--name") {
            // The check runs after storableLine, so a name it reduces to nothing is refused.
            std::string name = platform::storableLine(*value);
            if (name.empty()) {
                return {std::nullopt, "o nome de --name não pode ser vazio"};
            }
            options.name = std::move(name);
        } else if (option == "--seed") {
            options.seed = conversation::parseSeed(*value);
            if (!options.seed) {
                return {std::nullopt, "semente inválida para --seed: '" + *value + "'"};
            }
        } else if (option == "--pause") {
            const auto pause = conversation::parsePause(*value);
            if (!pause) {
                return {std::nullopt, "pausa inválida para --pause: '" + *value + "'"};
            }
            options.pauseMs = *pause;
        } else if (option == "--save") {
            if (value->empty()) {
                return {std::nullopt, "o arquivo de --save não pode ser vazio"};
            }
            options.savePath = *value;
        } else {
            // Any other word, including a bare positional one, stops the parse.
            return {std::nullopt, "opção desconhecida: '" + args[i] + "'"};
        }
    }
    // Help and version are only flagged here, so every later word is still checked before either
    // takes effect.
    return {options, {}};
}

} // namespace divanel::terminal
