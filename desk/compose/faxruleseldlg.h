#pragma once
// The rule wizard's value pickers: one value (typed, a server, a folder of the local store or of
// the file system, a printer), and the list of caller identities with their folders.

#include <QString>

#include <functional>
#include <memory>
#include <string>

class CWorkTask;
class IFaxFolder;
class QComboBox;
class QDialog;
class QLineEdit;
class QTreeWidget;
class QWidget;

// The document's folder chooser for a folder type; null when cancelled.
using RuleFolderChooser = std::function<IFaxFolder*(int folderType)>;

class CFaxRuleSelDlg {
public:
    // kind: 0 typed, 1 server, 2 local inbox folder, 3 and 5 file-system folder, 4 printer (the
    // print system is asked beside the UI thread; the list fills when it answers).
    CFaxRuleSelDlg(int kind, RuleFolderChooser chooser, QWidget* parent);
    ~CFaxRuleSelDlg();
    CFaxRuleSelDlg(const CFaxRuleSelDlg&) = delete;
    CFaxRuleSelDlg& operator=(const CFaxRuleSelDlg&) = delete;

    // IDOK with the value (possibly empty) or IDCANCEL.
    int DoModal();
    std::string m_value;

    // The picker while DoModal runs (for tests); null otherwise.
    static CFaxRuleSelDlg* active();
    QDialog* dialog() const { return m_dialog.get(); }
    QComboBox* combo() const { return m_combo; }
    void onChoose();
    // The printer list has arrived (kind 4).
    bool printersListed() const { return m_printersListed; }

private:
    bool OnInitDialog();
    void listPrinters();

    int m_kind;
    RuleFolderChooser m_chooser;
    QWidget* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    QComboBox* m_combo = nullptr;
    std::unique_ptr<CWorkTask> m_printers;
    bool m_printersListed = false;
};

class CFaxRuleSelMDlg {
public:
    // list: the current caller-identity list text.
    CFaxRuleSelMDlg(int kind, const std::string& list, RuleFolderChooser chooser, QWidget* parent);
    ~CFaxRuleSelMDlg();
    CFaxRuleSelMDlg(const CFaxRuleSelMDlg&) = delete;
    CFaxRuleSelMDlg& operator=(const CFaxRuleSelMDlg&) = delete;

    // IDOK with the new list text in m_result, or IDCANCEL.
    int DoModal();
    std::string m_result;

    static CFaxRuleSelMDlg* active();
    QDialog* dialog() const { return m_dialog.get(); }
    QLineEdit* identity() const { return m_identity; }
    QComboBox* folder() const { return m_folder; }
    QTreeWidget* rows() const { return m_rows; }
    void onChoose();
    // Adds the typed pair at the top; a pair the text cannot hold is refused with a message.
    void onAdd();
    void onDelete();
    void onOK();

private:
    bool OnInitDialog();

    int m_kind;
    std::string m_list;
    RuleFolderChooser m_chooser;
    QWidget* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    QLineEdit* m_identity = nullptr;
    QComboBox* m_folder = nullptr;
    QTreeWidget* m_rows = nullptr;
};
