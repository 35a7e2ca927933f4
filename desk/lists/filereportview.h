#pragma once
// The fax list: the records of one folder. Rows are made in batches so that a large folder
// never holds up the window, and a server folder is listed on a thread of its own. The list
// keeps its selection across reloads (by local file name), offers the commands the selected
// records all allow, moves records by dragging them onto a folder of the same type in a folder
// tree, and lets a page document step through its faxes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPointer>
#include <QTreeWidget>

#include "desk/lists/customreportview.h"
#include "desk/lists/navigatorview.h"

class CFaxFileRecord;
class CWorkTask;
class IViewFrame;

class CFaxFileReportView : public CFaxCustomReportView, public INavigatorView {
    Q_OBJECT
public:
    explicit CFaxFileReportView(QWidget* parent = nullptr);
    // Stops and waits for a server listing still running; tells registered page documents.
    ~CFaxFileReportView() override;

    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

    void findFile(const std::string& folderPath, const std::string& fileName,
                  IFaxFile** out) override;
    void stepFile(bool forward, bool unreadOnly, const std::string& folderPath,
                  const std::string& fileName, IFaxFile** out) override;
    void addNavigatorDoc(INavigatorDoc* doc) override;
    void removeNavigatorDoc(INavigatorDoc* doc) override;

    // The selected records in display order (borrowed from their rows).
    std::vector<IFaxFile*> selectedRecords() const;
    // The context menu of the selection; null when it would hold no command.
    QMenu* buildContextMenu(QWidget* parent);
    // True while rows are still being made.
    bool isFilling() const { return m_filling; }
    // Rows made per turn of the event loop.
    static constexpr std::size_t kBatch = 5000;

    // The begin-drag notification: the selected records are taken when they all may move.
    void beginDrag() override;
    bool isDragging() const { return m_dragging; }
    // Drops the records being dragged at a screen point (the end of a drag).
    void dropAt(const QPoint& globalPoint);
    // A drag moving over a screen point: the folder item under it is marked as drop target.
    void dragOver(const QPoint& globalPoint);
    // The item marked as drop target, if any.
    QTreeWidgetItem* dropTarget() const { return m_dropItem; }
    // The folder chooser of move and copy (listFolderChooser).
    static std::function<IFaxFolder*(int folderType)>& folderChooser();

signals:
    // Every row of a refill is in and the selection restored.
    void filled();

protected:
    void fillRecords() override;
    void addColumns() override;
    void keepSelection(bool sameType) override;
    void stopFill() override;
    void takeOverFrameBars() override { takeOverFindBar(); }
    void layoutApplied() override;
    void showContextMenu(const QModelIndex& row, const QPoint& globalPoint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Listing;
    void onListed(unsigned generation, Listing& listing);
    void addBatch(unsigned generation);
    void finishFill();
    void reportSelection();
    void reload();
    void message(const std::string& text);
    bool confirm(const std::string& text);
    void registerCommands();
    // The folder, with the selected records in records; null when there is no folder or
    // nothing is selected (the user is told to select first).
    IFaxFolder* folderWithSelection(std::vector<IFaxFile*>& records);
    void runFileAction(unsigned command);
    // The first selected record, opened by the main document.
    void openSelected();
    void markUnread();
    void markAllRead();
    void moveOrCopy(bool move);
    void saveCopies();
    void showProperties();
    void editDescription();
    void nextUnread();
    void stepFocus(int delta);
    CFaxFileRecord* rowOf(const std::string& localName, int* displayIndex = nullptr) const;
    // The folder tree item under a screen point, with its tree; null when none.
    QTreeWidgetItem* dropItemAt(const QPoint& globalPoint, QTreeWidget** tree) const;
    void markDropTarget(QTreeWidget* tree, QTreeWidgetItem* item);
    void cancelDrag();
    // What the selection allows, worked out once per change of the selection or the rows.
    const std::vector<IFaxFile*>& selection() const;
    unsigned selectionMask() const;
    void forgetSelection();
    // The main window when it is this view's frame.
    // The find bar's edit filters this list's rows and the field chooser lists its hidden
    // columns, to be dragged into the header; one list at a time holds them.
    void takeOverFindBar();
    void giveBackFindBar();
    void toggleFindBar(bool empty);
    // A column of the field chooser dragged over or dropped on the header.
    bool dropColumn(QEvent* event);

    std::vector<INavigatorDoc*> m_docs;
    std::vector<std::string> m_kept;
    std::vector<std::unique_ptr<IFaxFile>> m_pending;  // listed, not yet rows
    std::size_t m_next = 0;
    unsigned m_generation = 0;
    bool m_filling = false;

    bool m_dragging = false;
    std::vector<IFaxFile*> m_dragList;
    QTreeWidgetItem* m_dropItem = nullptr;
    QPointer<QTreeWidget> m_dropTree;
    QPointer<QWidget> m_dropMark;

    QMetaObject::Connection m_filterLink;
    QPointer<QListWidget> m_chooser;

    mutable bool m_selectionKnown = false;
    mutable std::vector<IFaxFile*> m_selection;
    mutable unsigned m_selectionMask = 0;

    // The server listings not yet answered; an earlier one's answer is dropped by its
    // generation.
    std::vector<std::unique_ptr<CWorkTask>> m_listings;
};
