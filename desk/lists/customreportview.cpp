/*
 * Shows a folder's records as a sortable, groupable column list and keeps the column layout of
 * each folder type in a file. The layout object is shared by view and model: header drags and menu
 * commands change it, the model rebuilds its rows from it, and applyLayout puts it back on the
 * header. What the user dragged lives only in the header until captureHeader reads it, so a change
 * that ends in applyLayout captures first. setFolder drives the rest: it saves the old type's
 * layout, builds and loads the new one, then fills the records. Row menus go through command
 * routing, while header menu commands are carried out here.
 */
#include "desk/lists/customreportview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "desk/framework/menudata.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/viewframe.h"
#include "desk/libraries/faxfactories.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// Zero-based places among the popups of the context menu resource, as menuPopup counts them: 3 is
// the fourth popup, 4 the fifth.
constexpr int kGroupPopup = 3;
constexpr int kHeaderPopup = 4;
// Upper limit of columns offered in the header menu's submenus. buildHeaderMenu and
// runHeaderCommand both derive their id ranges from it, so the two must keep using the same limit.
constexpr int kHeaderMenuColumns = 30;

// Popup `index` of a menu resource; null when there is none.
const MenuEntry* menuPopup(unsigned menuId, int index) {
    // Parsed on the first call and kept for the life of the program, so the returned pointers stay
    // valid. The first call's menuId decides what is loaded; both callers pass the same one.
    static std::vector<MenuEntry> entries = [menuId] {
        std::vector<MenuEntry> parsed;
        std::string error;
        parseMenu(fax::platform::loadResource("MENU", menuId), parsed, error);
        return parsed;
    }();
    // Counts popups only: separators and plain items at the top level do not move the index. For
    // index 3, three popups are passed over and the fourth is returned.
    int seen = 0;
    for (const MenuEntry& e : entries)
        if (e.kind == MenuEntry::POPUP && seen++ == index)
            return &e;
    return nullptr;
}

// The id travels as the action's data. Callers read it back after exec and take 0 as nothing
// chosen, so an entry with id 0 would have no effect.
QAction* addCommand(QMenu* menu, unsigned id, const std::string& text) {
    QAction* action = menu->addAction(QString::fromStdString(text));
    action->setData(id);
    return action;
}

// Holds the wait cursor for a scope, so that it is restored on every way out. Qt stacks override
// cursors, and each set needs exactly one restore; hence no copies.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The group-by box: the prompt while nothing groups, else one entry per grouping column. An
// entry dragged out of the box, or taken out through its menu, is handed to `remove`.
class GroupByBox : public QFrame {
public:
    explicit GroupByBox(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::StyledPanel);
        setObjectName("groupByBox");
        m_row = new QHBoxLayout(this);
        m_row->setContentsMargins(6, 6, 6, 6);
        m_row->setSpacing(6);
        m_prompt = new QLabel(resString(fax::strid::GROUP_BOX_PROMPT), this);
        m_row->addWidget(m_prompt);
        // The stretch stays the last item of the row and pushes the entries to the left;
        // setEntries relies on it being there.
        m_row->addStretch(1);
    }
    // Called with the item index of the column to ungroup. It may be empty, in which case taking
    // an entry out does nothing.
    std::function<void(int)> remove;

    // Entries of (item index, column title), left to right.
    void setEntries(const std::vector<std::pair<int, QString>>& entries) {
        // The entries are deleted at once, not later, which also takes them out of the row. This
        // must therefore not run while one of them is still handling an event; takeOut sees to
        // that.
        for (QWidget* e : m_entries)
            delete e;
        m_entries.clear();
        m_prompt->setVisible(entries.empty());
        for (const auto& [item, title] : entries) {
            auto* entry = new Entry(this, item, title);
            // count() - 1 is the place just before the stretch. With prompt and stretch in the
            // row, the first entry goes to place 1, the second to place 2, so they keep the order
            // given.
            m_row->insertWidget(m_row->count() - 1, entry);
            m_entries.push_back(entry);
        }
    }
    const std::vector<QWidget*>& entries() const { return m_entries; }
    // A hidden box contains no point, so a column header dropped where the box would be does not
    // group the list.
    bool containsGlobal(const QPoint& global) const {
        return isVisible() && rect().contains(mapFromGlobal(global));
    }

private:
    // One grouping column in the box. It does not move while dragged; only the cursor changes, and
    // the place of the release decides what happens.
    class Entry : public QLabel {
    public:
        Entry(GroupByBox* box, int item, const QString& title)
            : QLabel(title, box), m_box(box), m_item(item) {
            setFrameShape(QFrame::Panel);
            setFrameShadow(QFrame::Raised);
            setMargin(3);
            setObjectName("groupByEntry");
            setCursor(Qt::OpenHandCursor);
        }

    protected:
        void mousePressEvent(QMouseEvent* event) override {
            // A null point stands for no press under way. Only the left button sets it, so moves
            // with another button do not start a drag.
            if (event->button() == Qt::LeftButton)
                m_pressedAt = event->globalPosition().toPoint();
            QLabel::mousePressEvent(event);
        }
        void mouseMoveEvent(QMouseEvent* event) override {
            // A press becomes a drag once the pointer has gone the platform's drag distance,
            // measured as horizontal plus vertical travel: 6 right and 5 down count as 11. A shaky
            // click stays a click.
            if (!m_dragging && !m_pressedAt.isNull() &&
                (event->globalPosition().toPoint() - m_pressedAt).manhattanLength() >=
                    QApplication::startDragDistance()) {
                m_dragging = true;
                setCursor(Qt::ClosedHandCursor);
            }
            QLabel::mouseMoveEvent(event);
        }
        void mouseReleaseEvent(QMouseEvent* event) override {
            // The state is reset before the place is judged, so the entry is ready for a new press
            // whichever way the release ends.
            const bool dragged = m_dragging;
            m_dragging = false;
            m_pressedAt = {};
            setCursor(Qt::OpenHandCursor);
            // Let go outside the box: the column no longer groups (this entry goes with it).
            if (dragged && !m_box->containsGlobal(event->globalPosition().toPoint())) {
                takeOut();
                return;
            }
            QLabel::mouseReleaseEvent(event);
        }
        void contextMenuEvent(QContextMenuEvent* event) override {
            QMenu menu(this);
            QAction* out = menu.addAction(resString(fax::strid::UNGROUP_COLUMN));
            connect(out, &QAction::triggered, this, [this] { takeOut(); });
            menu.exec(event->globalPos());
        }

    private:
        // Waits for the next pass of the event loop, because the removal rebuilds the box and
        // deletes this entry while its mouse or menu handler is still running. The function and
        // the item index are copied into the timer call, and the box as context drops the call if
        // the box goes first.
        void takeOut() {
            // The box is rebuilt by the call: nothing of this entry is touched afterwards.
            if (const std::function<void(int)> remove = m_box->remove)
                QTimer::singleShot(0, m_box, [remove, item = m_item] { remove(item); });
        }
        GroupByBox* m_box;
        int m_item;
        QPoint m_pressedAt;
        bool m_dragging = false;
    };

    QHBoxLayout* m_row;
    QLabel* m_prompt;
    std::vector<QWidget*> m_entries;
};

// Cells as the style draws them; a group row shows its whole caption.
class ReportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Makes the protected initStyleOption usable from outside, so that a caller gets the very text
    // that would be painted, group captions included.
    QString textOf(const QModelIndex& index) const {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }

protected:
    // The base class fills in the text first; a valid group caption then replaces it. Rows without
    // a caption keep the base text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant caption = index.data(CFaxReportModel::GroupCaptionRole);
        if (caption.isValid())
            option->text = caption.toString();
    }
};

// The tree of a report view: hands the start of a drag to the view.
class ReportTree : public QTreeView {
public:
    ReportTree(CFaxCustomReportView* view, QWidget* parent) : QTreeView(parent), m_view(view) {}

protected:
    // The base class is not called, so Qt starts no drag of its own; beginDrag has full charge of
    // it.
    void startDrag(Qt::DropActions) override { m_view->beginDrag(); }

private:
    CFaxCustomReportView* m_view;
};

// The model gets a pointer to the view's own layout, not a copy. Changes to it need populate when
// sorting or grouping is affected, and resetColumns (through applyLayout) to reach the header.
CFaxCustomReportView::CFaxCustomReportView(QWidget* parent)
    : CView(parent),
      m_model(new CFaxReportModel(&m_layout, this)),
      m_tree(new ReportTree(this, this)),
      m_groupBox(new GroupByBox(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_groupBox);
    box->addWidget(m_tree);
    m_groupBox->hide();
    m_groupBox->remove = [this](int item) { ungroupColumn(item); };

    m_tree->setObjectName("c100");
    // Remembered before a grouping can set the indentation to 0, so that applyLayout can bring it
    // back.
    m_defaultIndentation = m_tree->indentation();
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setDragEnabled(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setItemDelegate(new ReportDelegate(m_tree));
    QHeaderView* header = m_tree->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QHeaderView::customContextMenuRequested, this,
            &CFaxCustomReportView::onHeaderContextMenu);
    connect(header, &QHeaderView::sectionClicked, this, &CFaxCustomReportView::onHeaderClicked);
    connect(m_tree, &QTreeView::customContextMenuRequested, this,
            &CFaxCustomReportView::rightClickAt);
    // The viewports receive the mouse events, not the header or the tree themselves, so
    // eventFilter has to be installed there.
    header->viewport()->installEventFilter(this);
    m_tree->viewport()->installEventFilter(this);
    // Group rows: their state is the model's, and a click on the arrow opens or closes one.
    connect(m_model, &QAbstractItemModel::modelReset, this, &CFaxCustomReportView::showGroupRows);
    // Keeps the model's flags in step with the tree. showGroupRows reads them after a reset, when
    // the tree itself has forgotten which rows were open.
    connect(m_tree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (m_model->isGroupRow(index))
            m_model->setGroupExpanded(index.row(), true);
    });
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (m_model->isGroupRow(index))
            m_model->setGroupExpanded(index.row(), false);
    });

    // A child of the viewport, so it lies over the empty list. It lets mouse events through, and a
    // right click on the text still reaches the tree.
    m_emptyText = new QLabel(resString(fax::strid::EMPTY_VIEW), m_tree->viewport());
    m_emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyText->setWordWrap(true);
    m_emptyText->setMargin(12);
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyText->resize(400, 40);
    auto refreshEmpty = [this] { updateEmptyText(); };
    // The text depends on the row count, so it is refreshed whenever the model is reset or gains
    // rows; size changes arrive through eventFilter.
    connect(m_model, &QAbstractItemModel::modelReset, this, refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, refreshEmpty);
    updateEmptyText();

    // All commands of this range, those for all groups included, are enabled only while a group
    // row is among the selected rows.
    onUpdateRange(fax::cmdid::EXPAND_GROUP, fax::cmdid::COLLAPSE_ALL,
                  [this](CCmdUI& ui) { ui.Enable(selectionHasGroupRow()); });
    onCommandRange(fax::cmdid::EXPAND_GROUP, fax::cmdid::COLLAPSE_ALL, [this](unsigned id) {
        if (id == fax::cmdid::EXPAND_ALL || id == fax::cmdid::COLLAPSE_ALL) {
            // One by one, so that the model hears of each.
            for (int row = 0; row < m_model->rowCount(); ++row)
                m_tree->setExpanded(m_model->index(row, 0), id == fax::cmdid::EXPAND_ALL);
        } else {
            // Selected record rows are passed over. In this branch any id other than EXPAND_GROUP
            // collapses.
            for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
                if (m_model->isGroupRow(index))
                    m_tree->setExpanded(index, id == fax::cmdid::EXPAND_GROUP);
        }
    });
}

// Child widgets are destroyed only in the base class destructor, so the header can still be read
// here. With no folder set there is no layout to save.
CFaxCustomReportView::~CFaxCustomReportView() {
    if (m_folder) {
        saveLayout(m_folderType);
        m_folder = nullptr;
    }
}

// Column widths, order and visibility may be newer in the header than in the layout, so they are
// read in first. The reference is to the live layout and changes with later commands.
const ReportLayout& CFaxCustomReportView::layout() const {
    const_cast<CFaxCustomReportView*>(this)->captureHeader();
    return m_layout;
}

void CFaxCustomReportView::setFolder(IFaxFolder* folder) {
    // Painting is off until the columns and rows are in place, so no half-built list shows. Each
    // way out has to turn it on again.
    m_tree->setUpdatesEnabled(false);
    m_fillFailure.clear();
    if (!folder) {
        // Saved before the layout is cleared, else the columns of the last folder type would be
        // lost.
        if (m_folder)
            saveLayout(m_folderType);
        m_folder = nullptr;
        stopFill();
        m_model->removeAllRecords();
        m_layout.clear();
        applyLayout();
        m_tree->setUpdatesEnabled(true);
        return;
    }
    WaitCursor wait;
    // Two folders of one type share their columns: going from one to the other keeps the layout on
    // screen and changes only the records.
    const bool sameType = m_folder && m_folderType == folder->getType();
    // Has to come before m_folder and m_folderType are replaced: the layout still belongs to the
    // old type and goes into that type's file.
    if (!sameType && m_folder)
        saveLayout(m_folderType);
    m_folder = folder;
    m_folderType = folder->getType();
    // Called while the old records are still in the model, before the next step removes them.
    keepSelection(sameType);
    m_model->removeAllRecords();
    if (!sameType) {
        // The order matters: the designed columns first, then the wider date columns, then the
        // stored layout on top of both.
        m_layout.clear();
        addColumns();
        widenDateColumns();
        loadLayout(folder->getType());
        // loadLayout applies the layout only when a file was read; this call covers a folder type
        // with nothing stored yet.
        applyLayout();
    }
    fillRecords();
    m_tree->setUpdatesEnabled(true);
}

// An empty result means there is no place for layouts, and both loading and saving then do
// nothing. That is so when no directory is set on the view and the configuration root is absent,
// as after ClearFaxFactories.
std::string CFaxCustomReportView::layoutPath(int folderType) const {
    std::string directory = m_layoutDirectory;
    if (directory.empty()) {
        IConfigFactory* config = GetConfigFactory();
        if (!config)
            return {};
        directory = config->getPersonDir();
    }
    // Adds the slash only where it is missing: "a/b" becomes "a/b/", while "a/b/" and an empty
    // directory stay as they are.
    if (!directory.empty() && directory.back() != '/')
        directory += '/';
    return reportLayoutPath(directory, folderType);
}

void CFaxCustomReportView::widenDateColumns() {
    // The designed widths suit a smaller font than most desktops run; a date cut short loses its
    // time. Measured as a cell draws it: bold (unread rows), in the widest digit.
    QFont font = m_tree->font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Digits need not be equally wide in a font. The widest found replaces every 0 of the sample
    // below: if it is 8, the text measured is "8888.88.88 88:88:88".
    QChar widest = u'0';
    for (char16_t c = u'1'; c <= u'9'; ++c)
        if (metrics.horizontalAdvance(QChar(c)) > metrics.horizontalAdvance(widest))
            widest = QChar(c);
    QStyleOptionViewItem cell;
    cell.initFrom(m_tree);
    cell.font = font;
    cell.fontMetrics = metrics;
    cell.features = QStyleOptionViewItem::HasDisplay;
    cell.text = QStringLiteral("0000.00.00 00:00:00").replace(u'0', widest);
    // The style adds its own cell margins to the text, which a plain text width would leave out.
    const int needed =
        m_tree->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), m_tree).width();
    for (ReportColumn& c : m_layout.columns)
        if (c.dateText)
            c.width = std::max(c.width, needed);
}

void CFaxCustomReportView::loadLayout(int folderType) {
    const std::string path = layoutPath(folderType);
    if (!path.empty() && loadReportLayout(path, m_layout))
        applyLayout();
}

void CFaxCustomReportView::saveLayout(int folderType) {
    const std::string path = layoutPath(folderType);
    if (path.empty())
        return;
    // The user's latest drags are only in the header until now; without this the file would get
    // the widths and order of the last capture.
    captureHeader();
    // A layout that cannot be saved leaves the old one; the columns on screen stay as they are.
    static_cast<void>(saveReportLayout(path, m_layout));
}

// Puts the whole layout on the header. It overwrites what the header holds, so callers capture
// before they change the layout, or lose the user's widths and order.
void CFaxCustomReportView::applyLayout() {
    // Makes captureHeader do nothing in the meantime; a capture halfway would write the header's
    // unfinished state back over the layout being applied.
    m_applying = true;
    // Comes first: the header needs one section for each column before sections can be sized,
    // hidden or moved.
    m_model->resetColumns();
    QHeaderView* header = m_tree->header();
    for (std::size_t i = 0; i < m_layout.columns.size(); ++i) {
        const ReportColumn& c = m_layout.columns[i];
        header->resizeSection(static_cast<int>(i), c.width);
        header->setSectionHidden(static_cast<int>(i), !c.visible);
    }
    // Places are filled from left to right, so a later move does not disturb those already set.
    // For columns A, B, C and the order C, A, B, C moves to place 0, giving C, A, B, and the other
    // two are then in place. Items without a column are passed over.
    for (std::size_t visual = 0; visual < m_layout.order.size(); ++visual) {
        const int logical = m_layout.findItem(m_layout.order[visual]);
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
    }
    // findItem gives a negative value when the sort item is not among the columns; the arrow is
    // then hidden.
    const int sortSection = m_layout.findItem(m_layout.sortItem);
    header->setSortIndicatorShown(sortSection >= 0);
    if (sortSection >= 0)
        header->setSortIndicator(sortSection,
                                 m_layout.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Record rows under a group are not indented: the status icons of the first column stay.
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(m_model->isGrouped() ? 0 : m_defaultIndentation);
    updateGroupBox();
    m_applying = false;
    // Called after m_applying is cleared, so that code run from here can capture the header again.
    layoutApplied();
}

// The counterpart of applyLayout: reads order, visibility and widths from the header. Sorting,
// grouping and alignment are not read, as the layout itself holds those.
void CFaxCustomReportView::captureHeader() {
    if (m_applying)
        return;
    const QHeaderView* header = m_tree->header();
    // Header and layout differ in count while columns are being rebuilt; reading then would pair
    // sections with the wrong columns or run past the end.
    if (header->count() != static_cast<int>(m_layout.columns.size()))
        return;
    std::vector<int> order;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        order.push_back(m_layout.columns[static_cast<std::size_t>(logical)].itemIndex);
    }
    m_layout.order = order;
    for (std::size_t i = 0; i < m_layout.columns.size(); ++i) {
        ReportColumn& c = m_layout.columns[i];
        c.visible = !header->isSectionHidden(static_cast<int>(i));
        // Qt gives a hidden section the size 0, so the old width is kept for the day the column is
        // shown again.
        if (c.visible)
            c.width = header->sectionSize(static_cast<int>(i));
    }
}

// Captures first, as applyLayout would otherwise set the header back to the widths and order of
// the last capture.
void CFaxCustomReportView::repopulate() {
    captureHeader();
    m_model->populate();
    applyLayout();
}

bool CFaxCustomReportView::hasRecords() const {
    return m_model->recordCount() > 0;
}

bool CFaxCustomReportView::hasSelection() const {
    return m_tree->selectionModel()->hasSelection();
}

// Reads the selected rows one by one and stops at the first group row.
bool CFaxCustomReportView::selectionHasGroupRow() const {
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        if (m_model->isGroupRow(index))
            return true;
    return false;
}

// Group rows are left out, so callers get records only, from top to bottom. The selection model
// promises no order, hence the sort by display position: rows at 7, 2 and 5 come back as 2, 5, 7.
std::vector<QModelIndex> CFaxCustomReportView::selectedRows() const {
    std::vector<QModelIndex> rows;
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        if (!m_model->isGroupRow(index))
            rows.push_back(index);
    // In display order, collapsed groups included.
    std::vector<std::pair<int, QModelIndex>> placed;
    placed.reserve(rows.size());
    for (const QModelIndex& index : rows)
        placed.emplace_back(m_model->displayPosition(index), index);
    // Compares positions only.
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < placed.size(); ++i)
        rows[i] = placed[i].second;
    return rows;
}

// The reason stays in place of the usual empty text until the next setFolder clears it.
void CFaxCustomReportView::showFillFailure(const std::string& reason) {
    m_fillFailure = reason;
    updateEmptyText();
}

QString CFaxCustomReportView::emptyText() const {
    return m_fillFailure.empty() ? resString(fax::strid::EMPTY_VIEW)
                                 : QString::fromStdString(fax::platform::formatString(
                                       fax::strid::LIST_FAILED, {m_fillFailure}));
}

void CFaxCustomReportView::updateEmptyText() {
    m_emptyText->setText(emptyText());
    // Counts top-level rows: a grouped list shows the text only when it has no group row either.
    m_emptyText->setVisible(m_model->rowCount() == 0);
    const int width = m_tree->viewport()->width();
    // The text wraps, so its height follows from the width. At least 40 pixels are kept for short
    // texts.
    m_emptyText->resize(width, std::max(40, m_emptyText->heightForWidth(width)));
}

void CFaxCustomReportView::updateGroupBox() {
    m_groupBox->setVisible(m_layout.groupByBox);
    std::vector<std::pair<int, QString>> entries;
    // Follows the grouping order, outermost first, not the order of the columns on screen. An item
    // without a column gets no entry.
    for (int item : m_layout.groupOrder)
        if (int at = m_layout.findItem(item); at >= 0)
            entries.emplace_back(
                item, QString::fromStdString(m_layout.columns[static_cast<std::size_t>(at)].title));
    m_groupBox->setEntries(entries);
}

QWidget* CFaxCustomReportView::groupByBox() const {
    return m_groupBox;
}

std::vector<QWidget*> CFaxCustomReportView::groupByEntries() const {
    return m_groupBox->entries();
}

// The target of the box's remove call. An item that does not group any more is ignored, so a
// second request for the same column does no harm.
void CFaxCustomReportView::ungroupColumn(int itemIndex) {
    captureHeader();
    const auto at = std::find(m_layout.groupOrder.begin(), m_layout.groupOrder.end(), itemIndex);
    if (at == m_layout.groupOrder.end())
        return;
    m_layout.groupOrder.erase(at);
    m_model->populate();
    applyLayout();
}

// The cast holds because the constructor gives the tree a ReportDelegate; another delegate there
// would break it.
QString CFaxCustomReportView::shownText(const QModelIndex& index) const {
    return static_cast<const ReportDelegate*>(m_tree->itemDelegate())->textOf(index);
}

// Runs after each model reset, when the tree has lost its spans and open rows. Each group row's
// caption gets the full width, and the open state comes from the model.
void CFaxCustomReportView::showGroupRows() {
    if (!m_model->isGrouped())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        m_tree->setFirstColumnSpanned(row, {}, true);
        m_tree->setExpanded(m_model->index(row, 0), m_model->isGroupExpanded(row));
    }
}

bool CFaxCustomReportView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tree->viewport()) {
        if (event->type() == QEvent::Resize)
            updateEmptyText();
        // The tree has no root decoration, so opening by the arrow is done here. The sensitive
        // strip runs from the row's left edge over the small icon plus 8 pixels: with a 16 pixel
        // icon and left edge 0, x from 0 to 24.
        if (event->type() == QEvent::MouseButtonRelease) {
            // A click on a group row's arrow opens or closes it.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_tree->indexAt(at);
            const int arrow =
                m_tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_tree);
            const int left = m_tree->visualRect(index).left();
            if (m_model->isGroupRow(index) && at.x() >= left && at.x() <= left + arrow + 8)
                m_tree->setExpanded(index, !m_tree->isExpanded(index));
        }
    } else if (watched == m_tree->header()->viewport()) {
        // A column let go over the group-by box groups the list by it.
        const bool press = event->type() == QEvent::MouseButtonPress;
        // Only presses and releases are mouse events for this branch; for the others the pointer
        // stays null and nothing is cast.
        const auto* mouse = press || event->type() == QEvent::MouseButtonRelease
                                ? static_cast<QMouseEvent*>(event)
                                : nullptr;
        if (press && mouse->button() == Qt::LeftButton) {
            m_pressedSection = m_tree->header()->logicalIndexAt(mouse->position().toPoint());
        } else if (mouse && !press) {
            // Taken and cleared at once, so a release counts for one press only. -1 means no
            // section was pressed.
            const int section = m_pressedSection;
            m_pressedSection = -1;
            if (section >= 0 && m_groupBox->containsGlobal(mouse->globalPosition().toPoint())) {
                // After the header has finished with the press (a move or a click).
                QTimer::singleShot(
                    0, this, [this, section] { runHeaderCommand(section, fax::cmdid::GROUP_BY); });
            }
        }
    }
    // The event is passed on in either case, so the header still sorts, resizes and moves its
    // sections.
    return CView::eventFilter(watched, event);
}

void CFaxCustomReportView::onHeaderClicked(int section) {
    if (section < 0 || section >= static_cast<int>(m_layout.columns.size()))
        return;
    const ReportColumn& c = m_layout.columns[static_cast<std::size_t>(section)];
    if (!c.sortable)
        return;
    // A click on the sorting column turns the direction round; a click on another one starts it
    // ascending.
    if (m_layout.sortItem == c.itemIndex) {
        m_layout.sortAscending = !m_layout.sortAscending;
    } else {
        m_layout.sortItem = c.itemIndex;
        m_layout.sortAscending = true;
    }
    repopulate();
}

void CFaxCustomReportView::onHeaderContextMenu(const QPoint& point) {
    const int section = m_tree->header()->logicalIndexAt(point);
    QMenu* menu = buildHeaderMenu(section, this);
    if (!menu)
        return;
    const QAction* chosen = menu->exec(m_tree->header()->mapToGlobal(point));
    // The id is copied out before the menu is deleted, as the chosen action goes with it. The
    // command runs last, when no menu is left.
    const unsigned command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    if (command)
        runHeaderCommand(section, command);
}

// Builds the menu without showing it; the caller deletes it. Null when the resource has no such
// popup. section is the logical index of the clicked column and may be out of range, which only
// leaves the alignments unchecked.
QMenu* CFaxCustomReportView::buildHeaderMenu(int section, QWidget* parent) {
    const MenuEntry* popup = menuPopup(fax::menuid::CONTEXT, kHeaderPopup);
    if (!popup)
        return nullptr;
    captureHeader();
    const int n = std::min<int>(static_cast<int>(m_layout.columns.size()), kHeaderMenuColumns);
    CFrameWnd* mainWnd =
        CWinAppTarget::instance() ? CWinAppTarget::instance()->m_pMainWnd : nullptr;
    const ReportColumn* clicked =
        section >= 0 && section < static_cast<int>(m_layout.columns.size())
            ? &m_layout.columns[static_cast<std::size_t>(section)]
            : nullptr;
    auto* menu = new QMenu(parent);
    int position = 0;
    for (const MenuEntry& e : popup->children) {
        // Separators count as positions too. The first two entries of the popup, 0 and 1, become
        // the submenus filled below.
        const int at = position++;
        if (e.kind == MenuEntry::SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (at == 0) {
            // The columns, visible or not, to show or hide.
            QMenu* shown = menu->addMenu(QString::fromStdString(e.text));
            for (int k = 0; k < n; ++k) {
                // Ids for showing start at n, not at 0. With 5 columns they are SHOW_COLUMN + 5 to
                // SHOW_COLUMN + 9, which runHeaderCommand takes back by subtracting n.
                QAction* a =
                    addCommand(shown, fax::cmdid::SHOW_COLUMN + static_cast<unsigned>(n + k),
                               m_layout.columns[static_cast<std::size_t>(k)].title);
                a->setCheckable(true);
                a->setChecked(m_layout.columns[static_cast<std::size_t>(k)].visible);
            }
            continue;
        }
        if (at == 1) {
            // The visible columns to sort by, then sorting by group.
            QMenu* sortBy = menu->addMenu(QString::fromStdString(e.text));
            for (int k = 0; k < n; ++k) {
                const ReportColumn& c = m_layout.columns[static_cast<std::size_t>(k)];
                // Skipped columns leave gaps in the ids: k stays the column's index, whatever its
                // place in the submenu.
                if (!c.visible || c.title.empty())
                    continue;
                QAction* a =
                    addCommand(sortBy, fax::cmdid::SORT_COLUMN + static_cast<unsigned>(k), c.title);
                a->setCheckable(true);
                a->setChecked(m_layout.sortItem == c.itemIndex);
            }
            sortBy->addSeparator();
            // The first id after the column ids: with 5 columns, 0 to 4 sort and 5 switches the
            // grouping.
            QAction* groups = addCommand(sortBy, fax::cmdid::SORT_COLUMN + static_cast<unsigned>(n),
                                         fax::platform::loadString(fax::strid::SORT_BY_GROUP));
            groups->setCheckable(true);
            groups->setChecked(m_layout.showItemsInGroups);
            continue;
        }
        if (e.kind != MenuEntry::ITEM)
            continue;
        QAction* a = addCommand(menu, e.id, e.text);
        switch (e.id) {
            case fax::cmdid::FIELD_CHOOSER:
                // Enabled only when the view sits directly in the main window's frame.
                a->setEnabled(GetParentFrame() && GetParentFrame() == mainWnd);
                break;
            case fax::cmdid::GROUP_BOX:
                a->setCheckable(true);
                a->setChecked(m_layout.groupByBox);
                break;
            case fax::cmdid::GROUP_BY:
                a->setEnabled(!m_layout.showItemsInGroups);
                break;
            case fax::cmdid::ALIGN_LEFT:
            case fax::cmdid::ALIGN_CENTER:
            case fax::cmdid::ALIGN_RIGHT: {
                const int alignment = e.id == fax::cmdid::ALIGN_LEFT     ? ALIGN_LEFT
                                      : e.id == fax::cmdid::ALIGN_CENTER ? ALIGN_CENTER
                                                                         : ALIGN_RIGHT;
                a->setCheckable(true);
                a->setChecked(clicked && clicked->alignment == alignment);
                break;
            }
            default:
                break;
        }
    }
    return menu;
}

// Carries out a header menu command. n has to be the same as when the menu was built, since the
// ids of both submenus are offset by it; the column count must not change in between.
void CFaxCustomReportView::runHeaderCommand(int section, unsigned command) {
    captureHeader();
    const int n = std::min<int>(static_cast<int>(m_layout.columns.size()), kHeaderMenuColumns);
    if (command >= fax::cmdid::SORT_COLUMN &&
        command < fax::cmdid::SORT_COLUMN + static_cast<unsigned>(n)) {
        // The submenu names its own column, which replaces the clicked one. SORT_COLUMN + 2
        // becomes an ascending sort of column 2, wherever the menu was opened.
        section = static_cast<int>(command - fax::cmdid::SORT_COLUMN);
        command = fax::cmdid::SORT_ASCENDING;
    } else if (command == fax::cmdid::SORT_COLUMN + static_cast<unsigned>(n)) {
        m_layout.showItemsInGroups = !m_layout.showItemsInGroups;
        m_model->populate();
        applyLayout();
        return;
    } else if (command >= fax::cmdid::SHOW_COLUMN + static_cast<unsigned>(n) &&
               command < fax::cmdid::SHOW_COLUMN + static_cast<unsigned>(2 * n)) {
        // With n = 5, SHOW_COLUMN + 7 gives index 7 - 5 = 2. Hiding is refused for the last
        // visible column, as no header would be left to bring it back from.
        ReportColumn& c =
            m_layout.columns[command - fax::cmdid::SHOW_COLUMN - static_cast<unsigned>(n)];
        if (!c.visible)
            c.visible = true;
        else if (m_layout.visibleCount() > 1)
            c.visible = false;
        applyLayout();
        return;
    }
    // This command and the next need no column, so they are handled before the section is checked.
    if (command == fax::cmdid::GROUP_BOX) {
        // Only the box comes or goes: the rows and their groups stay as they are.
        m_layout.groupByBox = !m_layout.groupByBox;
        updateGroupBox();
        return;
    }
    if (command == fax::cmdid::FIELD_CHOOSER) {
        IViewFrame* frame = viewFrame();
        if (frame && frame->fieldChooser()) {
            // The chooser belongs to the frame, so this view takes over the frame's bars before it
            // is shown or hidden.
            takeOverFrameBars();
            frame->fieldChooser()->setVisible(frame->fieldChooser()->isHidden());
        }
        return;
    }
    // The remaining commands act on one column; a click beside the last header gives -1 and ends
    // here.
    if (section < 0 || section >= static_cast<int>(m_layout.columns.size()))
        return;
    ReportColumn& c = m_layout.columns[static_cast<std::size_t>(section)];
    switch (command) {
        case fax::cmdid::SORT_ASCENDING:
        case fax::cmdid::SORT_DESCENDING:
            if (c.sortable) {
                m_layout.sortItem = c.itemIndex;
                m_layout.sortAscending = command == fax::cmdid::SORT_ASCENDING;
                m_model->populate();
                applyLayout();
            }
            break;
        case fax::cmdid::GROUP_BY:
            // A new column becomes the innermost level; one that already groups keeps its place
            // and is not added twice. The box is switched on so that the grouping can be seen and
            // undone.
            if (std::find(m_layout.groupOrder.begin(), m_layout.groupOrder.end(), c.itemIndex) ==
                m_layout.groupOrder.end())
                m_layout.groupOrder.push_back(c.itemIndex);
            m_layout.groupByBox = true;
            m_model->populate();
            applyLayout();
            break;
        case fax::cmdid::REMOVE_COLUMN:
            if (m_layout.visibleCount() > 1)
                c.visible = false;
            m_model->populate();
            applyLayout();
            break;
        case fax::cmdid::BEST_FIT:
            // The new width exists only in the header; capturing it at once keeps the next
            // applyLayout from undoing it.
            m_tree->resizeColumnToContents(section);
            captureHeader();
            break;
        case fax::cmdid::ALIGN_LEFT:
            c.alignment = ALIGN_LEFT;
            applyLayout();
            break;
        case fax::cmdid::ALIGN_RIGHT:
            c.alignment = ALIGN_RIGHT;
            applyLayout();
            break;
        case fax::cmdid::ALIGN_CENTER:
            c.alignment = ALIGN_CENTER;
            applyLayout();
            break;
        default:
            break;
    }
}

// Builds the group row menu without showing it; null when the popup is absent. Its commands are
// run by trackMenu, which also deletes it.
QMenu* CFaxCustomReportView::buildGroupMenu(QWidget* parent) {
    const MenuEntry* popup = menuPopup(fax::menuid::CONTEXT, kGroupPopup);
    if (!popup)
        return nullptr;
    auto* menu = new QMenu(parent);
    for (const MenuEntry& e : popup->children) {
        if (e.kind == MenuEntry::SEPARATOR)
            menu->addSeparator();
        else if (e.kind == MenuEntry::ITEM)
            addCommand(menu, e.id, e.text);
    }
    return menu;
}

void CFaxCustomReportView::rightClickAt(const QPoint& viewportPoint) {
    const QPoint global = m_tree->viewport()->mapToGlobal(viewportPoint);
    const QModelIndex index = m_tree->indexAt(viewportPoint);
    if (index.isValid() && m_model->isGroupRow(index)) {
        trackMenu(buildGroupMenu(this), global);
        return;
    }
    if (index.isValid()) {
        QItemSelectionModel* selection = m_tree->selectionModel();
        // A right click inside a selection keeps it, so the menu can act on several records;
        // outside it, the clicked row becomes the only one selected.
        if (!selection->isRowSelected(index.row(), index.parent())) {
            selection->select(index,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // Moves the keyboard focus row along without touching the selection just made.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        showContextMenu(index, global);
        return;
    }
    // With no visible column there is no header to click, so its menu opens from the empty list
    // instead.
    if (m_layout.visibleCount() == 0) {
        QMenu* menu = buildHeaderMenu(0, this);
        if (!menu)
            return;
        const QAction* chosen = menu->exec(global);
        const unsigned command = chosen ? chosen->data().toUInt() : 0;
        delete menu;
        if (command)
            runHeaderCommand(0, command);
    }
}

// Takes over the menu: shows it, deletes it and only then routes the chosen command. A null menu
// is accepted, so a builder's result can be passed straight in.
void CFaxCustomReportView::trackMenu(QMenu* menu, const QPoint& globalPoint) {
    if (!menu)
        return;
    const QAction* chosen = menu->exec(globalPoint);
    const unsigned command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    if (command)
        routeCommand(command);
}

// The view's own handlers come first, among them the expand and collapse commands set up in the
// constructor; what they do not take goes to the parent frame, if there is one.
void CFaxCustomReportView::routeCommand(unsigned command) {
    if (OnCmdMsg(command, nullptr))
        return;
    if (CFrameWnd* frame = GetParentFrame())
        frame->executeCommand(command);
}
