/*
 * Runs modal dialogs built from numbered form resources and supplies one settings page for a host
 * to embed. Each DoModal builds its form, looks up the controls, gives up with IDCANCEL when a
 * required one is missing, fills them from its members and hands over to runDialog. The callback
 * passed there copies the controls back into the members and decides whether OK may close the
 * dialog. The layout page has no loop of its own: page() must build the widget before OnOK() reads
 * it and stores the flags.
 */
#include "desk/controls/smalldialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "host/faxhosthelper.h"
#include "iconfigfactory.h"
#include "ifaxconnectconfig.h"
#include "ifaxoptionconfig.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kDlgAccount = 157;
constexpr unsigned kPageLayout = 107;
constexpr unsigned kDlgLocalPassword = 2495;
constexpr unsigned kDlgCategory = 214;

// Borrowed pointer to the innermost dialog in runDialog; the DoModal that built the dialog owns
// it.
QDialog* g_activeSmallDialog = nullptr;

QString toQ(const std::string& text) {
    return QString::fromStdString(text);
}

std::string s(const QLineEdit* edit) {
    return edit ? edit->text().toStdString() : std::string();
}

QWidget* widgetOf(CWnd* wnd) {
    // A window that is given decides alone, even if its widget is null; the main window stands in
    // only when no window is given.
    if (wnd)
        return wnd->widget();
    CWinAppTarget* app = CWinAppTarget::instance();
    return app && app->m_pMainWnd ? app->m_pMainWnd->widget() : nullptr;
}

// The framework's message box: the application's name as caption, an OK button.
void messageBox(QWidget* parent, unsigned stringId) {
    QMessageBox::warning(parent, resString(fax::strid::APP_TITLE), resString(stringId));
}

// Runs the dialog; OK goes through accept, which may keep the dialog open.
template <class Accept>
int runDialog(QDialog* dialog, Accept&& accept) {
    // The button box is found by its object name. Without it nothing could accept the dialog, so
    // it is not shown and counts as cancelled.
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttons");
    if (!buttons)
        return IDCANCEL;
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // Capturing accept by reference works because exec() below blocks, so the callable outlives
    // each click handled there.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, &accept] {
        if (accept())
            dialog->accept();
    });
    // Saved so that dialogs can nest: if A opens B, the pointer is B while B runs, then A again,
    // and null once A ends.
    QDialog* outer = g_activeSmallDialog;
    g_activeSmallDialog = dialog;
    const int result = dialog->exec();
    g_activeSmallDialog = outer;
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

IFaxOptionConfig* dialogOptions() {
    IConfigFactory* config = GetConfigFactory();
    return config ? config->getOptionConfig() : nullptr;
}

}  // namespace

QDialog* activeSmallDialog() {
    return g_activeSmallDialog;
}

// ---- CChangeUserPwdDlg

CChangeUserPwdDlg::CChangeUserPwdDlg(IFaxUser::USER_DATA* user, IFaxFolder* server, CWnd* parent)
    : m_user(user), m_server(server), m_parent(widgetOf(parent)) {
    // The fields work on copies, so cancelling leaves the caller's record as it was.
    if (m_user) {
        m_login = m_user->name;
        m_extension = m_user->extension;
        m_displayName = m_user->displayName;
        m_mail = m_user->email;
    }
}

int CChangeUserPwdDlg::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgAccount, m_parent);
    QDialog* d = dialog.get();
    auto* login = resControl<QLineEdit>(d, 5256);
    auto* name = resControl<QLineEdit>(d, 5320);
    auto* extension = resControl<QLineEdit>(d, 5220);
    auto* mail = resControl<QLineEdit>(d, 5259);
    auto* current = resControl<QLineEdit>(d, 5288);
    auto* fresh = resControl<QLineEdit>(d, 5282);
    auto* repeat = resControl<QLineEdit>(d, 5283);
    auto* box = resControl<QCheckBox>(d, 5141);
    auto* buttons = d ? d->findChild<QDialogButtonBox*>("buttons") : nullptr;
    if (!m_user || !login || !name || !extension || !mail || !current || !fresh || !repeat ||
        !box || !buttons)
        return IDCANCEL;
    login->setText(toQ(m_login));
    extension->setText(toQ(m_extension));
    name->setText(toQ(m_displayName));
    mail->setText(toQ(m_mail));
    box->setChecked(false);
    // The box is unticked before its signal is connected, so the starting disabled state has to be
    // set by hand.
    for (QLineEdit* edit : {current, fresh, repeat}) {
        edit->clear();
        edit->setEnabled(false);
    }
    QObject::connect(box, &QCheckBox::toggled, d, [=](bool on) {
        for (QLineEdit* edit : {current, fresh, repeat})
            edit->setEnabled(on);
    });
    // Users kept outside the appliance cannot change their details here: the data is only shown.
    IFaxConnectConfig* account = m_server ? FaxHostHelper::getConnectConifg(m_server) : nullptr;
    // A null server or a missing configuration is treated like an absent feature: OK is hidden.
    if (!account || !account->hasFeature(IFaxConnectConfig::FEATURE_LOCAL_USERS))
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok))
            ok->hide();
    // The members take what was typed before any check, so they may hold refused input after a
    // cancel. The user record is written only once the checks have passed, so IDCANCEL means it is
    // unchanged.
    return runDialog(d, [&] {
        m_displayName = s(name);
        m_mail = s(mail);
        m_changePassword = box->isChecked();
        m_currentPassword = s(current);
        m_newPassword = s(fresh);
        m_repeatPassword = s(repeat);
        if (m_changePassword) {
            if (m_currentPassword != m_user->password) {
                messageBox(d, fax::strid::CURRENT_PASSWORD_WRONG);
                return false;
            }
            if (m_newPassword.empty()) {
                messageBox(d, fax::strid::NEW_PASSWORD_EMPTY);
                return false;
            }
            // With "b" as new and "c" as repeated password, both are wiped for retyping, while the
            // current password stays filled in and the dialog stays open.
            if (m_newPassword != m_repeatPassword) {
                messageBox(d, fax::strid::NEW_PASSWORDS_DIFFER);
                m_newPassword.clear();
                m_repeatPassword.clear();
                fresh->clear();
                repeat->clear();
                return false;
            }
            m_user->password = m_newPassword;
        }
        m_user->email = m_mail;
        m_user->displayName = m_displayName;
        return true;
    });
}

// ---- CLayoutPage

CLayoutPage::CLayoutPage() {
    // Without a configuration the flags keep their default, false.
    if (IFaxOptionConfig* opts = dialogOptions()) {
        m_showServerList = opts->getShowServerList();
        m_showPreviewPane = opts->getShowPreviewPane();
        m_showPhoneList = opts->getShowPhoneList();
    }
}

CLayoutPage::~CLayoutPage() = default;

QWidget* CLayoutPage::page(QWidget* parent) {
    // Later calls return the same widget and ignore the parent they pass.
    if (m_page)
        return m_page;
    m_page = resDialogForm(kPageLayout, parent);
    if (auto* box = resControl<QCheckBox>(m_page, 5160))
        box->setChecked(m_showServerList);
    if (auto* box = resControl<QCheckBox>(m_page, 5145))
        box->setChecked(m_showPreviewPane);
    if (auto* box = resControl<QCheckBox>(m_page, 5144))
        box->setChecked(m_showPhoneList);
    return m_page;
}

void CLayoutPage::OnOK() {
    // A box the form lacks leaves its flag at the value it already had.
    if (auto* box = resControl<QCheckBox>(m_page, 5160))
        m_showServerList = box->isChecked();
    if (auto* box = resControl<QCheckBox>(m_page, 5145))
        m_showPreviewPane = box->isChecked();
    if (auto* box = resControl<QCheckBox>(m_page, 5144))
        m_showPhoneList = box->isChecked();
    if (IFaxOptionConfig* opts = dialogOptions())
        opts->setPanes(m_showServerList, false, m_showPreviewPane);
}

// ---- CLocalPwd

CLocalPwd::CLocalPwd(CWnd* parent, int mode) : m_mode(mode), m_parent(widgetOf(parent)) {}

int CLocalPwd::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgLocalPassword, m_parent);
    QDialog* d = dialog.get();
    auto* old = resControl<QLineEdit>(d, 5292);
    auto* oldLabel = resControl<QLabel>(d, 5522);
    auto* password = resControl<QLineEdit>(d, 5294);
    auto* repeat = resControl<QLineEdit>(d, 5345);
    if (!old || !password || !repeat)
        return IDCANCEL;
    // Asking needs just one field. The hidden ones must still exist in the form, since they are
    // filled and read below; only the label is optional.
    if (m_mode == MODE_ASK) {
        old->hide();
        if (oldLabel)
            oldLabel->hide();
        repeat->hide();
    }
    old->setText(toQ(m_oldPassword));
    password->setText(toQ(m_password));
    repeat->setText(toQ(m_repeat));
    (m_mode == MODE_ASK ? password : old)->setFocus();
    return runDialog(d, [&] {
        m_oldPassword = s(old);
        // Trimming comes before the empty check, so "   " becomes "" and is refused, while " ab "
        // is accepted as "ab".
        m_password = fax::text::trim(s(password));
        m_repeat = s(repeat);
        // The field shows the trimmed text, so it matches the member if the dialog stays open.
        password->setText(toQ(m_password));
        if (m_password.empty()) {
            messageBox(d, fax::strid::PASSWORD_EMPTY);
            return false;
        }
        return true;
    });
}

// ---- CPhoneBookCategorySelDlg

CPhoneBookCategorySelDlg::CPhoneBookCategorySelDlg(CWnd* parent) : m_parent(widgetOf(parent)) {}

int CPhoneBookCategorySelDlg::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgCategory, m_parent);
    auto* category = resControl<QLineEdit>(dialog.get(), 5097);
    if (!category)
        return IDCANCEL;
    category->setText(toQ(m_category));
    return runDialog(dialog.get(), [&] {
        // Any text is accepted, including none; after a cancel the member keeps its earlier value.
        m_category = s(category);
        return true;
    });
}
