#pragma once
// What the views and trees of a frame need of it, without knowing the frame: the frame that
// makes them hands this out (CFrameWnd::viewFrame), and a view asks its own frame only.

#include <QTreeWidgetItem>
#include <QVariant>

class CView;
class IFaxFolder;
class QIcon;
class QLineEdit;
class QListWidget;
class QWidget;

class IViewFrame {
public:
    // The find bar over the list and its text field; null when the frame has none.
    virtual QWidget* findBar() const = 0;
    virtual QLineEdit* findEdit() const = 0;
    // The field chooser and its list of the hidden columns; null when the frame has none.
    virtual QWidget* fieldChooser() const = 0;
    virtual QListWidget* fieldChooserList() const = 0;
    // A folder tree becomes the active view and the other tree inactive. With activate the
    // tree is told (it then announces its selection).
    virtual void activateTreeView(CView* tree, bool activate) = 0;
    // The selection of a folder tree: the caption and the right-hand view follow the folder.
    virtual void setCurrentFolder(IFaxFolder* folder, const QIcon& icon) = 0;
    // The right-hand view; a new one each time the folder's type asks for another view.
    virtual CView* folderView() const = 0;
    // A folder's caption changed (renamed): the caption bar follows when it is the current one.
    virtual void folderCaptionChanged(IFaxFolder* folder) = 0;

protected:
    ~IViewFrame() = default;
};

// The folder a tree item of the client stands for (borrowed); null for none.
inline constexpr int kFolderItemRole = Qt::UserRole + 1;
inline IFaxFolder* folderOfItem(const QTreeWidgetItem* item) {
    return item ? static_cast<IFaxFolder*>(item->data(0, kFolderItemRole).value<void*>()) : nullptr;
}
