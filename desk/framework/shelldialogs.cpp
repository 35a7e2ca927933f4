/*
 * Builds the login, input and about dialogs from resource forms and runs them modally, and wraps
 * Qt's file dialog for filters written with "|". The form dialogs share one path: load the form,
 * find its controls by number, fill them, run exec(), and copy the input back only after
 * acceptance. A form that cannot be loaded gives the caller the same answer as Cancel. The login
 * dialog also publishes itself in a global pointer while it runs.
 */
#include "desk/framework/shelldialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "common/faxapputils.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "framework.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kDlgLogin = 154;
constexpr unsigned kDlgInput = 104;
constexpr unsigned kDlgAbout = 101;
// Serves both as the icon's resource id and as the number of the label showing it, so the form and
// the icon resource must change together. The same holds for kProgramIcon.
constexpr unsigned kIconLogin = 1856;
constexpr unsigned kProgramIcon = 2115;

// Not an owner: DoModal sets it just before exec() and clears it right after, before the dialog is
// destroyed.
QDialog* g_activeLogin = nullptr;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Relies on the form naming its button box "buttons"; without one nothing is connected. The login
// dialog does its own wiring because its OK must pass checkFields first.
void connectButtons(QDialog* dialog) {
    if (auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons")) {
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
}

bool blank(const std::string& text) {
    return fax::text::trim(text).empty();
}

}  // namespace

CPasswd::CPasswd(CWnd* parent, const std::string& user, const std::string& password, int remember,
                 const std::string& message)
    : m_password(password),
      m_user(user),
      m_remember(remember),
      m_message(message),
      m_parent(parent ? parent->widget() : nullptr) {}

CPasswd::~CPasswd() = default;

// The user name is checked first, so when both fields are blank only its message is returned. Text
// made up of blanks counts as empty here, but the fields themselves are not trimmed.
std::string CPasswd::checkFields(const std::string& user, const std::string& password) {
    if (blank(user))
        return fax::platform::loadString(fax::strid::USER_NAME_EMPTY);
    if (blank(password))
        return fax::platform::loadString(fax::strid::PASSWORD_EMPTY);
    return {};
}

QDialog* CPasswd::activeDialog() {
    return g_activeLogin;
}

// The members change only on IDOK; every other way out leaves them as they were.
int CPasswd::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgLogin, m_parent);
    if (!dialog)
        return IDCANCEL;
    auto* user = resControl<QLineEdit>(dialog.get(), 5345);
    auto* password = resControl<QLineEdit>(dialog.get(), 5294);
    auto* remember = resControl<QCheckBox>(dialog.get(), 5157);
    auto* message = resControl<QLabel>(dialog.get(), 5512);
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
    // These controls are all required, and a form lacking one is never shown. The icon label below
    // is optional.
    if (!user || !password || !remember || !message || !buttons)
        return IDCANCEL;
    if (auto* icon = resControl<QLabel>(dialog.get(), kIconLogin))
        icon->setPixmap(resIcon(kIconLogin).pixmap(32, 32));
    user->setText(q(m_user));
    password->setText(q(m_password));
    remember->setChecked(m_remember != 0);
    message->setText(q(m_message));
    QDialog* d = dialog.get();
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    // The captured references are to locals of DoModal, which stay alive because exec() returns
    // before they go out of scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [&] {
        const std::string problem =
            checkFields(user->text().toStdString(), password->text().toStdString());
        // A failed check keeps the dialog open and replaces the initial message. User "ann" with a
        // password of two blanks, for instance, shows the PASSWORD_EMPTY text.
        if (!problem.empty()) {
            message->setText(q(problem));
            return;
        }
        d->accept();
    });
    (m_user.empty() ? user : password)->setFocus();
    g_activeLogin = d;
    const int result = dialog->exec();
    g_activeLogin = nullptr;
    if (result != QDialog::Accepted)
        return IDCANCEL;
    m_user = user->text().toStdString();
    m_password = password->text().toStdString();
    m_remember = remember->isChecked() ? 1 : 0;
    return IDOK;
}

// False can mean Cancel, a missing form or control, or a null value pointer, and the string is
// untouched in each case. An empty text confirmed with OK still returns true.
bool CDlgInput::ask(QWidget* parent, const std::string& title, const std::string& prompt,
                    std::string* value) {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgInput, parent);
    auto* label = dialog ? resControl<QLabel>(dialog.get(), 5494) : nullptr;
    auto* edit = dialog ? resControl<QLineEdit>(dialog.get(), 5336) : nullptr;
    if (!label || !edit || !value)
        return false;
    connectButtons(dialog.get());
    dialog->setWindowTitle(q(title));
    label->setText(q(prompt));
    edit->setText(q(*value));
    if (dialog->exec() != QDialog::Accepted)
        return false;
    *value = edit->text().toStdString();
    return true;
}

int CAboutDlg::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgAbout, m_parent);
    if (!dialog)
        return IDCANCEL;
    connectButtons(dialog.get());
    // The icon and version labels are optional: the box runs without them.
    if (auto* icon = resControl<QLabel>(dialog.get(), kProgramIcon))
        icon->setPixmap(resIcon(kProgramIcon).pixmap(48, 48));
    if (auto* version = resControl<QLabel>(dialog.get(), 5539))
        version->setText(q(CFaxAppUtils::GetCurrentFileVersion()));
    return dialog->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Takes the parts in pairs. "Fax (*.tif;*.fax)|*.tif;*.fax||" splits into four parts: the first
// pair becomes "Fax (*.tif *.fax)", and the empty second pair is skipped.
QString qtFileFilter(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // A last description without a pattern is left out, since i + 1 must still be a valid index.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns in the parentheses, separated by blanks, not by ";".
        const QString description = parts[i].section('(', 0, 0).trimmed();
        QString pattern = parts[i + 1].trimmed();
        pattern.replace(';', ' ');
        if (description.isEmpty() || pattern.isEmpty())
            continue;
        out << description + " (" + pattern + ")";
    }
    return out.join(";;");
}

std::string chooseFileName(QWidget* parent, bool open, const std::string& filter,
                           const char* extension) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Opening needs a file that exists, while saving also accepts a new name.
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilter(qtFileFilter(filter));
    dialog.setDefaultSuffix(extension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}
