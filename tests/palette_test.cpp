// Every text of both pages is readable under any palette the desktop gives: where the ground is
// fixed (the welcome page's colour), the text on it is fixed too; what follows the palette (the
// boxes, the list, the buttons) keeps following it. Each text meets WCAG's 4.5:1 against what
// is behind it: the labels as drawn, read from a screenshot of the page, the rest from the
// palette their widgets draw with.

#include "support/gui.hpp"

#include <QImage>
#include <QLabel>
#include <QListView>
#include <algorithm>
#include <cmath>

namespace divanel::tests {
namespace {

double luminance(QColor c) {
    auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct NamedPalette {
    const char* name;
    QPalette palette;
};

QPalette makePalette(QColor window, QColor text, QColor base, QColor button, QColor highlight) {
    QPalette p(button, window);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, base);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, window);
    }
    return p;
}

// As GTK's Adwaita dark gives it to Qt (#F0F0F0 text), and a white-on-black high contrast.
const NamedPalette kPalettes[] = {
    {"dark",
     makePalette(QColor(0x35, 0x35, 0x35), QColor(0xF0, 0xF0, 0xF0), QColor(0x2A, 0x2A, 0x2A),
                 QColor(0x35, 0x35, 0x35), QColor(0x35, 0x84, 0xE4))},
    {"high contrast", makePalette(Qt::black, Qt::white, Qt::black, Qt::black, Qt::cyan)},
};

const char* const kLabels[] = {"Label1", "Label2", "Label3", "Label4",
                               "Label5", "Label6", "Label7", "Label8"};

class UnderAPalette : public WindowTest, public ::testing::WithParamInterface<NamedPalette> {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(GetParam().palette);
        WindowTest::SetUp();
    }
    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setPalette(saved_);
    }

    QPalette saved_;
};

TEST_P(UnderAPalette, TheLabelsAreDrawnInBlackOnTheirFixedGround) {
    const QColor ground(254, 234, 207);
    QWidget* page = find("Shape1")->parentWidget();
    const QImage shot = page->grab().toImage();
    for (const char* name : kLabels) {
        SCOPED_TRACE(name);
        auto* label = find<QLabel>(name);
        // The darkest and lightest pixels within the label: its text and its ground.
        const QRect area = label->geometry();
        double darkest = 2;
        double lightest = -1;
        QColor text;
        QColor behind;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right() && x < shot.width(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                const double l = luminance(pixel);
                if (l < darkest) {
                    darkest = l;
                    text = pixel;
                }
                if (l > lightest) {
                    lightest = l;
                    behind = pixel;
                }
            }
        }
        EXPECT_EQ(behind, ground) << "the ground shows behind the text";
        // Black, give or take the smoothing of small text's edges.
        EXPECT_LE(std::max({text.red(), text.green(), text.blue()}), 0x20)
            << "the text is drawn black: " << text.name().toStdString();
        EXPECT_GE(contrast(text, behind), 4.5);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
}

TEST_P(UnderAPalette, TheBoxesTheListAndTheButtonsFollowThePalette) {
    const QPalette& desktop = GetParam().palette;
    start();
    waitForLines(1);
    struct Pair {
        const char* name;
        QPalette::ColorRole text;
        QPalette::ColorRole ground;
    };
    for (const Pair& p : {Pair{"nome", QPalette::Text, QPalette::Base},
                          Pair{"Button1", QPalette::ButtonText, QPalette::Button},
                          Pair{"chat", QPalette::Text, QPalette::Base},
                          Pair{"input", QPalette::Text, QPalette::Base},
                          Pair{"Dizer", QPalette::ButtonText, QPalette::Button}}) {
        SCOPED_TRACE(p.name);
        QWidget* w = find(p.name);
        if (auto* list = qobject_cast<QListView*>(w)) {
            w = list->viewport();
        }
        const QPalette& drawn = w->palette();
        EXPECT_EQ(drawn.color(p.text), desktop.color(p.text));
        EXPECT_EQ(drawn.color(p.ground), desktop.color(p.ground));
        EXPECT_GE(contrast(drawn.color(p.text), drawn.color(p.ground)), 4.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, UnderAPalette, ::testing::ValuesIn(kPalettes),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
} // namespace divanel::tests
