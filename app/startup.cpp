#include "app/startup.hpp"

#include "app/Unit1.hpp"

namespace divanel {

void startProgram(platform::TApplication& application) {
    application.Initialize();
    application.SetTitle("Divanel");
    application.SetDesktopFileName("br.org.divanel.Divanel");
    application.CreateForm(Form1);
}

} // namespace divanel
