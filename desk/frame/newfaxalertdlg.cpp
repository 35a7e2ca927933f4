/*
 * Builds the alert around form template 247, or around a bare list when the form or its list is
 * missing, so that addLine and lines, which keep no copy of the text elsewhere, can use m_list
 * without a null test.
 */
#include "desk/frame/newfaxalertdlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "desk/framework/qtresources.h"

namespace {
constexpr unsigned kTemplate = 247;
}

CNewFaxAlertDlg::CNewFaxAlertDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("newFaxAlert");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* form = resDialogForm(kTemplate, this)) {
        setWindowTitle(form->windowTitle());
        // Drops the form's window flags so that it sits in the layout as a child.
        form->setWindowFlags(Qt::Widget);
        layout->addWidget(form);
        m_list = form->findChild<QListWidget*>("c5335");
        if (auto* ok = form->findChild<QPushButton*>("c1"))
            connect(ok, &QPushButton::clicked, this, &QDialog::hide);
        if (auto* clear = form->findChild<QPushButton*>("c5061"))
            connect(clear, &QPushButton::clicked, this, [this] {
                if (m_list)
                    m_list->clear();
            });
    }
    if (!m_list) {
        m_list = new QListWidget(this);
        m_list->setObjectName("c5335");
        layout->addWidget(m_list);
    }
}

void CNewFaxAlertDlg::addLine(const QString& text) {
    // Shown first, so the size used for centring is settled; an owner centre of (500, 400) and a
    // 300 by 200 dialog give (351, 301).
    show();
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    m_list->addItem(text);
    m_list->scrollToBottom();
    raise();
}

QStringList CNewFaxAlertDlg::lines() const {
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}
