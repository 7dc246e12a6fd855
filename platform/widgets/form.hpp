#pragma once

// The form, the application that runs it, and the cross-cutting behaviour of the layer: Enter
// presses the visible page's default button, and an exception from a handler is shown, never
// fatal.

#include "platform/text/savefile.hpp"
#include "platform/widgets/component.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QApplication;
class QObject;
class QTranslator;

namespace divanel::platform {

// Runs an event handler; an exception it throws is shown in the error box (the message and an
// OK button) instead of propagating into the event loop. A save's error is shown with the
// system's reason after it (DescribeError in strings.hpp).
void RunHandler(const TNotifyEvent& handler);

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
    // Has a screen reader say the text, as soon as the running handler returns; the focus stays
    // where it is.
    void Announce(std::string_view text);
    // For a save onto a FIFO or a device (TStrings::SaveToFile): while its reader keeps it
    // waiting, the window goes on working (it repaints, its timers fire, it takes keys and
    // clicks), and closing the window gives the save up (ESaveAbandoned).
    SaveWait ResponsiveSaveWait();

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
    // The program's name as the desktop knows its windows (X11's WM_CLASS, which the desktop
    // entry's StartupWMClass names), whatever the executable is called.
    void SetApplicationName(std::string_view name);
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
    // Qt's own texts (the save dialog, the boxes' edit menu) in the desktop's language.
    std::unique_ptr<QTranslator> platformTexts_;
    std::unique_ptr<TForm> mainForm_;
};

} // namespace divanel::platform
