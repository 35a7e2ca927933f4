/*
 * Shows the child folders of the current folder as rows and opens a folder when its row is
 * double-clicked. Update hints carrying a folder drive it: a change in a direct child sets the
 * current folder again, and selecting a folder of a listed type makes that one current.
 */
#include "desk/lists/folderreportview.h"

#include <QTreeView>

#include "desk/framework/deskdocument.h"
#include "desk/framework/viewhints.h"
#include "desk/lists/faxrecord.h"
#include "ifaxfolder.h"

CFaxFolderReportView::CFaxFolderReportView(QWidget* parent) : CFaxCustomReportView(parent) {
    connect(tree(), &QTreeView::doubleClicked, this, &CFaxFolderReportView::onDoubleClick);
}

void CFaxFolderReportView::addColumns() {
    CFaxFolderRecord::addColumns(columns());
}

// Needs a current folder. A child returned as null gets no row, so there can be fewer rows than
// getChildCount reports.
void CFaxFolderReportView::fillRecords() {
    IFaxFolder* folder = getFolder();
    std::vector<std::unique_ptr<CFaxRecord>> rows;
    const int count = folder->getChildCount();
    for (int i = 0; i < count; ++i)
        if (IFaxFolder* child = folder->getChild(static_cast<unsigned>(i)))
            rows.push_back(std::make_unique<CFaxFolderRecord>(child));
    model()->appendRecords(std::move(rows));
    repopulate();
}

void CFaxFolderReportView::onDoubleClick(const QModelIndex& index) {
    auto* row = dynamic_cast<CFaxFolderRecord*>(model()->recordOf(index));
    // Null when the index has no folder record behind it; the click is then ignored.
    if (!row)
        return;
    if (auto* document = dynamic_cast<IDeskDocument*>(GetDocument()))
        document->showFolder(row->getFolder());
}

void CFaxFolderReportView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    IFaxFolder* const* folder = std::get_if<IFaxFolder*>(&object);
    if (folder && *folder) {
        if (hint == HINT_FOLDER_CHANGED && getFolder() && (*folder)->getParent() == getFolder())
            setFolder(getFolder());
        else if (hint == HINT_SELECTION && (*folder)->getType() >= IFaxFolder::TYPE_ARCHIVE_STORE &&
                 (*folder)->getType() <= 3)
            setFolder(*folder);
    }
    // The base class gets every hint, including those handled above.
    CFaxCustomReportView::OnUpdate(sender, hint, object);
}
