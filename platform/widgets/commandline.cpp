/*
 * Reads the program's own dashless-name options from argv with QCommandLineParser, declaring Qt's
 * own options as well so they pass as known. On success, it lists which program options were set,
 * by first name, plus the first positional argument. On failure, it sorts the error into one of
 * three kinds, each reported in the words the user typed: an unknown option, an option given a
 * value it does not take, or a value missing at the end.
 */
#include "platform/widgets/commandline.hpp"

#include <QCommandLineParser>
#include <QStringList>
#include <string_view>

namespace divanel::platform {

namespace {

// The options Qt takes out of the command line as the application starts (the GUI's, the
// widgets', the X11 platform's and the QML debugger's), with and without a value.
constexpr std::string_view kQtWithValue[] = {"platform",
                                             "platformpluginpath",
                                             "platformtheme",
                                             "plugin",
                                             "qwindowgeometry",
                                             "qwindowicon",
                                             "qwindowtitle",
                                             "geometry",
                                             "title",
                                             "icon",
                                             "session",
                                             "style",
                                             "stylesheet",
                                             "display",
                                             "name",
                                             "visual",
                                             "qmljsdebugger"};
// Qt's options that take no value; declared so they parse as known.
constexpr std::string_view kQtFlags[] = {"reverse", "testability", "widgetcount", "nograb",
                                         "dograb",  "qdevel",      "qdebug"};

// Converts one option's names into the form QCommandLineOption takes.
QStringList namesOf(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names) {
        list << QString::fromStdString(name);
    }
    return list;
}

} // namespace

TCommandLine ReadCommandLine(int argc, const char* const* argv,
                             const std::vector<std::vector<std::string>>& options) {
    QList<QCommandLineOption> declared;
    for (const std::vector<std::string>& names : options) {
        // Declared without a value name, so each program option is a flag.
        declared << QCommandLineOption(namesOf(names));
    }
    for (const std::string_view name : kQtWithValue) {
        // The value name "value" is what marks these as taking a value, which the unwanted-value
        // check below tests for.
        declared << QCommandLineOption(QString::fromLatin1(name.data(), qsizetype(name.size())),
                                       QString(), QStringLiteral("value"));
    }
    for (const std::string_view name : kQtFlags) {
        declared << QCommandLineOption(QString::fromLatin1(name.data(), qsizetype(name.size())));
    }
    QCommandLineParser parser;
    // -platform is one option, as Qt reads it, not -p -l -a...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions(declared);
    QStringList arguments;
    std::vector<std::string> raw;
    // argv[0] is kept, because parse treats the first entry as the program name; the loops below
    // start from 1 for the same reason.
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        raw.emplace_back(argv[i]);
    }
    // An argument's option name: without its dashes and any "=value".
    const auto nameOf = [](std::string_view argument) {
        // Strips two dashes, one, or none, then cuts at the first '=': "--style=fusion" gives
        // "style", and "-x" gives "x".
        argument.remove_prefix(argument.starts_with("--") ? 2 : argument.starts_with('-') ? 1 : 0);
        return std::string(argument.substr(0, argument.find('=')));
    };
    TCommandLine read;
    if (!parser.parse(arguments)) {
        // Unknown names come back bare. The raw argument with that name is reported instead, so
        // "--frob=1" is reported as written; if none matches, the bare name stays.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            // As written: the argument whose name it is.
            const std::string name = unknown.constFirst().toStdString();
            read.unknown = name;
            for (std::size_t i = 1; i < raw.size(); ++i) {
                if (raw[i].starts_with('-') && nameOf(raw[i]) == name) {
                    read.unknown = raw[i];
                    break;
                }
            }
            return read;
        }
        // A flag given a value, else a value wanted at the end.
        for (std::size_t i = 1; i < raw.size(); ++i) {
            if (raw[i].starts_with('-') && raw[i].find('=') != std::string::npos) {
                const QString name = QString::fromStdString(nameOf(raw[i]));
                for (const QCommandLineOption& option : declared) {
                    if (option.names().contains(name) && option.valueName().isEmpty()) {
                        read.unwantedValue = raw[i];
                        return read;
                    }
                }
            }
        }
        // Otherwise the failure is taken to be a value option at the end, so the last argument is
        // reported; with no arguments beyond the program name, this is empty.
        read.missingValue = raw.size() > 1 ? raw.back() : std::string();
        return read;
    }
    for (const std::vector<std::string>& names : options) {
        // Looked up by the first name, which is also the name recorded.
        if (parser.isSet(QString::fromStdString(names.front()))) {
            read.given.push_back(names.front());
        }
    }
    // Only the first positional argument is kept, and any one at all makes ok() false.
    if (!parser.positionalArguments().isEmpty()) {
        read.argument = parser.positionalArguments().constFirst().toStdString();
    }
    return read;
}

} // namespace divanel::platform
