/*
 * Runs a modal dialog over the local folder tree and keeps the folder picked in it. DoModal runs
 * the dialog resource and has OnInitDialog bind the controls by object name and list the root's
 * branch. Each tree item carries a bare folder pointer, and folders not yet loaded are filled in
 * when the user opens them. A change of selection sets the OK and New folder buttons, a new folder
 * gets its own item and is selected, and OK stores the selected folder before closing.
 */
#include "desk/trees/folderselectdialog.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>

#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/libraries/faxfactories.h"
#include "desk/trees/foldertree.h"
#include "desk/trees/foldertreerules.h"
#include "framework.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kChooserDialog = 103;
constexpr int kChooserFolderRole = Qt::UserRole + 1;

CFolderSelectDialog* g_activeFolderDialog = nullptr;

IFaxFolder* folderOf(QTreeWidgetItem* item) {
    return item ? static_cast<IFaxFolder*>(item->data(0, kChooserFolderRole).value<void*>())
                : nullptr;
}

// A state outside the range from STATE_LEAF to STATE_HAS_CHILDREN leaves the item's indicator as
// it was.
void setExpandButton(QTreeWidgetItem* item, IFaxFolder* folder) {
    const int state = folder->getState();
    if (state < IFaxFolder::STATE_LEAF || state > IFaxFolder::STATE_HAS_CHILDREN)
        return;
    item->setChildIndicatorPolicy(hasExpandButton(state) ? QTreeWidgetItem::ShowIndicator
                                                         : QTreeWidgetItem::DontShowIndicator);
}

}  // namespace

CFolderSelectDialog::CFolderSelectDialog(IDeskDocument* document, int requiredType, QWidget* parent)
    : m_document(document), m_requiredType(requiredType), m_parent(parent) {}

// Defined here because the header only declares QDialog, and unique_ptr needs the complete type to
// delete it.
CFolderSelectDialog::~CFolderSelectDialog() = default;

CFolderSelectDialog* CFolderSelectDialog::active() {
    return g_activeFolderDialog;
}

int CFolderSelectDialog::DoModal() {
    // OnInitDialog reads m_dialog, so the dialog must already be stored there when runResDialog
    // calls back.
    return runResDialog(
        kChooserDialog, m_parent, m_dialog, [this] { return OnInitDialog(); },
        [this](bool shown) { g_activeFolderDialog = shown ? this : nullptr; });
}

bool CFolderSelectDialog::OnInitDialog() {
    m_tree = m_dialog->findChild<QTreeWidget*>("c5550");
    m_ok = m_dialog->findChild<QPushButton*>("c1");
    auto* cancel = m_dialog->findChild<QPushButton*>("c2");
    m_newFolder = m_dialog->findChild<QPushButton*>("c5408");
    if (!m_tree || !m_ok || !cancel || !m_newFolder)
        return false;
    m_tree->setIconSize(QSize(16, 16));
    QObject::connect(m_ok, &QPushButton::clicked, m_dialog.get(), [this] { onOK(); });
    QObject::connect(cancel, &QPushButton::clicked, m_dialog.get(), &QDialog::reject);
    QObject::connect(m_newFolder, &QPushButton::clicked, m_dialog.get(), [this] { onNewFolder(); });
    QObject::connect(m_tree, &QTreeWidget::itemExpanded, m_dialog.get(),
                     [this](QTreeWidgetItem* item) { onExpanding(item); });
    QObject::connect(m_tree, &QTreeWidget::currentItemChanged, m_dialog.get(),
                     [this] { onSelChanged(); });
    if (IFaxFolder* root = GetLocalFactoryFolder()) {
        QTreeWidgetItem* top = insertItem(nullptr, root);
        // insertItem has already listed the children of a root that was open before. The count
        // test below keeps them from being listed twice: with three stores listed, the loop is
        // skipped.
        ExpandFolder(root);
        // Store files the expansion has just made.
        if (top->childCount() == 0 && root->getState() == IFaxFolder::STATE_HAS_CHILDREN)
            for (int i = 0; i < root->getChildCount(); ++i)
                insertItem(top, root->getChild(static_cast<unsigned>(i)));
        // Comes after insertItem, which sets the indicator from the folder's state. The root keeps
        // its button even when it has no children.
        top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    return true;
}

QTreeWidgetItem* CFolderSelectDialog::insertItem(QTreeWidgetItem* parent, IFaxFolder* folder) {
    if (!folder)
        return nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, QString::fromStdString(folder->getCaption()));
    item->setIcon(0, resImageListIcon(kFolderImageList, folderImageIndex(folder->getType())));
    item->setData(0, kChooserFolderRole, QVariant::fromValue<void*>(folder));
    setExpandButton(item, folder);
    // Copies only what the model has loaded. A folder in another state ends the recursion here and
    // gets its children from onExpanding.
    if (folder->getState() == IFaxFolder::STATE_HAS_CHILDREN)
        for (int i = 0; i < folder->getChildCount(); ++i)
            insertItem(item, folder->getChild(static_cast<unsigned>(i)));
    return item;
}

QTreeWidgetItem* CFolderSelectDialog::findItem(IFaxFolder* folder) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (folderOf(*it) == folder)
            return *it;
    return nullptr;
}

void CFolderSelectDialog::onExpanding(QTreeWidgetItem* item) {
    IFaxFolder* folder = folderOf(item);
    // A branch that is already listed must not be filled again, or its folders would appear twice.
    if (!folder || item->childCount() > 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (folder->getState() == IFaxFolder::STATE_NOT_EXPANDED) {
        ExpandFolder(folder);
        if (folder->getState() == IFaxFolder::STATE_HAS_CHILDREN)
            for (int i = 0; i < folder->getChildCount(); ++i)
                insertItem(item, folder->getChild(static_cast<unsigned>(i)));
    }
    // Reads the state again, so the button follows what the expansion found.
    setExpandButton(item, folder);
    QApplication::restoreOverrideCursor();
}

void CFolderSelectDialog::onSelChanged() {
    IFaxFolder* folder = folderOf(m_tree->currentItem());
    // With no current folder the buttons keep their last state.
    if (!folder)
        return;
    m_ok->setEnabled(chooserAccepts(m_requiredType, folder->getType()));
    m_newFolder->setEnabled(
        chooserCanAddFolder(m_requiredType, folder->getType(), folder->getAction()));
}

void CFolderSelectDialog::onNewFolder() {
    QTreeWidgetItem* item = m_tree->currentItem();
    IFaxFolder* folder = folderOf(item);
    if (!folder)
        return;
    std::string name;
    if (!CDlgInput::ask(m_dialog.get(), fax::platform::loadString(fax::strid::NEW_FOLDER_TITLE),
                        fax::platform::loadString(fax::strid::FOLDER_NAME_PROMPT), &name) ||
        fax::text::trim(name).empty())
        return;
    // Taken before anything is added. If two children were listed, the search below finds no item
    // for the new folder and insertItem appends it. If none were listed and the folder is now
    // open, the loop lists all three and the search finds the new one among them.
    const bool listed = item->childCount() > 0;
    IFaxFolder* created = CreateFolder(folder, name);
    if (!created)
        return;
    // Creating opens a folder that was not open yet: all its children are listed then.
    if (!listed && folder->getState() == IFaxFolder::STATE_HAS_CHILDREN)
        for (int i = 0; i < folder->getChildCount(); ++i)
            insertItem(item, folder->getChild(static_cast<unsigned>(i)));
    QTreeWidgetItem* added = nullptr;
    for (int i = 0; i < item->childCount() && !added; ++i)
        if (folderOf(item->child(i)) == created)
            added = item->child(i);
    if (!added)
        added = insertItem(item, created);
    setExpandButton(item, folder);
    // Fires onSelChanged, which sets the buttons for the new folder.
    m_tree->setCurrentItem(added);
}

void CFolderSelectDialog::onOK() {
    // m_chosen is written only here, so Cancel leaves it unchanged.
    m_chosen = folderOf(m_tree->currentItem());
    m_dialog->accept();
}
