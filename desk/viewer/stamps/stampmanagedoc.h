#pragma once
// The stamp library's document: the stamp being edited is the one page of its page set, and the
// file it stands for is the page set's loaded path. It follows the tree's selection, names and
// makes new categories and stamps, imports pictures and saves the stamp as a GIF. The tree
// lists what it adds through update hint 1002. User-interface thread.

#include <QTreeWidgetItem>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desk/viewer/views/tiffdocument.h"

// Update hint: list a new folder or stamp; the object is a CStampManageDoc::STAMP_ITEM_DATA
// that carries the parent item and the path.
inline constexpr int STAMP_HINT_NEW_ENTRY = 1002;

class CxImage;

class CStampManageDoc : public CTIFFDocument {
public:
    // One tree entry; the tree owns them all until it goes.
    struct STAMP_ITEM_DATA : CObject {
        QTreeWidgetItem* parentItem = nullptr;  // null for a root category
        QTreeWidgetItem* item = nullptr;
        std::string path;  // a folder's ends in "/" (but after a rename); a stamp's real path
        std::string name;  // a root category's label, else the title
        int stamp = 0;     // 1 stamp file, 0 folder
        int kind = 0;      // 1, 2 or 3, from the root category
    };

    // Pictures to import: the chosen files, none after Cancel.
    using ChooseImports = std::function<std::vector<std::string>()>;

    CStampManageDoc();
    ~CStampManageDoc() override;

    bool IsModified() override;
    // The framework's save (the save question's yes): writes the stamp.
    bool DoSave(const std::string& path, bool replace) override;

    // The tree's selection changed to `entry`.
    void selectEntry(STAMP_ITEM_DATA* entry);
    STAMP_ITEM_DATA* selectedEntry() const { return m_selected; }
    // A rename or delete took `entry` (and what lies below it) away from `oldPath`; a stamp
    // loaded from there follows to `newPath`, or, when that is empty, is no longer saved there.
    void entryMoved(STAMP_ITEM_DATA* entry, const std::string& oldPath, const std::string& newPath);

    // Where new names and imports go (ends in "/").
    std::string getSelectedFolder() const;
    // The first free name in the selected folder; empty, after saying so, when none is free.
    std::string makeFreeName(unsigned prefixId, const std::string& suffix);
    void setStampChanged(int changed) { m_stampChanged = changed; }
    int stampChanged() const { return m_stampChanged; }
    bool isNewStamp() const { return m_newStamp; }

    // Commands: save, new category, import, new blank stamp.
    bool saveStamp();
    void newCategory();
    void importStamps();
    void newBlankStamp();
    // A scanned picture (null: none) becomes the new stamp of the selected folder.
    void nameNewStamp(std::unique_ptr<CxImage> image);
    // A file operation on `path` failed: the last error says why and the user is told.
    void fileFailed(const std::string& path, const std::string& reason);

    // The stamp root below the data folder; replaceable for tests.
    std::string stampRoot;
    void setChooseImports(ChooseImports choose) { m_chooseImports = std::move(choose); }

private:
    void listNew(const std::string& path);
    void message(unsigned stringId);

    STAMP_ITEM_DATA* m_selected = nullptr;
    int m_stampChanged = 0;
    bool m_newStamp = false;
    ChooseImports m_chooseImports;
};
