#pragma once

// The simple controls: shape, label, picture, button and edit box.

#include "platform/widgets/component.hpp"

#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;

namespace divanel::platform {

enum class TAlignment { taLeftJustify, taCenter };

// A rectangle filled with a colour and outlined with the default pen (black, one pixel).
class TShape : public TControl {
public:
    TShape(std::string name, TWinControl& parent);
    void SetBrushColor(TColor color);
};

// A transparent text label.
class TLabel : public TControl {
public:
    TLabel(std::string name, TWinControl& parent);
    void SetCaption(std::string_view caption);
    void SetAlignment(TAlignment alignment);
    // Makes the label exactly as large as its text (keeps left and top).
    void SetAutoSize(bool autoSize);
    // The colour of its text; until set, the system's window text colour.
    void SetFontColor(TColor color);

private:
    QLabel* label_;
};

// A picture drawn at its own size from the top-left corner, clipped to the control.
class TImage : public TControl {
public:
    TImage(std::string name, TWinControl& parent);
    // Loads a JPEG from the program's resources (a ":/" path) or a file.
    void LoadJpeg(const std::string& path);
};

class TButton : public TWinControl {
public:
    TButton(std::string name, TWinControl& parent);
    void SetCaption(std::string_view caption);
    // The button Enter presses on its page.
    void SetDefault(bool isDefault);
    bool Default() const { return default_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    // Presses the button as a click would, if it is enabled.
    void Click();

private:
    QPushButton* button_;
    bool default_ = false;
    TNotifyEvent onClick_;
};

// A single-line box without a length limit.
class TEdit : public TWinControl {
public:
    TEdit(std::string name, TWinControl& parent);
    // The box's text as the program keeps it (UTF-8, made storable in Windows-1252).
    std::string Text() const;
    void Clear();

private:
    QLineEdit* edit_;
};

} // namespace divanel::platform
