#include "platform/widgets/pushbutton.hpp"

#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace divanel::platform {

void PushButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QStyleOptionButton option;
    initStyleOption(&option);
    if (styleShowsFocus(option)) {
        return;
    }
    QStyleOptionFocusRect focus;
    focus.QStyleOption::operator=(option);
    focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
    QStylePainter painter(this);
    // The style decides when focus shows (Fusion: once the keyboard has moved it) and how.
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

bool PushButton::styleShowsFocus(const QStyleOptionButton& option) const {
    const int state = static_cast<int>(option.state & ~QStyle::State_HasFocus);
    const int features = static_cast<int>(option.features);
    if (look_.style == style() && look_.size == option.rect.size() && look_.features == features &&
        look_.state == state) {
        return look_.showsFocus;
    }
    // No style hint or option says whether a style's drawing of a button changes with the focus
    // (Fusion's default button does not; its plain button and the Windows style's do), so the
    // button is drawn both ways, once per look, and the two compared.
    QImage focused(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    focused.fill(Qt::transparent);
    QImage unfocused = focused.copy();
    QStyleOptionButton with = option;
    with.state |= QStyle::State_HasFocus;
    QStyleOptionButton without = option;
    without.state &= ~QStyle::State_HasFocus;
    {
        QPainter painter(&focused);
        style()->drawControl(QStyle::CE_PushButton, &with, &painter, this);
    }
    {
        QPainter painter(&unfocused);
        style()->drawControl(QStyle::CE_PushButton, &without, &painter, this);
    }
    look_ = {style(), option.rect.size(), features, state, focused != unfocused};
    return look_.showsFocus;
}

} // namespace divanel::platform
