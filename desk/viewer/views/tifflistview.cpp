/*
 * Shows a page set as selectable thumbnails and keeps list and page set in step both ways.
 * Document hints reach OnUpdate, which goes through refresh or selectCurrent to change the list; a
 * user's selection goes back as setCurrentPage with this view as the sender. While the code itself
 * changes the list, m_updating is set, so those changes are not taken for a user's choice. The
 * page set is fetched through the document at each use and not stored.
 */
#include "desk/viewer/views/tifflistview.h"

#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QVBoxLayout>

#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageview.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"

namespace {
constexpr int kThumbWidth = 130;
constexpr int kThumbHeight = 170;
constexpr int kPageCommandsPopup = 3;
const QColor kBackground(150, 150, 150);
}  // namespace

CTIFFListView::CTIFFListView(QWidget* parent) : CView(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName("ListView");
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(kThumbWidth, kThumbHeight));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMovement(QListView::Static);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    m_list->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, kBackground);
    palette.setColor(QPalette::Window, kBackground);
    m_list->setPalette(palette);
    m_list->setAutoFillBackground(true);
    layout->addWidget(m_list);
    // An empty selection is ignored, so clearing the list never changes the current page. Single
    // selection mode makes the first selected item the only one.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_updating)
            return;
        const QList<QListWidgetItem*> selected = m_list->selectedItems();
        CTIFFPageSet* pages = getPageSet();
        if (!pages || selected.isEmpty())
            return;
        // This view sent it: no hint 2 comes back to reselect.
        pages->setCurrentPage(this, m_list->row(selected.front()));
    });
}

CTIFFPageSet* CTIFFListView::getPageSet() const {
    auto* document = dynamic_cast<CTIFFDocument*>(GetDocument());
    return document ? document->getPageSet() : nullptr;
}

void CTIFFListView::OnInitialUpdate() {
    if (!getPageSet()) {
        update();
        return;
    }
    refresh(-1, 0);
}

// False for a hint that carries no object pointer or a null one, so such a hint leaves the
// thumbnails alone.
bool CTIFFListView::isOwnPageSet(const HintObject& object) const {
    const auto* sent = std::get_if<CObject*>(&object);
    return sent && *sent && *sent == getPageSet();
}

void CTIFFListView::OnUpdate(CView* sender, int hint, const HintObject& object) {
    CTIFFPageSet* pages = getPageSet();
    if (pages) {
        const int* index = std::get_if<int>(&object);
        switch (hint) {
            case PAGE_HINT_ALL_REPLACED:
                if (isOwnPageSet(object))
                    refresh(-1, 0);
                break;
            case PAGE_HINT_CURRENT_CHANGED:
                selectCurrent();
                break;
            case PAGE_HINT_INSERTED:
                // Insert and remove hints must carry the page index as an int; with any other
                // object they are ignored here.
                if (index)
                    refresh(*index, 1);
                break;
            case PAGE_HINT_REMOVED:
                if (index)
                    refresh(*index, 2);
                break;
            case PAGE_HINT_REDRAW:
                if (isOwnPageSet(object))
                    for (int i = 0; i < pages->getPageCount(); ++i)
                        refresh(i, 0);
                break;
            default:
                break;
        }
    }
    CView::OnUpdate(sender, hint, object);
}

void CTIFFListView::refresh(int index, int mode) {
    CTIFFPageSet* pages = getPageSet();
    if (!pages)
        return;
    // The flag is a plain bool, not a counter: refresh and selectCurrent both clear it on the way
    // out, so neither may be called inside the other's guarded part.
    m_updating = true;
    pages->refreshThumbnails(m_list, m_images, index, mode);
    m_updating = false;
}

void CTIFFListView::selectCurrent() {
    CTIFFPageSet* pages = getPageSet();
    // item() gives null for a row outside the list, so an empty page set or a list not yet filled
    // leaves the selection as it is.
    QListWidgetItem* item = pages ? m_list->item(pages->getCurrentPage()) : nullptr;
    if (!item)
        return;
    // Clearing and setting the selection each raise itemSelectionChanged; without the flag the
    // handler would send the page back to the page set.
    m_updating = true;
    m_list->clearSelection();
    item->setSelected(true);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item, QAbstractItemView::EnsureVisible);
    m_updating = false;
}

void CTIFFListView::contextMenuEvent(QContextMenuEvent* event) {
    CFrameWnd* frame = GetParentFrame();
    const auto* pageFrame = dynamic_cast<const IPageFrame*>(frame);
    // No menu appears without a page set, or in a frame whose feature mask is 0.
    if (!frame || !getPageSet() || !pageFrame || pageFrame->pageFeatureMask() == 0)
        return;
    QMenu* all = frame->buildMenu(fax::menuid::PAGE_CONTEXT, this);
    if (!all)
        return;
    const QList<QAction*> popups = all->actions();
    // The whole menu resource is built, but just its fourth popup (index 3) is shown. That popup
    // belongs to the outer menu, which must therefore live until the popup has closed.
    QMenu* menu = kPageCommandsPopup < popups.size() ? popups[kPageCommandsPopup]->menu() : nullptr;
    if (!menu) {
        all->deleteLater();
        return;
    }
    all->setObjectName("thumbnailMenu");
    frame->updateCommandUI();
    // popup() returns at once, so the cleanup hangs on the closing popup. aboutToHide comes while
    // it is still closing, and the queued deletion waits for the event loop.
    connect(menu, &QMenu::aboutToHide, all, &QObject::deleteLater, Qt::QueuedConnection);
    menu->popup(event->globalPos());
}
