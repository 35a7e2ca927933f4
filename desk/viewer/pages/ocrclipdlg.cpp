/*
 * Builds a modeless dialog from a form, shows text in its edit and copies the edit's current text
 * to the clipboard on a button press; before a successful Create, setResult and OnOK do nothing.
 */
#include "desk/viewer/pages/ocrclipdlg.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include "desk/framework/qtresources.h"

namespace {

constexpr unsigned kDlgOcr = 233;
constexpr double kOcrOpacity = 240.0 / 255.0;

}  // namespace

CFaxOcrClipDlg::CFaxOcrClipDlg(QWidget* parent) : m_parent(parent) {}

CFaxOcrClipDlg::~CFaxOcrClipDlg() = default;

bool CFaxOcrClipDlg::Create() {
    if (m_dialog)
        return true;
    m_dialog = resDialog(kDlgOcr, m_parent);
    m_editResult = resControl<QLineEdit>(m_dialog.get(), 5349);
    auto* copy = resControl<QPushButton>(m_dialog.get(), 1);
    if (!m_dialog || !m_editResult || !copy) {
        // Dialog and edit pointer are dropped together, so no pointer into a destroyed dialog
        // stays behind and a later Create starts afresh.
        m_dialog.reset();
        m_editResult = nullptr;
        return false;
    }
    m_dialog->setModal(false);
    m_dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_dialog->setWindowOpacity(kOcrOpacity);
    // With the dialog as context, the connection ends when the dialog is destroyed.
    QObject::connect(copy, &QPushButton::clicked, m_dialog.get(), [this] { OnOK(); });
    return true;
}

void CFaxOcrClipDlg::setResult(const std::string& text) {
    if (m_editResult)
        m_editResult->setText(QString::fromStdString(text));
}

void CFaxOcrClipDlg::OnOK() {
    if (!m_editResult)
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_editResult->text());
}
