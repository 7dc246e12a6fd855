#include "platform/widgets/dialogs.hpp"

#include "platform/widgets/qt_bridge.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace divanel::platform {

// --- TSaveDialog -----------------------------------------------------------------------------

namespace {

// While it lives, Qt's user settings are kept in the given folder; then in the user's own again.
class ForgetSettings {
public:
    explicit ForgetSettings(const QString& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    }
    ~ForgetSettings() {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
    ForgetSettings(const ForgetSettings&) = delete;
    ForgetSettings& operator=(const ForgetSettings&) = delete;
};

// "Text files (*.txt)|*.txt|All|*" as the dialog's filters; a description that does not show
// its pattern gets it added, since that is where the dialog reads the pattern from.
QStringList nameFilters(std::string_view filter) {
    const QStringList parts = toQt(filter).split(QLatin1Char('|'));
    QStringList filters;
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
    , owner_(widgetOf(owner)) {}

void TSaveDialog::SetFilter(std::string_view filter) {
    filter_ = filter;
}

bool TSaveDialog::Execute() {
    // The dialog reads its history and last folder from the user's settings and writes them
    // back as it goes; pointing the settings at a folder that goes away with the dialog leaves
    // nothing behind and remembers nothing.
    const QTemporaryDir forgotten;
    const ForgetSettings forget(forgotten.path());
    QFileDialog dialog(owner_->window());
    dialog.setObjectName(QString::fromStdString(Name()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(filter_));
    dialog.setDirectory(initialDir_.empty() ? QDir::currentPath() : toQt(initialDir_));
    dialog.selectFile(toQt(fileName_));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName_ = dialog.selectedFiles().constFirst().toStdString();
    return true;
}

// --- MessageDlg -------------------------------------------------------------------------------

TModalResult MessageDlg(std::string_view text, TMsgDlgType /*type: a warning is the only kind*/,
                        const std::vector<TMsgDlgBtn>& /*buttons: OK is the only kind*/) {
    showMessageBox(QMessageBox::Warning, QStringLiteral("Warning"), toQt(text));
    return TModalResult::mrOk;
}

void showMessageBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, dialogParent());
    // The standard button's text would follow the desktop's language.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.exec();
}

} // namespace divanel::platform
