#pragma once
// The local data files dialog: the store files of the local store with their captions and
// paths; adds a new or existing file, takes one off the list (the file stays on disk) and
// compacts one. Every change goes through the local store's root.

#include <QString>

#include <memory>

class QDialog;
class QPushButton;
class QTreeWidget;
class QWidget;

class CStorageConfig {
public:
    explicit CStorageConfig(QWidget* parent = nullptr);
    ~CStorageConfig();
    CStorageConfig(const CStorageConfig&) = delete;
    CStorageConfig& operator=(const CStorageConfig&) = delete;

    int DoModal();

    // The dialog while DoModal runs (for tests); null otherwise.
    static CStorageConfig* active();
    QDialog* dialog() const { return m_dialog.get(); }
    QTreeWidget* list() const { return m_list; }
    // The add button's work once a path is chosen.
    void addFile(const QString& path);

private:
    bool OnInitDialog();
    void fillFileList();
    void updateButtons();
    void onAdd();
    void onDelete();
    void onCompact();
    int selectedRow() const;

    QWidget* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_compact = nullptr;
};
