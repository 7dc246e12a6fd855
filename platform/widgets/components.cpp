/*
 * Implements the form components on Qt widgets. Each component owns or wraps one QObject made as a
 * child of its parent's widget, so Qt's parent ownership frees the widgets with the form window.
 * User handlers run through RunHandler, which turns any exception into an error box so it never
 * reaches Qt's event loop. TForm owns the window, its components and an application-wide Enter-key
 * filter that clicks the default button of the page holding the focus. TApplication owns the
 * QApplication and a main form, and Run shows that form before entering the event loop.
 */
#include "platform/widgets/components.hpp"

#include "platform/text/text.hpp"
#include "platform/widgets/listview.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <exception>
#include <map>
#include <stdexcept>

namespace divanel::platform {

namespace {

QString toQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// clBtnFace is a marker value that maps to the palette's button colour. Any other value is decoded
// as 0x00BBGGRR, so RGB(1, 2, 3), which is 0x030201, gives red 1, green 2 and blue 3, and the top
// byte is ignored.
QColor toQColor(TColor color) {
    if (color == clBtnFace) {
        return QApplication::palette().color(QPalette::Button);
    }
    return {static_cast<int>(color & 0xFFU), static_cast<int>((color >> 8U) & 0xFFU),
            static_cast<int>((color >> 16U) & 0xFFU)};
}

// Pages are marked so the Enter key can tell which page a control is on.
constexpr const char* kPageProperty = "divanelPage";

// The caption of error boxes: the program's title once it has set one.
QString& applicationTitle() {
    // Starts as Qt's application name on first use; TApplication::SetTitle overwrites it.
    static QString title = QApplication::applicationName();
    return title;
}

QWidget* dialogParent() {
    // Null when no window of the application is active, which makes the box a top-level window.
    return QApplication::activeWindow();
}

class ShapeWidget final : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill = Qt::white;

protected:
    // The outline rectangle is one pixel smaller, so its right and bottom edges fall inside the
    // widget.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// The picture is decoded when it is first drawn: a window whose picture sits on a page not yet
// shown starts without paying for the decoder.
class ImageWidget final : public QWidget {
public:
    using QWidget::QWidget;
    QByteArray jpeg;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        // Decoded once. The bytes are dropped either way, so an image that fails to decode is
        // never retried and nothing is drawn.
        if (image_.isNull() && !jpeg.isEmpty()) {
            image_.loadFromData(jpeg, "JPEG");
            jpeg.clear();
        }
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), image_);
    }

private:
    QImage image_;
};

// Enter presses the default button of the page that holds the focus.
class EnterKey final : public QObject {
public:
    // Keeps a reference to the form's component list, so it must be destroyed before that list;
    // TForm's destructor does this.
    EnterKey(QWidget* window, const std::vector<std::unique_ptr<TComponent>>& components)
        : window_(window)
        , components_(components) {}

protected:
    // Installed on the whole application, so it sees every key press to every object and keeps
    // only those inside its own window.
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
        // The keypad flag is masked off, so keypad Enter counts as a plain Enter.
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            if (TButton* button = defaultButtonFor(focus)) {
                button->Click();
            }
        }
        // Every Return or Enter in this window is consumed, even with modifiers or no default
        // button, so the focused widget never receives it.
        return true;
    }

private:
    // Walks up from the focus to the nearest marked page and takes the first default button on it,
    // in creation order. If that button is hidden or disabled, the result is null even when a
    // later default button is usable.
    TButton* defaultButtonFor(QWidget* focus) const {
        QWidget* page = focus;
        while (page != nullptr && !page->property(kPageProperty).toBool()) {
            page = page->parentWidget();
        }
        if (page == nullptr || !page->isVisible()) {
            return nullptr;
        }
        for (const auto& component : components_) {
            auto* button = dynamic_cast<TButton*>(component.get());
            if (button != nullptr && button->Default() && page->isAncestorOf(button->Widget())) {
                const QWidget* widget = button->Widget();
                return widget->isVisible() && widget->isEnabled() ? button : nullptr;
            }
        }
        return nullptr;
    }

    QWidget* window_;
    const std::vector<std::unique_ptr<TComponent>>& components_;
};

} // namespace

// An empty handler does nothing. std::exception shows its what() text, and anything else shows a
// fixed message.
void RunHandler(const TNotifyEvent& handler) {
    if (!handler) {
        return;
    }
    try {
        handler();
    } catch (const std::exception& error) {
        ShowException(error.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

void ShowException(std::string_view message) {
    // exec() runs a nested event loop, so the caller waits until the box is closed.
    QMessageBox box(QMessageBox::Critical, applicationTitle(), toQt(message), QMessageBox::Ok,
                    dialogParent());
    box.exec();
}

// --- TControl ---------------------------------------------------------------------------------

TControl::TControl(std::string name, QWidget* widget)
    : TComponent(std::move(name))
    , widget_(widget) {
    // The component name becomes the object name, which ActivePage later reads back from the
    // current page widget.
    widget_->setObjectName(QString::fromStdString(Name()));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

int TControl::Left() const {
    return widget_->x();
}

int TControl::Top() const {
    return widget_->y();
}

int TControl::Width() const {
    return widget_->width();
}

int TControl::Height() const {
    return widget_->height();
}

void TControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}

bool TControl::Enabled() const {
    return widget_->isEnabled();
}

// Qt counts a widget as hidden while any ancestor is hidden, so a control on an unshown page
// reports false.
bool TControl::Visible() const {
    return widget_->isVisible();
}

void TControl::SetFont(const TFont& font) {
    QFont qfont;
    // The machine may lack the named face; the nearest sans serif it has stands in.
    qfont.setFamilies(
        {toQt(font.Name), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    qfont.setStyleHint(QFont::SansSerif);
    qfont.setPixelSize(std::abs(font.Height));
    qfont.setBold(font.Bold);
    widget_->setFont(qfont);
}

void TControl::SetAccessibleName(std::string_view name) {
    widget_->setAccessibleName(toQt(name));
}

void TControl::SetAccessibleDescription(std::string_view description) {
    widget_->setAccessibleDescription(toQt(description));
}

// --- TWinControl ------------------------------------------------------------------------------

void TWinControl::SetTabOrder(int order) {
    // ApplyTabOrder reads this. A negative value, the default, leaves the control out of the
    // chain.
    tabOrder_ = order;
}

void TWinControl::SetFocus() {
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const {
    return Widget()->hasFocus();
}

// --- TNotebook --------------------------------------------------------------------------------

TNotebook::TNotebook(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new QStackedWidget(parent.Widget()))
    , stack_(static_cast<QStackedWidget*>(Widget())) {}

// The property marks the widget as a page for EnterKey. Pages are held by unique_ptr, so returned
// references stay valid as more are added.
TPage& TNotebook::AddPage(std::string pageName) {
    auto* widget = new QWidget(stack_);
    widget->setProperty(kPageProperty, true);
    stack_->addWidget(widget);
    pages_.push_back(std::make_unique<TPage>(std::move(pageName), widget));
    return *pages_.back();
}

// Linear search by name; the first match wins, and an unknown name throws std::invalid_argument.
TPage& TNotebook::Page(std::string_view pageName) const {
    for (const auto& page : pages_) {
        if (page->Name() == pageName) {
            return *page;
        }
    }
    throw std::invalid_argument("Page '" + std::string(pageName) + "' not found");
}

void TNotebook::SetActivePage(std::string_view pageName) {
    // An unknown name throws before anything changes, so the current page stays as it was.
    stack_->setCurrentWidget(Page(pageName).Widget());
}

std::string TNotebook::ActivePage() const {
    // Empty while the notebook has no pages.
    return stack_->currentWidget() == nullptr ? std::string()
                                              : stack_->currentWidget()->objectName().toStdString();
}

// --- TShape, TLabel, TImage -------------------------------------------------------------------

TShape::TShape(std::string name, TWinControl& parent)
    : TControl(std::move(name), new ShapeWidget(parent.Widget())) {}

void TShape::SetBrushColor(TColor color) {
    // update() only schedules a repaint; the new colour is drawn on the next paint event.
    static_cast<ShapeWidget*>(Widget())->fill = toQColor(color);
    Widget()->update();
}

TLabel::TLabel(std::string name, TWinControl& parent)
    : TControl(std::move(name), new QLabel(parent.Widget()))
    , label_(static_cast<QLabel*>(Widget())) {
    // Plain text, so a caption containing markup is shown literally.
    label_->setTextFormat(Qt::PlainText);
    label_->setAutoFillBackground(false);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetCaption(std::string_view caption) {
    label_->setText(toQt(caption));
}

std::string TLabel::Caption() const {
    return label_->text().toStdString();
}

void TLabel::SetAlignment(TAlignment alignment) {
    // Every alignment other than taCenter is drawn left-aligned.
    label_->setAlignment((alignment == TAlignment::taCenter ? Qt::AlignHCenter : Qt::AlignLeft) |
                         Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize) {
    // Sizes the label to its current text once. False does nothing, and captions set later do not
    // resize it.
    if (autoSize) {
        label_->adjustSize();
    }
}

TImage::TImage(std::string name, TWinControl& parent)
    : TControl(std::move(name), new ImageWidget(parent.Widget())) {}

void TImage::LoadJpeg(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot load picture " + path + ": " +
                                 file.errorString().toStdString());
    }
    // The whole file is read now, but decoding waits for the first paint.
    QByteArray jpeg = file.readAll();
    // A JPEG starts with its start-of-image marker; anything else is not a picture we can draw.
    if (!jpeg.startsWith("\xFF\xD8\xFF")) {
        throw std::runtime_error("Cannot load picture " + path + ": not a JPEG file");
    }
    static_cast<ImageWidget*>(Widget())->jpeg = std::move(jpeg);
    Widget()->update();
}

// --- TButton, TEdit ---------------------------------------------------------------------------

TButton::TButton(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new QPushButton(parent.Widget()))
    , button_(static_cast<QPushButton*>(Widget())) {
    // Without auto-default, a focused button does not become Qt's Enter target, so Enter is
    // handled only by EnterKey and the Default flag.
    button_->setAutoDefault(false);
    // The handler is read when the click comes, so a handler set after construction is used.
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { RunHandler(onClick_); });
}

void TButton::SetCaption(std::string_view caption) {
    button_->setText(toQt(caption));
}

void TButton::SetDefault(bool isDefault) {
    // EnterKey reads this flag; setDefault only changes how the button is drawn.
    default_ = isDefault;
    button_->setDefault(isDefault); // drawn as the default button
}

void TButton::Click() {
    // Guards programmatic clicks, as from EnterKey, since those bypass Qt's own disabled check.
    if (button_->isEnabled()) {
        RunHandler(onClick_);
    }
}

TEdit::TEdit(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new QLineEdit(parent.Widget()))
    , edit_(static_cast<QLineEdit*>(Widget())) {
    // Lifts QLineEdit's default limit of 32767 characters.
    edit_->setMaxLength(INT_MAX);
}

std::string TEdit::Text() const {
    return holdToWindows1252(edit_->text().toStdString());
}

void TEdit::SetText(std::string_view text) {
    edit_->setText(toQt(text));
}

void TEdit::Clear() {
    edit_->clear();
}

// --- TListBox ---------------------------------------------------------------------------------

TListBox::TListBox(std::string name, TWinControl& parent)
    : TWinControl(std::move(name), new ListView(items_, parent.Widget()))
    , view_(static_cast<ListView*>(Widget())) {
    // Each change to the items tells the view to refresh.
    items_.SetOnChange([this] { view_->itemsChanged(); });
}

void TListBox::SetTopIndex(std::size_t index) {
    // Indexes above INT_MAX are clamped to INT_MAX, since the view counts rows in int.
    view_->setTopIndex(static_cast<int>(std::min<std::size_t>(index, INT_MAX)));
}

std::size_t TListBox::TopIndex() const {
    return static_cast<std::size_t>(view_->topIndex());
}

void TListBox::SetPopupMenu(TPopupMenu* menu) {
    if (menu == nullptr) {
        view_->onContextMenu = nullptr;
        return;
    }
    // The menu is held by raw pointer and receives the point as screen coordinates. Passing null
    // clears the handler.
    view_->onContextMenu = [menu](const QPoint& at) { menu->Popup(at.x(), at.y()); };
}

// --- TPopupMenu, TMenuItem --------------------------------------------------------------------

TMenuItem::TMenuItem(std::string name, QObject* action)
    : TComponent(std::move(name)) {
    action->setObjectName(QString::fromStdString(Name()));
    // A menu choice and a direct Click() both run the handler through RunHandler.
    QObject::connect(static_cast<QAction*>(action), &QAction::triggered, action,
                     [this] { Click(); });
}

void TMenuItem::Click() {
    RunHandler(onClick_);
}

TPopupMenu::TPopupMenu(std::string name, TWinControl& owner)
    : TComponent(std::move(name))
    , menu_(new QMenu(owner.Widget())) {
    menu_->setObjectName(QString::fromStdString(Name()));
}

TPopupMenu::~TPopupMenu() = default;

TMenuItem& TPopupMenu::AddItem(std::string itemName, std::string_view caption) {
    QAction* action = menu_->addAction(toQt(caption));
    // The QAction belongs to the QMenu; the item object owning it here only routes its trigger to
    // the handler.
    items_.push_back(std::make_unique<TMenuItem>(std::move(itemName), action));
    return *items_.back();
}

void TPopupMenu::Popup(int screenX, int screenY) {
    menu_->popup(QPoint(screenX, screenY));
}

// --- TTimer -----------------------------------------------------------------------------------

TTimer::TTimer(std::string name, TWinControl& owner)
    : TComponent(std::move(name))
    , timer_(new QTimer(owner.Widget())) {
    timer_->setObjectName(QString::fromStdString(Name()));
    // The default coarse timer may fire up to 5 % late; the pause must be a second.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(1000);
    // The interval is preset to 1000 ms until SetInterval changes it.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { RunHandler(onTimer_); });
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
    // Does nothing when the timer is already in the requested state, so enabling twice does not
    // restart the count.
    if (enabled == timer_->isActive()) {
        return;
    }
    if (!enabled) {
        timer_->stop();
        return;
    }
    timer_->start();
    // start() leaves the timer inactive when the system gives no timer, and that is reported as an
    // exception.
    if (!timer_->isActive()) {
        throw std::runtime_error("Not enough timers available");
    }
}

bool TTimer::Enabled() const {
    return timer_->isActive();
}

void TTimer::SetInterval(int milliseconds) {
    timer_->setInterval(milliseconds);
}

int TTimer::Interval() const {
    return timer_->interval();
}

// --- TSaveDialog -----------------------------------------------------------------------------

namespace {

TSaveDialog::Answer& answerForTesting() {
    // One answer shared by every TSaveDialog in the process; an empty function means the real
    // dialog is shown.
    static TSaveDialog::Answer answer;
    return answer;
}

// "Text files (*.txt)|*.txt|All|*" as the dialog's filters; a description that does not show
// its pattern gets it added, since that is where the dialog reads the pattern from.
QStringList nameFilters(std::string_view filter) {
    const QStringList parts = toQt(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in description and pattern pairs, and an odd trailing part is ignored. "Text
    // files (*.txt)|*.txt|All|*" gives "Text files (*.txt)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        filters << (description.contains(QLatin1Char('(') + pattern + QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters;
}

} // namespace

TSaveDialog::TSaveDialog(std::string name, TWinControl& owner)
    : TComponent(std::move(name))
    , owner_(owner.Widget()) {}

void TSaveDialog::SetFilter(std::string_view filter) {
    filter_ = filter;
}

void TSaveDialog::AnswerForTesting(Answer answer) {
    answerForTesting() = std::move(answer);
}

bool TSaveDialog::Execute() {
    if (answerForTesting()) {
        // A testing answer decides alone. An empty optional means cancel and leaves the previous
        // file name in place.
        const std::optional<std::string> path = answerForTesting()(*this);
        if (path) {
            fileName_ = *path;
        }
        return path.has_value();
    }
    // The dialog keeps its history and last folder in the user's settings; pointing them at a
    // folder that goes away with the dialog leaves nothing behind and remembers nothing.
    const QTemporaryDir forgotten;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, forgotten.path());
    QFileDialog dialog(owner_->window());
    dialog.setObjectName(QString::fromStdString(Name()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Choosing an existing file returns it without asking before it is overwritten.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(filter_));
    // Opens in the process's current directory with the last chosen name already filled in.
    dialog.setDirectory(QDir::currentPath());
    dialog.selectFile(toQt(fileName_));
    // A cancelled dialog, or one accepted with nothing selected, keeps the previous file name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName_ = dialog.selectedFiles().constFirst().toStdString();
    return true;
}

// --- MessageDlg -------------------------------------------------------------------------------

TModalResult MessageDlg(std::string_view text, TMsgDlgType type,
                        const std::vector<TMsgDlgBtn>& /*buttons: OK is the only kind*/) {
    static const std::map<TMsgDlgType, std::pair<QMessageBox::Icon, const char*>> kinds{
        {TMsgDlgType::mtWarning, {QMessageBox::Warning, "Warning"}},
        {TMsgDlgType::mtError, {QMessageBox::Critical, "Error"}},
        {TMsgDlgType::mtInformation, {QMessageBox::Information, "Information"}},
        {TMsgDlgType::mtConfirmation, {QMessageBox::Question, "Confirm"}}};
    // at() throws std::out_of_range for a type missing from the table. Whatever the buttons asked
    // for, the box has only OK, and mrOk is returned.
    const auto& [icon, caption] = kinds.at(type);
    QMessageBox box(icon, QString::fromLatin1(caption), toQt(text), QMessageBox::Ok,
                    dialogParent());
    box.exec();
    return TModalResult::mrOk;
}

// --- TForm ------------------------------------------------------------------------------------

TForm::TForm(std::string name)
    : TWinControl(name, new QWidget(nullptr)) {
    // window_ owns the top-level widget, which has no Qt parent to free it.
    window_.reset(Widget());
    // Title, system menu, minimise and close only; with no maximise button and a fixed client
    // size, the window cannot be resized.
    window_->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    window_->setAutoFillBackground(true);
    // Made after the window exists and installed on the whole application; Qt drops the filter
    // when keys_ is destroyed.
    keys_ = std::make_unique<EnterKey>(window_.get(), components_);
    QApplication::instance()->installEventFilter(keys_.get());
}

TForm::~TForm() {
    // Controls go first, while the window they live in still exists; then the window.
    components_.clear();
    keys_.reset();
    window_.reset();
}

void TForm::SetCaption(std::string_view caption) {
    window_->setWindowTitle(toQt(caption));
}

void TForm::SetClientSize(int width, int height) {
    // The size is fixed, so it also sets the minimum and maximum.
    window_->setFixedSize(width, height);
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
    if (const QScreen* screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        // Centres on the screen's available area. With an area of 1920 by 1040 at the origin and a
        // 400 by 300 window, the centre (959, 519) minus (200, 150) gives (759, 369).
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    // Focus is set before show, so the control already holds it when the window first appears.
    if (activeControl_ != nullptr) {
        activeControl_->SetFocus();
    }
    window_->show();
    window_->activateWindow();
}

void TForm::ApplyTabOrder() {
    // Controls in the order they were created, which puts each page's controls together and
    // the pages in their order; within a parent, by tab order.
    std::vector<std::pair<TWinControl*, std::size_t>> controls;
    std::map<const QWidget*, std::size_t> parentRank;
    for (const auto& component : components_) {
        auto* control = dynamic_cast<TWinControl*>(component.get());
        if (control != nullptr && control->TabOrder() >= 0) {
            const QWidget* parent = control->Widget()->parentWidget();
            // try_emplace records the map's size before insertion, so parents are ranked 0, 1, 2
            // in order of first appearance, and later controls reuse that rank.
            parentRank.try_emplace(parent, parentRank.size());
            controls.emplace_back(control, parentRank[parent]);
        }
    }
    // Page A controls with orders 2 and 1, followed by a page B control with order 0, sort to A1,
    // A2, B0. The stable sort keeps creation order for equal tab orders.
    std::stable_sort(controls.begin(), controls.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second
                                    : a.first->TabOrder() < b.first->TabOrder();
    });
    for (std::size_t i = 1; i < controls.size(); ++i) {
        // Chains consecutive pairs, so Tab moves through the sorted list in order.
        QWidget::setTabOrder(controls[i - 1].first->Widget(), controls[i].first->Widget());
    }
}

// --- TApplication -----------------------------------------------------------------------------

TApplication::TApplication(int& argc, char** argv)
    : app_(std::make_unique<QApplication>(argc, argv)) {}

TApplication::~TApplication() {
    // The main form is destroyed first, while the QApplication that its widgets need still exists;
    // app_ is destroyed after this body runs.
    mainForm_.reset();
}

void TApplication::Initialize() {
    QApplication::setQuitOnLastWindowClosed(true);
}

void TApplication::SetTitle(std::string_view title) {
    applicationTitle() = toQt(title);
}

void TApplication::SetDesktopFileName(std::string_view id) {
    QGuiApplication::setDesktopFileName(toQt(id));
}

int TApplication::Run() {
    // Shows the main form, if one was set, and then blocks in Qt's event loop until it quits,
    // returning the loop's exit code.
    if (mainForm_) {
        mainForm_->Show();
    }
    return QApplication::exec();
}

} // namespace divanel::platform
