/*
 * Builds the form, adds one checkable row for each name, runs it modally and turns the check marks
 * back into indexes. A row's number is its index in pageNames both when ticking and when reading
 * back, so the rows must keep that order.
 */
#include "desk/viewer/views/savepagedialog.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <memory>

#include "desk/framework/qtresources.h"
#include "framework.h"

namespace {
constexpr unsigned kSavePagesForm = 173;
constexpr unsigned kPageList = 5386;
constexpr unsigned kOkButton = 1;
constexpr unsigned kCancelButton = 2;
}  // namespace

CTIFFSavePageDialog::CTIFFSavePageDialog(QWidget* parent) : m_parent(parent) {}

int CTIFFSavePageDialog::DoModal() {
    std::unique_ptr<QDialog> dialog = resDialog(kSavePagesForm, m_parent);
    QDialog* d = dialog.get();
    auto* list = resControl<QListWidget>(d, kPageList);
    auto* ok = resControl<QPushButton>(d, kOkButton);
    auto* cancel = resControl<QPushButton>(d, kCancelButton);
    // A form without one of these controls counts as cancelled, before checkedPages is touched.
    if (!list || !ok || !cancel)
        return IDCANCEL;
    list->clear();
    for (std::size_t i = 0; i < pageNames.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(pageNames[i]), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool ticked = std::find(checkedPages.begin(), checkedPages.end(),
                                      static_cast<int>(i)) != checkedPages.end();
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // Capturing locals by reference works because exec() below blocks until the dialog closes.
    // Ticking the first and third rows gives {0, 2}; ticking none still accepts, with an empty
    // list.
    QObject::connect(ok, &QPushButton::clicked, d, [&] {
        checkedPages.clear();
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->checkState() == Qt::Checked)
                checkedPages.push_back(i);
        d->accept();
    });
    return d->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
