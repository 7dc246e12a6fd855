// The yardstick for startup_window: a plain Qt window of the same size showing the same texts
// in the same fonts (the welcome page's labels and its button), started and measured the same
// way, with nothing of the program's own: no placement, no pages, no picture.

#include "startup_probe.hpp"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace {

QFont font(const char* family, int pixels, bool bold) {
    QFont f;
    f.setFamilies({QString::fromLatin1(family), QStringLiteral("Liberation Sans"),
                   QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void label(QWidget* parent, const QString& text, QRect bounds, const QFont& f) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(bounds);
    l->setFont(f);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

} // namespace

int main(int argc, char** argv) {
    divanel::bench::StartupProbe probe;
    QApplication app(argc, argv);
    probe.mark("app");
    QWidget window;
    window.setWindowTitle(QStringLiteral("Divanel"));
    window.setFixedSize(568, 403);
    const QFont small = font("MS Sans Serif", 11, false);
    window.setFont(small);
    label(&window, QStringLiteral("Divanel"), {0, 40, 569, 37}, font("Arial", 32, true));
    label(&window,
          QStringLiteral("Ao escrever, procure usar português correto (ortografia e pontuação)."),
          {0, 160, 569, 25}, font("Arial", 16, true));
    label(&window, QStringLiteral("Qual é seu nome?"), {184, 232, 177, 20},
          font("MS Sans Serif", 16, true));
    label(&window, QStringLiteral("por Equipe Divanel"), {8, 96, 553, 13}, small);
    label(&window, QStringLiteral("Versão 1.0"), {8, 80, 553, 13}, small);
    label(&window, QStringLiteral("www.divanel.org.br"), {8, 112, 553, 13}, small);
    label(&window, QStringLiteral("*Este é um programa para fins de entretenimento."),
          {32, 352, 232, 13}, small);
    label(&window,
          QStringLiteral(
              "Não deve ser entendido como simulação ou substituição de um terapeuta real."),
          {32, 368, 370, 13}, small);
    auto* button = new QPushButton(QStringLiteral("Começar sessão"), &window);
    button->setGeometry(184, 280, 177, 25);
    probe.mark("window");
    probe.watch(&window);
    window.show();
    return QApplication::exec();
}
