/*
 * Asks for stamp passwords in modal dialogs built from resources and leaves the checking and the
 * file work to CEcStamp. setStampPassword hands CEcStamp a callback that opens the dialog for a
 * new password with the trailer it receives; askStampPassword opens its dialog only for a
 * protected stamp and then compares the entry. Both dialog classes prefill their controls from
 * public fields and give the accepted password through getPassword.
 */
#include "desk/viewer/pages/stamppassword.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <memory>

#include "desk/framework/qtresources.h"
#include "framework.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kDlgStampPassword = 192;
constexpr unsigned kDlgAskStampPassword = 102;

void stampMessage(QWidget* parent, unsigned stringId) {
    QMessageBox::warning(parent, resString(fax::strid::APP_TITLE), resString(stringId));
}

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

CDialogECStamp::CDialogECStamp(const CEcStamp::TRAILER_DATA& trailer, QWidget* parent)
    : m_trailer(trailer), m_parent(parent) {}

int CDialogECStamp::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgStampPassword, m_parent);
    QDialog* d = dialog.get();
    auto* old = resControl<QLineEdit>(d, 5288);
    auto* oldLabel = resControl<QLabel>(d, 5515);
    auto* fresh = resControl<QLineEdit>(d, 5281);
    auto* repeat = resControl<QLineEdit>(d, 5283);
    auto* buttons = d ? d->findChild<QDialogButtonBox*>("buttons") : nullptr;
    // A dialog that lacks one of these controls counts as cancelled; only the old password's label
    // may be absent.
    if (!old || !fresh || !repeat || !buttons)
        return IDCANCEL;
    // With FORM_NONE the old password is not asked for, yet m_old still goes to the check.
    if (m_trailer.form == CEcStamp::FORM_NONE) {
        old->hide();
        if (oldLabel)
            oldLabel->hide();
    }
    old->setText(QString::fromStdString(m_old));
    fresh->setText(QString::fromStdString(m_new));
    repeat->setText(QString::fromStdString(m_repeat));
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    // The slot holds the local pointers by reference, which works because exec() returns before
    // they go out of scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, [&] {
        m_old = text(old);
        m_new = text(fresh);
        m_repeat = text(repeat);
        const unsigned message = CEcStamp::checkNewPassword(m_trailer, m_old, m_new, m_repeat);
        // Shows what m_new holds after the check, before any message appears.
        fresh->setText(QString::fromStdString(m_new));
        if (message) {
            stampMessage(d, message);
            return;
        }
        // Set only after a passed check, so a cancelled dialog leaves m_password as it was.
        m_password = m_new;
        d->accept();
    });
    return d->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

CDlgStampPass::CDlgStampPass(QWidget* parent) : m_parent(parent) {}

int CDlgStampPass::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kDlgAskStampPassword, m_parent);
    QDialog* d = dialog.get();
    auto* edit = resControl<QLineEdit>(d, 5292);
    auto* buttons = d ? d->findChild<QDialogButtonBox*>("buttons") : nullptr;
    if (!edit || !buttons)
        return IDCANCEL;
    edit->setText(QString::fromStdString(m_text));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    if (d->exec() != QDialog::Accepted)
        return IDCANCEL;
    // Reached only on OK; after a cancel m_text and m_result keep their earlier values.
    m_text = text(edit);
    m_result = m_text;
    return IDOK;
}

bool setStampPassword(const std::string& path, QWidget* parent) {
    const bool ok = CEcStamp::setPassword(
        path, [parent](const CEcStamp::TRAILER_DATA& trailer, std::string* password) {
            CDialogECStamp dialog(trailer, parent);
            if (dialog.DoModal() != IDOK)
                return false;
            *password = dialog.getPassword();
            return true;
        });
    if (!ok)
        stampMessage(parent, fax::strid::STAMP_PASSWORD_FAILED);
    return ok;
}

bool askStampPassword(const std::string& path, QWidget* view) {
    if (!CEcStamp::hasPassword(path))
        return true;
    CDlgStampPass dialog(view);
    if (dialog.DoModal() != IDOK)
        return false;
    if (CEcStamp::checkPassword(path, dialog.getPassword()))
        return true;
    // One wrong entry ends the question; another try needs a new call.
    stampMessage(view, fax::strid::STAMP_PASSWORD_WRONG);
    return false;
}
