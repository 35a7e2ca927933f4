#pragma once
// The folder chooser: picks one local folder, optionally of one type, and creates subfolders on
// the way.

#include <memory>

class IDeskDocument;
class IFaxFolder;
class QDialog;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class CFolderSelectDialog {
public:
    // requiredType 0 takes a folder of any type.
    CFolderSelectDialog(IDeskDocument* document, int requiredType, QWidget* parent);
    ~CFolderSelectDialog();
    CFolderSelectDialog(const CFolderSelectDialog&) = delete;
    CFolderSelectDialog& operator=(const CFolderSelectDialog&) = delete;

    // IDOK or IDCANCEL; after OK the chosen folder (null when nothing was selected).
    int DoModal();
    IFaxFolder* chosenFolder() const { return m_chosen; }

    // The dialog while DoModal runs (for tests); null otherwise.
    static CFolderSelectDialog* active();
    QDialog* dialog() const { return m_dialog.get(); }
    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* findItem(IFaxFolder* folder) const;

private:
    bool OnInitDialog();
    QTreeWidgetItem* insertItem(QTreeWidgetItem* parent, IFaxFolder* folder);
    void onExpanding(QTreeWidgetItem* item);
    void onSelChanged();
    void onNewFolder();
    void onOK();

    IDeskDocument* m_document;
    int m_requiredType;
    QWidget* m_parent;
    IFaxFolder* m_chosen = nullptr;
    std::unique_ptr<QDialog> m_dialog;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_newFolder = nullptr;
};
