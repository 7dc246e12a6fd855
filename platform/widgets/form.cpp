/*
 * Implements the form, the application object and the handler wrapper. A TForm owns its top-level
 * widget and the components created on it. Its EnterKey filter is installed on the whole
 * application, so it sees every key press. It searches the form's component list for the default
 * button of the focused control's page. RunHandler turns a handler's exception into an error box
 * captioned with the title that TApplication::SetTitle stores. TApplication creates the
 * QApplication, loads Qt's translations for the desktop's language, and shows the main form before
 * entering the event loop.
 */
#include "platform/widgets/form.hpp"

#include "platform/widgets/accessibility.hpp"
#include "platform/widgets/controls.hpp"
#include "platform/widgets/qt_bridge.hpp"
#include "platform/widgets/savewait.hpp"
#include "platform/widgets/windowmanager.hpp"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <exception>
#include <map>

namespace divanel::platform {

namespace {

// The caption of error boxes: the program's title once it has set one.
QString& applicationTitle() {
    // Set on the first call from the application name at that moment; SetTitle replaces it
    // afterwards.
    static QString title = QApplication::applicationName();
    return title;
}

void showException(std::string_view message) {
    showMessageBox(QMessageBox::Critical, applicationTitle(), toQt(message));
}

// Enter presses the default button of the page that holds the focus.
class EnterKey final : public QObject {
public:
    EnterKey(QWidget* window, const std::vector<std::unique_ptr<TComponent>>& components)
        : window_(window)
        , components_(components) {}

protected:
    // As an application-wide filter it sees key presses for every object, so it keeps only Return
    // or Enter on a widget of this form's window.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
            return false;
        }
        auto* focus = qobject_cast<QWidget*>(watched);
        if (focus == nullptr || focus->window() != window_) {
            return false;
        }
        // Clearing the keypad flag lets the keypad Enter count as unmodified; any other modifier
        // skips the button.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            if (TButton* button = defaultButtonFor(focus)) {
                button->Click();
            }
        }
        // Every Enter in this window is swallowed, including those with modifiers and those with
        // no usable button, so the controls never receive Enter themselves.
        return true;
    }

private:
    TButton* defaultButtonFor(QWidget* focus) const {
        QWidget* page = focus;
        // Climbs from the focused widget to the first ancestor marked with kPageProperty; focus
        // outside any page finds no button.
        while (page != nullptr && !page->property(kPageProperty).toBool()) {
            page = page->parentWidget();
        }
        if (page == nullptr || !page->isVisible()) {
            return nullptr;
        }
        for (const auto& component : components_) {
            auto* button = dynamic_cast<TButton*>(component.get());
            // The first default button found under the page decides the result: if it is hidden or
            // disabled, no later one is tried.
            if (button != nullptr && button->Default() && page->isAncestorOf(widgetOf(*button))) {
                const QWidget* widget = widgetOf(*button);
                return widget->isVisible() && widget->isEnabled() ? button : nullptr;
            }
        }
        return nullptr;
    }

    QWidget* window_;
    // Refers to the form's own vector, which outlives the filter because the destructor clears it
    // while keys_ still exists and resets keys_ later.
    const std::vector<std::unique_ptr<TComponent>>& components_;
};

} // namespace

void RunHandler(const TNotifyEvent& handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        showException(DescribeError(error)); // with the system's reason, where it gave one
    } catch (...) {
        showException("Unknown exception");
    }
}

// --- TForm ------------------------------------------------------------------------------------

TForm::TForm(std::string name)
    : TWinControl(name, new QWidget(nullptr)) {
    // window_ takes ownership of the widget given to the base, so the destructor decides when it
    // goes.
    window_.reset(widgetOf(*this));
    window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window_->setAutoFillBackground(true);
    // The window is laid out left to right in every language; dialogs follow the desktop's.
    window_->setLayoutDirection(Qt::LeftToRight);
    KeepNormalState(window_.get());
    SetAccessibleKind(window_.get(), AccessibleKind::Window);
    // Reads components_ by reference, so components created after the constructor are still
    // searched.
    keys_ = std::make_unique<EnterKey>(window_.get(), components_);
    QApplication::instance()->installEventFilter(keys_.get());
}

TForm::~TForm() {
    // Controls go first, while the window they live in still exists; then the window.
    components_.clear();
    // The filter goes before the window it compares focus against.
    keys_.reset();
    window_.reset();
}

void TForm::SetCaption(std::string_view caption) {
    window_->setWindowTitle(toQt(caption));
}

void TForm::SetClientSize(int width, int height) {
    // A fixed size stops the user from resizing the window.
    window_->setFixedSize(width, height);
    AskForFrame(window_.get());
}

void TForm::SetColor(TColor color) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, toQColor(color));
    window_->setPalette(palette);
}

void TForm::SetIcon(const std::string& path) {
    window_->setWindowIcon(QIcon(QString::fromStdString(path)));
}

void TForm::Show() {
    // Focus is set before showing, so the window opens with the chosen control active.
    if (activeControl_ != nullptr) {
        activeControl_->SetFocus();
    }
    ShowCentred(window_.get());
    window_->activateWindow();
}

void TForm::Announce(std::string_view text) {
    platform::Announce(window_.get(), toQt(text));
}

SaveWait TForm::ResponsiveSaveWait() {
    return waitKeepingWindowWorking(window_.get());
}

void TForm::ApplyTabOrder() {
    // Controls in the order they were created, which puts each page's controls together and
    // the pages in their order; within a parent, by tab order.
    std::vector<std::pair<TWinControl*, std::size_t>> controls;
    // Each parent gets the rank of its first appearance. For example, controls on page A, then
    // page B, then page A again get ranks 0, 1 and 0, so all of A's controls sort before B's.
    std::map<const QWidget*, std::size_t> parentRank;
    for (const auto& component : components_) {
        auto* control = dynamic_cast<TWinControl*>(component.get());
        // A negative tab order leaves the control out of the chain.
        if (control != nullptr && control->TabOrder() >= 0) {
            const QWidget* parent = widgetOf(*control)->parentWidget();
            // The size is read before inserting, so a new parent gets the next rank and an
            // existing one keeps its rank.
            parentRank.try_emplace(parent, parentRank.size());
            controls.emplace_back(control, parentRank[parent]);
        }
    }
    // The stable sort keeps creation order among controls with equal tab orders under the same
    // parent.
    std::stable_sort(controls.begin(), controls.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second
                                    : a.first->TabOrder() < b.first->TabOrder();
    });
    // Links each control to the next one; fewer than two controls links nothing.
    for (std::size_t i = 1; i < controls.size(); ++i) {
        QWidget::setTabOrder(widgetOf(*controls[i - 1].first), widgetOf(*controls[i].first));
    }
}

// --- TApplication -----------------------------------------------------------------------------

namespace {

std::unique_ptr<QApplication> makeApplication(int& argc, char** argv) {
    // Runs before the QApplication is constructed, which is when Qt picks its platform.
    PreferXWayland();
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

TApplication::TApplication(int& argc, char** argv)
    : app_(makeApplication(argc, argv))
    , platformTexts_(std::make_unique<QTranslator>()) {
    // The desktop's language as the environment gives it (LANGUAGE, LC_ALL, LC_MESSAGES,
    // LANG); where Qt has no translation for it, its texts stay English.
    if (platformTexts_->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // The translator is installed only when loading succeeded.
        QCoreApplication::installTranslator(platformTexts_.get());
    }
}

TApplication::~TApplication() {
    // Reset before any member is destroyed, so the main form's widgets go while the QApplication
    // still exists.
    mainForm_.reset();
}

void TApplication::Initialize() {
    // The event loop ends when the last window closes.
    QApplication::setQuitOnLastWindowClosed(true);
}

void TApplication::SetTitle(std::string_view title) {
    applicationTitle() = toQt(title);
}

void TApplication::SetDesktopFileName(std::string_view id) {
    QGuiApplication::setDesktopFileName(toQt(id));
}

void TApplication::SetApplicationName(std::string_view name) {
    QCoreApplication::setApplicationName(toQt(name));
}

int TApplication::Run() {
    if (mainForm_) {
        mainForm_->Show();
    }
    // Returns the event loop's exit code once the loop ends.
    return QApplication::exec();
}

} // namespace divanel::platform
