#pragma once

// The widget behind TButton. Some styles (Fusion, the usual one off a desktop that sets its own)
// draw a default button the same with and without the focus; on such a button the style's own
// focus frame is drawn inside it, so the keyboard user sees where the focus is. Where the style
// shows the focus itself, nothing is added.

#include <QPushButton>
#include <QSize>

class QStyle;
class QStyleOptionButton;

namespace divanel::platform {

class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool styleShowsFocus(const QStyleOptionButton& option) const;

    // The answer for the last look asked about: a button's look changes rarely.
    struct Look {
        const QStyle* style = nullptr;
        QSize size;
        int features = 0;
        int state = 0;
        bool showsFocus = true;
    };
    mutable Look look_;
};

} // namespace divanel::platform
