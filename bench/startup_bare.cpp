// The yardstick for startup_window: a plain Qt window of the same size with a title and nothing
// in it, started and measured the same way.

#include "startup_probe.hpp"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    divanel::bench::StartupProbe probe;
    QApplication app(argc, argv);
    probe.mark("app");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Divanel"));
    window.resize(568, 403);
    probe.mark("window");
    probe.watch(&window);
    window.show();
    return QApplication::exec();
}
