#include "app/startup.hpp"

int main(int argc, char** argv) {
    divanel::platform::TApplication Application(argc, argv);
    divanel::startProgram(Application);
    return Application.Run();
}
