#include "app/Unit1.hpp"

int main(int argc, char** argv) {
    divanel::platform::TApplication Application(argc, argv);
    Application.Initialize();
    Application.SetTitle("Divanel");
    Application.SetDesktopFileName("br.org.divanel.Divanel");
    Application.CreateForm(Form1);
    return Application.Run();
}
