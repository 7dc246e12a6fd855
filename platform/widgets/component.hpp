#pragma once

// What every component is: a named part of a form; a control also has a place on its parent,
// and a windowed control holds others and takes the keyboard focus.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class QWidget;

namespace divanel::platform {

struct QtAccess;

using TNotifyEvent = std::function<void()>;

// 0x00BBGGRR, as colours are written in the form description.
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor{r} | (TColor{g} << 8U) | (TColor{b} << 16U);
}
// The system's button face colour.
inline constexpr TColor clBtnFace = 0xFF00000FU;
inline constexpr TColor clBlack = RGB(0, 0, 0);

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels
    bool Bold = false;
};

class TComponent {
public:
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    virtual ~TComponent() = default;

    const std::string& Name() const { return name_; }

protected:
    explicit TComponent(std::string name)
        : name_(std::move(name)) {}

private:
    std::string name_;
};

// A control with a place on its parent.
class TControl : public TComponent {
public:
    void SetBounds(int left, int top, int width, int height);
    void SetEnabled(bool enabled);
    void SetFont(const TFont& font);
    // What assistive technology says for the control.
    void SetAccessibleName(std::string_view name);
    void SetAccessibleDescription(std::string_view description);

protected:
    TControl(std::string name, QWidget* widget);

private:
    friend struct QtAccess;
    QWidget* widget_;
};

// A control that can hold others and take the keyboard focus.
class TWinControl : public TControl {
public:
    // Position in the keyboard (Tab) order among the controls of the same parent.
    void SetTabOrder(int order);
    int TabOrder() const { return tabOrder_; }
    void SetFocus();

protected:
    using TControl::TControl;

private:
    int tabOrder_ = -1;
};

} // namespace divanel::platform
