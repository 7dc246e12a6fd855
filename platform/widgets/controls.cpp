/*
 * Wraps Qt widgets as the shape, label, picture, button and edit controls. Each constructor
 * creates its widget as a child of the parent control's widget and hands it to the TControl or
 * TWinControl base. The setters reach that widget again through widgetOf or a pointer cached from
 * it. Two private widgets draw themselves: one fills and outlines a rectangle, the other decodes
 * stored JPEG bytes when first painted. Clicks from the mouse and from Click both run the handler
 * through RunHandler.
 */
#include "platform/widgets/controls.hpp"

#include "platform/text/text.hpp"
#include "platform/widgets/accessibility.hpp"
#include "platform/widgets/firstline.hpp"
#include "platform/widgets/form.hpp"
#include "platform/widgets/pushbutton.hpp"
#include "platform/widgets/qt_bridge.hpp"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <climits>
#include <stdexcept>

namespace divanel::platform {

namespace {

class ShapeWidget final : public QWidget {
public:
    using QWidget::QWidget;
    // The colour paintEvent fills with; white until SetBrushColor changes it.
    QColor fill = Qt::white;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(Qt::black, 1));
        // Shrinking the rectangle by one on the right and bottom makes the one-pixel outline fall
        // on the widget's last column and row rather than just beyond them.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The picture is decoded when it is first drawn: a window whose picture sits on a page not yet
// shown starts without paying for the decoder.
class ImageWidget final : public QWidget {
public:
    using QWidget::QWidget;
    // Undecoded bytes from LoadJpeg; cleared once decoded so they are not kept beside the image.
    QByteArray jpeg;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        if (image_.isNull() && !jpeg.isEmpty()) {
            // If decoding fails, image_ stays null and the bytes are still cleared, so the widget
            // draws nothing and never tries again.
            image_.loadFromData(jpeg, "JPEG");
            jpeg.clear();
        }
        QPainter painter(this);
        // Drawn at its own size; the painter clips whatever extends past the widget.
        painter.drawImage(QPoint(0, 0), image_);
    }

private:
    QImage image_;
};

} // namespace

// --- TShape, TLabel, TImage -------------------------------------------------------------------

TShape::TShape(std::string name, TWinControl& parent)
    : TControl(std::move(name), new ShapeWidget(widgetOf(parent))) {}

void TShape::SetBrushColor(TColor color) {
    // The cast holds because the constructor created a ShapeWidget; update only schedules the
    // repaint that uses the new fill.
    static_cast<ShapeWidget*>(widgetOf(*this))->fill = toQColor(color);
    widgetOf(*this)->update();
}

TLabel::TLabel(std::string name, TWinControl& parent)
    : TControl(std::move(name), new QLabel(widgetOf(parent)))
    , label_(static_cast<QLabel*>(widgetOf(*this))) {
    // Plain text, so a caption containing markup characters shows them literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setAutoFillBackground(false);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(std::string_view caption) {
    label_->setText(toQt(caption));
}

void TLabel::SetAlignment(TAlignment alignment) {
    label_->setAlignment((alignment == TAlignment::taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                         Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize) {
    if (autoSize) {
        // Fits the label to its current text only; later captions do not resize it, and passing
        // false changes nothing.
        label_->adjustSize();
    }
}

void TLabel::SetFontColor(TColor color) {
    // The palette is copied and only WindowText is replaced, so the label's other colours stay as
    // they were.
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, toQColor(color));
    label_->setPalette(palette);
}

TImage::TImage(std::string name, TWinControl& parent)
    : TControl(std::move(name), new ImageWidget(widgetOf(parent))) {
    SetAccessibleKind(widgetOf(*this), AccessibleKind::Image);
}

void TImage::LoadJpeg(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot load picture " + path + ": " +
                                 file.errorString().toStdString());
    }
    QByteArray jpeg = file.readAll();
    // A JPEG starts with its start-of-image marker; anything else is not a picture we can draw.
    if (!jpeg.startsWith("\xFF\xD8\xFF")) {
        throw std::runtime_error("Cannot load picture " + path + ": not a JPEG file");
    }
    // Only the leading marker has been checked; the real decoding waits for the first paint.
    static_cast<ImageWidget*>(widgetOf(*this))->jpeg = std::move(jpeg);
    widgetOf(*this)->update();
}

// --- TButton, TEdit ---------------------------------------------------------------------------

TButton::TButton(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new PushButton(widgetOf(parent)))
    , button_(static_cast<QPushButton*>(widgetOf(*this))) {
    // Qt's auto-default is off, so Enter never presses a merely focused button; the form's Enter
    // filter presses the page's default button instead.
    button_->setAutoDefault(false);
    // With button_ as the connection's context, the connection ends when the widget is destroyed.
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { RunHandler(onClick_); });
}

void TButton::SetCaption(std::string_view caption) {
    button_->setText(toQt(caption));
}

void TButton::SetDefault(bool isDefault) {
    default_ = isDefault;
    // default_ is kept separately because the form's Enter filter reads Default() to find the
    // button to press.
    button_->setDefault(isDefault); // drawn as the default button
}

void TButton::Click() {
    // This matches the mouse, since a disabled button emits no clicked signal.
    if (button_->isEnabled()) {
        RunHandler(onClick_);
    }
}

TEdit::TEdit(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new QLineEdit(widgetOf(parent)))
    , edit_(static_cast<QLineEdit*>(widgetOf(*this))) {
    // Lifts QLineEdit's default limit of 32767 characters.
    edit_->setMaxLength(INT_MAX);
    edit_->setValidator(new FirstLineOnly(edit_));
}

std::string TEdit::Text() const {
    // The conversion happens on reading, so the box may show characters that Text does not return
    // unchanged.
    return storableLine(edit_->text().toStdString());
}

void TEdit::Clear() {
    edit_->clear();
}

} // namespace divanel::platform
