// Proves that the sanitizer run still reports a leak in our own code, in a process that has
// loaded what the window loads: Qt's JPEG plugin and, through it, libjpeg with its dynamically
// allocated thread-local block. The test passes only when LeakSanitizer names the leak below.

#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>

namespace {

// Kept in a volatile pointer that is then cleared, so nothing can reach the block any more.
void* volatile lost = nullptr;

__attribute__((noinline)) void leakOnPurpose() {
    lost = std::malloc(4242);
    lost = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: leak_canary PICTURE.jpg\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QImage picture(QString::fromLocal8Bit(argv[1]), "JPEG");
    if (picture.isNull()) {
        std::fprintf(stderr, "leak_canary: cannot decode %s\n", argv[1]);
        return 2;
    }
    leakOnPurpose();
    return 0;
}
