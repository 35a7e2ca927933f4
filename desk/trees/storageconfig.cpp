/*
 * Fills a modal dialog with the child folders of the local factory's root and passes its button
 * clicks on to the store calls. DoModal runs the dialog, and OnInitDialog finds the widgets,
 * connects them and fills the list. The root is fetched again for each fill and each change, so no
 * folder pointer is kept between clicks. After a successful add or delete the list is rebuilt and
 * the buttons are set again; a failed one shows the last error and leaves the list alone.
 */
#include "desk/trees/storageconfig.h"

#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "desk/framework/qtresources.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/foldertreerules.h"
#include "framework.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kDialog = 178;

CStorageConfig* g_activeStorageConfig = nullptr;

}  // namespace

CStorageConfig::CStorageConfig(QWidget* parent) : m_parent(parent) {}

CStorageConfig::~CStorageConfig() = default;

CStorageConfig* CStorageConfig::active() {
    return g_activeStorageConfig;
}

int CStorageConfig::DoModal() {
    // OnInitDialog searches m_dialog for its widgets, so m_dialog has to be filled before that
    // callback runs.
    return runResDialog(
        kDialog, m_parent, m_dialog, [this] { return OnInitDialog(); },
        [this](bool shown) { g_activeStorageConfig = shown ? this : nullptr; });
}

bool CStorageConfig::OnInitDialog() {
    m_list = m_dialog->findChild<QTreeWidget*>("c5391");
    auto* add = m_dialog->findChild<QPushButton*>("c5031");
    m_delete = m_dialog->findChild<QPushButton*>("c5049");
    m_compact = m_dialog->findChild<QPushButton*>("c5042");
    auto* close = m_dialog->findChild<QPushButton*>("c1");
    // One missing widget fails the whole setup before any of them is used, so the other methods
    // can use the stored pointers without a null check.
    if (!m_list || !add || !m_delete || !m_compact || !close)
        return false;
    const QStringList titles = resString(fax::strid::STORE_FILE_COLUMNS).split('|');
    m_list->setHeaderLabels(titles);
    m_list->header()->resizeSection(0, 100);
    m_list->header()->resizeSection(1, 500);
    // The dialog is the context object of these connections, so they end when it is destroyed.
    QObject::connect(close, &QPushButton::clicked, m_dialog.get(), &QDialog::accept);
    QObject::connect(add, &QPushButton::clicked, m_dialog.get(), [this] { onAdd(); });
    QObject::connect(m_delete, &QPushButton::clicked, m_dialog.get(), [this] { onDelete(); });
    QObject::connect(m_compact, &QPushButton::clicked, m_dialog.get(), [this] { onCompact(); });
    QObject::connect(m_list, &QTreeWidget::itemSelectionChanged, m_dialog.get(),
                     [this] { updateButtons(); });
    QObject::connect(m_list, &QTreeWidget::itemActivated, m_dialog.get(),
                     [this] { updateButtons(); });
    fillFileList();
    // Filling the list selects nothing and may send no selection signal, so the starting button
    // state is set here.
    updateButtons();
    return true;
}

void CStorageConfig::fillFileList() {
    m_list->clear();
    IFaxFolder* root = GetLocalFactoryFolder();
    // Without a root the count is 0 and the list stays empty.
    const int count = root ? root->getChildCount() : 0;
    for (int i = 0; i < count; ++i) {
        IFaxFolder* file = root->getChild(static_cast<unsigned>(i));
        if (!file)
            continue;
        new QTreeWidgetItem(m_list, {QString::fromStdString(file->getCaption()),
                                     QString::fromStdString(file->getPath())});
    }
}

// Answers -1 unless exactly one row is selected. Callers use the row as the child index in the
// root, so sorting the list would make them act on another file.
int CStorageConfig::selectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.size() == 1 ? m_list->indexOfTopLevelItem(selected.front()) : -1;
}

void CStorageConfig::updateButtons() {
    std::vector<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.push_back(m_list->indexOfTopLevelItem(item));
    const StorageButtons buttons = storageButtons(rows);
    m_delete->setEnabled(buttons.remove);
    m_compact->setEnabled(buttons.compact);
}

void CStorageConfig::onAdd() {
    IConfigFactory* config = GetConfigFactory();
    // The file need not exist: a new name makes a new store file.
    const QString path = QFileDialog::getSaveFileName(
        m_dialog.get(), resString(fax::strid::STORE_FILE_CHOOSER_TITLE),
        config ? QString::fromStdString(config->getPersonDir()) : QString(), storeFileFilter(),
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (!path.isEmpty())
        addFile(withStoreSuffix(path));
}

void CStorageConfig::addFile(const QString& path) {
    if (!CreateFolder(GetLocalFactoryFolder(), path.toStdString())) {
        ShowLastFaxError();
        return;
    }
    fillFileList();
    updateButtons();
}

// Row 0 is refused as well as -1, so the first store file cannot be removed here: selecting row 1
// deletes child 1, selecting row 0 does nothing. onCompact does accept row 0.
void CStorageConfig::onDelete() {
    const int row = selectedRow();
    IFaxFolder* root = GetLocalFactoryFolder();
    if (row <= 0 || !root)
        return;
    if (!DeleteFolder(root->getChild(static_cast<unsigned>(row)), 0)) {
        ShowLastFaxError();
        return;
    }
    fillFileList();
    updateButtons();
}

void CStorageConfig::onCompact() {
    const int row = selectedRow();
    IFaxFolder* root = GetLocalFactoryFolder();
    if (row < 0 || !root)
        return;
    if (!CompactDataFile(root->getChild(static_cast<unsigned>(row))))
        ShowLastFaxError();
}
