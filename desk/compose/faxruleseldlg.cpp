/*
 * Runs two modal dialogs that ask for the value of a rule: a single value, or a list of identity
 * and folder pairs. DoModal() hands OnInitDialog() to runResDialog(); it finds the controls, gives
 * false when a needed one is missing, and sets up the choices. The kind number decides which names
 * are listed and which chooser is offered. The OK handler copies the controls into m_value or
 * m_result before it accepts, so the result does not depend on the widgets afterwards.
 */
#include "desk/compose/faxruleseldlg.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/compose/rulewizardrules.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/worktask.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "print/render/printfile.h"

using namespace fax::rulewizard;

namespace {

constexpr unsigned kValueForm = 206;
constexpr unsigned kListForm = 2494;
constexpr unsigned kValueCombo = 5170;
constexpr unsigned kValueEdit = 5310;
constexpr unsigned kChooseButton = 5082;
constexpr unsigned kPairRows = 5383;
constexpr unsigned kAddButton = 5031;
constexpr unsigned kDeleteButton = 5049;
constexpr int kInboxFolderType = IFaxFolder::TYPE_LOCAL_INBOX;
constexpr char kBrowseTitle[] = "Select:";
constexpr char kPrintersFailed[] = "Program failed to get all printers!";

// Set and cleared by the callback that DoModal() passes on, so each pointer is null while its
// dialog is not shown; they own nothing.
CFaxRuleSelDlg* g_activeSel = nullptr;
CFaxRuleSelMDlg* g_activeMSel = nullptr;

QString ruleText(const std::string& text) {
    return QString::fromStdString(text);
}

// Takes its own copy to sort; the order goes by character code, so "Zeta" comes before "alpha".
void addSortedNames(QComboBox* combo, std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        combo->addItem(ruleText(name));
}

void connectRuleButtons(QDialog* dialog, const std::function<void()>& ok) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (!buttons)
        return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, ok);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// The document's folder chooser: the folder's path inside its store file; empty when cancelled.
std::string chooseStoreFolder(const RuleFolderChooser& chooser) {
    // A missing chooser counts as a cancel.
    IFaxFolder* folder = chooser ? chooser(kInboxFolderType) : nullptr;
    return folder ? pathInStore(folder->getFullPath()) : std::string();
}

// A folder of the file system, ending with "/"; empty when cancelled.
std::string browseFolder(QWidget* parent) {
    QFileDialog dialog(parent, kBrowseTitle);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return directoryPath(dialog.selectedFiles().first().toStdString());
}

}  // namespace

// ---- one value

CFaxRuleSelDlg::CFaxRuleSelDlg(int kind, RuleFolderChooser chooser, QWidget* parent)
    : m_kind(kind), m_chooser(std::move(chooser)), m_parent(parent) {}

CFaxRuleSelDlg::~CFaxRuleSelDlg() = default;

CFaxRuleSelDlg* CFaxRuleSelDlg::active() {
    return g_activeSel;
}

int CFaxRuleSelDlg::DoModal() {
    return runResDialog(
        kValueForm, m_parent, m_dialog, [this] { return OnInitDialog(); },
        [this](bool shown) { g_activeSel = shown ? this : nullptr; });
}

bool CFaxRuleSelDlg::OnInitDialog() {
    m_combo = resControl<QComboBox>(m_dialog.get(), kValueCombo);
    auto* choose = resControl<QPushButton>(m_dialog.get(), kChooseButton);
    if (!m_combo || !choose)
        return false;
    // This id is the identity field in the list dialog; here the combo takes the value, so the
    // field is hidden if the form has it.
    if (auto* hidden = resControl<QLineEdit>(m_dialog.get(), kValueEdit))
        hidden->hide();
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // Kinds 2, 3 and 5 have a folder to browse for; 1 and 4 get a list in the combo instead.
    choose->setVisible(m_kind == 2 || m_kind == 3 || m_kind == 5);
    QObject::connect(choose, &QPushButton::clicked, m_dialog.get(), [this] { onChoose(); });
    if (m_kind == 1) {
        std::vector<std::string> captions;
        IFaxFolder* root = GetServerFactoryFolder();
        const int count = root ? root->getChildCount() : 0;
        for (int i = 0; i < count; ++i)
            if (IFaxFolder* node = root->getChild(static_cast<unsigned>(i)))
                captions.push_back(node->getCaption());
        addSortedNames(m_combo, captions);
    } else if (m_kind == 4) {
        listPrinters();
    }
    // Qt selects the first item added to an empty combo, so without this the first name would look
    // like the user's choice.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText({});
    connectRuleButtons(m_dialog.get(), [this] {
        m_value = m_combo->currentText().toStdString();
        m_dialog->accept();
    });
    return true;
}

// The names are collected in a task of their own. The work part fills a local struct and touches
// no member or widget; the second function receives the result and updates the combo.
void CFaxRuleSelDlg::listPrinters() {
    struct Printers {
        std::vector<std::string> names;
        bool all = false;
    };
    m_printers = std::make_unique<CWorkTask>();
    m_printers->start(
        [](std::stop_token) {
            Printers printers;
            printers.all = listPrinterNames(printers.names);
            return printers;
        },
        m_combo,
        [this](const Printers& printers) {
            // The user may have typed a name meanwhile. Adding items to the empty combo and
            // resetting the index both change the edit text, so it is saved first and put back
            // last.
            const QString typed = m_combo->currentText();
            addSortedNames(m_combo, printers.names);
            m_combo->setCurrentIndex(-1);
            m_combo->setEditText(typed);
            // The flag is set before the message, whose modal loop handles further events. Names
            // that were found stay listed even when the query was incomplete.
            m_printersListed = true;
            if (!printers.all)
                CMessageBoxX(kPrintersFailed, nullptr, MB_OK | MB_ICONERROR, nullptr, 0).DoModal();
        });
}

void CFaxRuleSelDlg::onChoose() {
    std::string chosen;
    if (m_kind == 2)
        chosen = chooseStoreFolder(m_chooser);
    else if (m_kind == 3 || m_kind == 5)
        chosen = browseFolder(m_dialog.get());
    else
        return;
    // The index is reset first, because that also clears the edit text. A cancelled chooser gives
    // an empty string, which empties the value.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(ruleText(chosen));
}

// ---- the caller-identity list

CFaxRuleSelMDlg::CFaxRuleSelMDlg(int kind, const std::string& list, RuleFolderChooser chooser,
                                 QWidget* parent)
    : m_kind(kind), m_list(list), m_chooser(std::move(chooser)), m_parent(parent) {}

CFaxRuleSelMDlg::~CFaxRuleSelMDlg() = default;

CFaxRuleSelMDlg* CFaxRuleSelMDlg::active() {
    return g_activeMSel;
}

int CFaxRuleSelMDlg::DoModal() {
    return runResDialog(
        kListForm, m_parent, m_dialog, [this] { return OnInitDialog(); },
        [this](bool shown) { g_activeMSel = shown ? this : nullptr; });
}

bool CFaxRuleSelMDlg::OnInitDialog() {
    QDialog* dialog = m_dialog.get();
    m_identity = resControl<QLineEdit>(dialog, kValueEdit);
    m_folder = resControl<QComboBox>(dialog, kValueCombo);
    m_rows = resControl<QTreeWidget>(dialog, kPairRows);
    auto* choose = resControl<QPushButton>(dialog, kChooseButton);
    auto* add = resControl<QPushButton>(dialog, kAddButton);
    auto* remove = resControl<QPushButton>(dialog, kDeleteButton);
    if (!m_identity || !m_folder || !m_rows || !choose || !add || !remove)
        return false;
    m_folder->setInsertPolicy(QComboBox::NoInsert);
    m_rows->setColumnCount(2);
    m_rows->setHeaderLabels({QString(), QString()});
    m_rows->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (const CallerPair& pair : parseCallerList(m_list))
        new QTreeWidgetItem(m_rows, {ruleText(pair.first), ruleText(pair.second)});
    QObject::connect(choose, &QPushButton::clicked, dialog, [this] { onChoose(); });
    QObject::connect(add, &QPushButton::clicked, dialog, [this] { onAdd(); });
    QObject::connect(remove, &QPushButton::clicked, dialog, [this] { onDelete(); });
    connectRuleButtons(dialog, [this] { onOK(); });
    return true;
}

void CFaxRuleSelMDlg::onChoose() {
    // Kind 5 picks a store folder here, while the single-value dialog browses the file system for
    // it.
    if (m_kind != 2 && m_kind != 5)
        return;
    m_folder->setCurrentIndex(-1);
    m_folder->setEditText(ruleText(chooseStoreFolder(m_chooser)));
}

void CFaxRuleSelMDlg::onAdd() {
    const std::string identity = m_identity->text().toStdString();
    const std::string folder = m_folder->currentText().toStdString();
    // checkCallerPair() gives 0 for an accepted pair, otherwise the id of the error, which passes
    // through FaxErrorHelper to become the text shown. The typed values stay in place for
    // correction.
    if (const unsigned refused = checkCallerPair(identity, folder)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, refused, "");
        CMessageBoxX(FaxErrorHelper::getErrorMessage(), nullptr, MB_OK | MB_ICONERROR, nullptr, 0)
            .DoModal();
        return;
    }
    // A new pair goes to the top, and onOK() reads the rows from top to bottom, so it also comes
    // first in the pairs to be joined. The folder is kept for the next identity.
    m_rows->insertTopLevelItem(0, new QTreeWidgetItem({ruleText(identity), ruleText(folder)}));
    m_identity->clear();
}

void CFaxRuleSelMDlg::onDelete() {
    const QList<QTreeWidgetItem*> selected = m_rows->selectedItems();
    // The list lets several rows be selected, but a deletion takes place with exactly one.
    // Deleting the item also takes it out of the tree.
    if (selected.size() == 1)
        delete selected.first();
}

void CFaxRuleSelMDlg::onOK() {
    std::vector<CallerPair> pairs;
    for (int i = 0; i < m_rows->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_rows->topLevelItem(i);
        pairs.emplace_back(row->text(0).toStdString(), row->text(1).toStdString());
    }
    // An empty joined list is not accepted: the dialog stays open and m_result keeps its former
    // value.
    const std::string result = joinCallerList(pairs);
    if (result.empty())
        return;
    m_result = result;
    m_dialog->accept();
}
