// Start-up of the program's window: starts exactly as the program does (app/main.cpp, which this
// follows step by step: keep the two alike) and ends right after the window's first paint,
// printing the time and memory that took (see startup_probe.hpp). startup.sh compares it with
// startup_bare.

#include "app/Unit1.hpp"
#include "platform/widgets/qt_access.hpp"
#include "startup_probe.hpp"

int main(int argc, char** argv) {
    divanel::bench::StartupProbe probe;
    divanel::platform::TApplication Application(argc, argv);
    probe.mark("app");
    Application.Initialize();
    Application.SetTitle("Divanel");
    Application.SetDesktopFileName("br.org.divanel.Divanel");
    Application.CreateForm(Form1);
    probe.mark("window");
    probe.watch(divanel::platform::widgetOf(*Form1));
    return Application.Run();
}
