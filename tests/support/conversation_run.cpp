// One run of the program, in a process of its own: started as divanel starts (startProgram, the
// window's creation event and all), on Qt's offscreen platform, it holds the conversation its
// standard input gives (the name on the first line, then one line said per line) typed into the
// window with real key events, and prints the transcript, one line each, in UTF-8. Exit status:
// 0 when the whole conversation was held, 2 when it could not be.

#include "app/Unit1.hpp"
#include "app/startup.hpp"
#include "platform/widgets/qt_access.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <string>
#include <vector>

namespace {

// A reply takes a second; waiting allows for a slow machine.
constexpr int kReplyWaitMs = 10'000;

QLineEdit* box(const char* name) {
    return divanel::platform::widgetOf(*Form1)->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Text goes in as a paste would (key clicks cannot carry non-ASCII text), then a real Enter.
void typeAndEnter(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->insert(QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

std::size_t lines() {
    return Form1->chat->Items().Count();
}

int hold(const std::string& name, const std::vector<std::string>& said) {
    typeAndEnter(box("nome"), name);
    if (lines() != 1) { // the greeting
        std::cerr << "the conversation did not start\n";
        return 2;
    }
    for (const std::string& line : said) {
        const std::size_t expected = lines() + 2;
        typeAndEnter(box("input"), line);
        if (!QTest::qWaitFor([&] { return lines() >= expected; }, kReplyWaitMs)) {
            std::cerr << "no reply to \"" << line << "\"\n";
            return 2;
        }
    }
    for (std::size_t i = 0; i < lines(); ++i) {
        std::cout << std::string(Form1->chat->Items()[i]) << '\n';
    }
    return std::cout.flush() ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing of the user's settings is read or written.
    const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    std::string name;
    std::vector<std::string> said;
    if (!std::getline(std::cin, name)) {
        std::cerr << "the first line of the input is the name\n";
        return 2;
    }
    for (std::string line; std::getline(std::cin, line);) {
        said.push_back(line);
    }
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
    divanel::platform::TApplication application(qtArgc, qtArgv);
    divanel::startProgram(application);
    Form1->Show();
    if (!QTest::qWaitForWindowExposed(divanel::platform::widgetOf(*Form1))) {
        std::cerr << "the window was never shown\n";
        return 2;
    }
    const int status = hold(name, said);
    return status; // the application ends its form
}
