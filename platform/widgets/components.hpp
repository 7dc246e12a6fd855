#pragma once

// The component layer the program is written against: a form with pages, labels, boxes,
// buttons, a list, a timer, menus and message boxes, each with just the operations the program
// uses. Qt does the work underneath; nothing here hands a Qt type to the program.
//
// Behaviour every form gets from this layer:
// - Enter (main or keypad key, without Shift, Ctrl or Alt) on a control of the visible page
//   presses that page's default button, if it is enabled and shown; otherwise nothing happens.
// - An exception escaping an event handler ends that handler and is shown in an error box;
//   the program goes on.
// - Text read from a box is held to what Windows-1252 can represent.

#include "core/random.hpp"
#include "platform/text/strings.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QApplication;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QStackedWidget;
class QTimer;
class QMenu;
class QWidget;

namespace divanel::platform {

// The run-time library's generator, which the program seeds once, is the core's.
using core::Randomize;

class ListView;
class TForm;

using TNotifyEvent = std::function<void()>;

// Runs an event handler; an exception it throws is shown in the error box instead of
// propagating into the event loop.
void RunHandler(const TNotifyEvent& handler);

// The error box: the message and an OK button.
void ShowException(std::string_view message);

// 0x00BBGGRR, as colours are written in the form description.
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return TColor{r} | (TColor{g} << 8U) | (TColor{b} << 16U);
}
// The system's button face colour.
inline constexpr TColor clBtnFace = 0xFF00000FU;

struct TFont {
    std::string Name = "MS Sans Serif";
    int Height = -11; // negative: character height in pixels
    bool Bold = false;
};

enum class TAlignment { taLeftJustify, taCenter };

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

class TWinControl;

// A control with a place on its parent.
class TControl : public TComponent {
public:
    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    void SetEnabled(bool enabled);
    bool Enabled() const;
    bool Visible() const;

    void SetFont(const TFont& font);
    // What assistive technology says for the control.
    void SetAccessibleName(std::string_view name);
    void SetAccessibleDescription(std::string_view description);

    QWidget* Widget() const { return widget_; }

protected:
    TControl(std::string name, QWidget* widget);

private:
    QWidget* widget_;
};

// A control that can hold others and take the keyboard focus.
class TWinControl : public TControl {
public:
    // Position in the keyboard (Tab) order among the controls of the same parent.
    void SetTabOrder(int order);
    int TabOrder() const { return tabOrder_; }
    void SetFocus();
    bool Focused() const;

protected:
    using TControl::TControl;

private:
    int tabOrder_ = -1;
};

class TPage : public TWinControl {
public:
    TPage(std::string name, QWidget* widget)
        : TWinControl(std::move(name), widget) {}
};

class TNotebook : public TWinControl {
public:
    TNotebook(std::string name, TWinControl& parent);

    TPage& AddPage(std::string pageName);
    TPage& Page(std::string_view pageName) const;
    // Shows the page of that name and hides the other.
    void SetActivePage(std::string_view pageName);
    std::string ActivePage() const;

private:
    QStackedWidget* stack_;
    std::vector<std::unique_ptr<TPage>> pages_;
};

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
    std::string Caption() const;
    void SetAlignment(TAlignment alignment);
    // Makes the label exactly as large as its text (keeps left and top).
    void SetAutoSize(bool autoSize);

private:
    QLabel* label_;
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
    // The box's text as the program keeps it (UTF-8 held to Windows-1252).
    std::string Text() const;
    void SetText(std::string_view text);
    void Clear();

private:
    QLineEdit* edit_;
};

// A picture drawn at its own size from the top-left corner, clipped to the control.
class TImage : public TControl {
public:
    TImage(std::string name, TWinControl& parent);
    // Loads a JPEG from the program's resources (a ":/" path) or a file.
    void LoadJpeg(const std::string& path);
};

class TMenuItem : public TComponent {
public:
    TMenuItem(std::string name, QObject* action);
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    void Click();

private:
    TNotifyEvent onClick_;
};

class TPopupMenu : public TComponent {
public:
    TPopupMenu(std::string name, TWinControl& owner);
    ~TPopupMenu() override;
    TMenuItem& AddItem(std::string itemName, std::string_view caption);
    // Opens the menu at a point of the screen.
    void Popup(int screenX, int screenY);

private:
    QMenu* menu_;
    std::vector<std::unique_ptr<TMenuItem>> items_;
};

// A list of lines, one row each, 13 pixels high; a line wider than the list is cut at its right
// edge (no horizontal scrolling).
class TListBox : public TWinControl {
public:
    TListBox(std::string name, TWinControl& parent);
    TStrings& Items() { return items_; }
    const TStrings& Items() const { return items_; }
    // Scrolls so the line of that index is at the top, as far as the list can scroll.
    void SetTopIndex(std::size_t index);
    std::size_t TopIndex() const;
    // The menu a right click (or the menu key, or Shift+F10) opens.
    void SetPopupMenu(TPopupMenu* menu);

private:
    TStrings items_;
    ListView* view_;
};

// A timer of the platform: while enabled it fires every Interval milliseconds.
class TTimer : public TComponent {
public:
    TTimer(std::string name, TWinControl& owner);
    ~TTimer() override;
    // Starts or stops the countdown. Fails with "Not enough timers available" when the
    // system gives no timer.
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetInterval(int milliseconds);
    int Interval() const;
    void SetOnTimer(TNotifyEvent handler) { onTimer_ = std::move(handler); }

private:
    QTimer* timer_;
    TNotifyEvent onTimer_;
};

// The save dialog. Execute shows it and returns true when the user confirms a path, which
// FileName then holds. The dialog opens in the working folder each time and remembers nothing.
class TSaveDialog : public TComponent {
public:
    TSaveDialog(std::string name, TWinControl& owner);

    // Entries "description|pattern", several joined with '|'.
    void SetFilter(std::string_view filter);
    const std::string& Filter() const { return filter_; }
    void SetFileName(std::string_view fileName) { fileName_ = fileName; }
    const std::string& FileName() const { return fileName_; }
    bool Execute();

    // For tests: answers Execute instead of the user (a path, or nothing to cancel). The
    // function may run the event loop, as the modal dialog would.
    using Answer = std::function<std::optional<std::string>(const TSaveDialog&)>;
    static void AnswerForTesting(Answer answer);

private:
    QWidget* owner_;
    std::string filter_;
    std::string fileName_;
};

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgBtn { mbOK };
enum class TModalResult { mrOk };

// A modal message box; returns when it is dismissed.
TModalResult MessageDlg(std::string_view text, TMsgDlgType type,
                        const std::vector<TMsgDlgBtn>& buttons);

class TForm : public TWinControl {
public:
    ~TForm() override;

    void SetCaption(std::string_view caption);
    // Fixed-size window with the given client area; close and minimise, no maximise.
    void SetClientSize(int width, int height);
    void SetColor(TColor color);
    void SetIcon(const std::string& path);
    // The control that has the focus when the window first shows.
    void SetActiveControl(TWinControl* control) { activeControl_ = control; }
    // Shows the window centred on the screen.
    void Show();

    // Makes a component owned by the form, which lives as long as the form.
    template <typename T, typename... Args> T* Create(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }

    // Chains the keyboard order: pages in order, and on each page its controls by tab order.
    void ApplyTabOrder();

protected:
    explicit TForm(std::string name);
    virtual void FormCreate() {}

private:
    friend class TApplication;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<QObject> keys_;
    std::vector<std::unique_ptr<TComponent>> components_;
    TWinControl* activeControl_ = nullptr;
};

class TApplication {
public:
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize();
    // The name error boxes carry as their caption.
    void SetTitle(std::string_view title);
    // The desktop entry the window belongs to, so the desktop shows its icon and name.
    void SetDesktopFileName(std::string_view id);
    // Creates the main form and runs its creation event.
    template <typename T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        mainForm_ = std::move(form);
        RunHandler([this] { mainForm_->FormCreate(); });
    }
    // Shows the main form and runs the message loop until it is closed.
    int Run();

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<TForm> mainForm_;
};

} // namespace divanel::platform
