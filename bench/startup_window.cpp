// Start-up of the program's window: starts as the program does (app/main.cpp: the application
// object, divanel::startProgram, Run) and ends right after the window's first paint, printing
// the time and memory that took (see startup_probe.hpp). startup.sh compares it with
// startup_bare.

#include "app/Unit1.hpp"
#include "app/startup.hpp"
#include "platform/widgets/qt_access.hpp"
#include "startup_probe.hpp"

int main(int argc, char** argv) {
    divanel::bench::StartupProbe probe;
    divanel::platform::TApplication Application(argc, argv);
    probe.mark("app");
    divanel::startProgram(Application);
    probe.mark("window");
    probe.watch(divanel::platform::widgetOf(*Form1));
    return Application.Run();
}
