#include "app/startup.hpp"

int main(int argc, char** argv) {
    // --help and --version are answered before the application needs a display.
    if (const std::optional<int> status = divanel::answerCommandLine(argc, argv)) {
        return *status;
    }
    divanel::platform::TApplication Application(argc, argv);
    divanel::startProgram(Application);
    return Application.Run();
}
