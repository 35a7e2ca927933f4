#include "desk/lists/customreportview.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "desk/framework/menudata.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/viewframe.h"
#include "desk/libraries/faxfactories.h"
#include "iconfigfactory.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr unsigned kListMenu = 2109;
constexpr int kGroupPopup = 3;
constexpr int kHeaderPopup = 4;
constexpr int kHeaderMenuColumns = 30;

enum : unsigned {
    CMD_SORT_COLUMN = 32914,  // plus the column; plus n: sort by group
    CMD_SHOW_COLUMN = 32915,  // plus n plus the column
    CMD_SORT_ASCENDING = 32873,
    CMD_SORT_DESCENDING = 32874,
    CMD_GROUP_BY = 32875,
    CMD_REMOVE_COLUMN = 32876,
    CMD_FIELD_CHOOSER = 32877,
    CMD_BEST_FIT = 32878,
    CMD_ALIGN_LEFT = 32879,
    CMD_ALIGN_RIGHT = 32880,
    CMD_ALIGN_CENTER = 32881,
    CMD_GROUP_BOX = 32882,
    CMD_EXPAND_GROUP = 32869,
    CMD_EXPAND_ALL = 32870,
    CMD_COLLAPSE_GROUP = 32871,
    CMD_COLLAPSE_ALL = 32872,
};

// Popup `index` of a menu resource; null when there is none.
const MenuEntry* menuPopup(unsigned menuId, int index) {
    static std::vector<MenuEntry> entries = [menuId] {
        std::vector<MenuEntry> parsed;
        std::string error;
        parseMenu(fax::platform::loadResource("MENU", menuId), parsed, error);
        return parsed;
    }();
    int seen = 0;
    for (const MenuEntry& e : entries)
        if (e.kind == MenuEntry::POPUP && seen++ == index)
            return &e;
    return nullptr;
}

QAction* addCommand(QMenu* menu, unsigned id, const std::string& text) {
    QAction* action = menu->addAction(QString::fromStdString(text));
    action->setData(id);
    return action;
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The tree of a report view: hands the start of a drag to the view.
class ReportTree : public QTreeView {
public:
    ReportTree(CFaxCustomReportView* view, QWidget* parent) : QTreeView(parent), m_view(view) {}

protected:
    void startDrag(Qt::DropActions) override { m_view->beginDrag(); }

private:
    CFaxCustomReportView* m_view;
};

CFaxCustomReportView::CFaxCustomReportView(QWidget* parent)
    : CView(parent),
      m_model(new CFaxReportModel(&m_layout, this)),
      m_tree(new ReportTree(this, this)),
      m_groupBox(new QLabel(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(m_groupBox);
    box->addWidget(m_tree);
    m_groupBox->setFrameShape(QFrame::StyledPanel);
    m_groupBox->setMargin(6);
    m_groupBox->hide();

    m_tree->setObjectName("c100");
    m_tree->setModel(m_model);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setDragEnabled(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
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

    m_emptyText = new QLabel(resString(fax::strid::EMPTY_VIEW), m_tree->viewport());
    m_emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyText->setMargin(12);
    m_emptyText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyText->resize(400, 40);
    auto refreshEmpty = [this] { updateEmptyText(); };
    connect(m_model, &QAbstractItemModel::modelReset, this, refreshEmpty);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, refreshEmpty);
    updateEmptyText();

    onUpdateRange(CMD_EXPAND_GROUP, CMD_COLLAPSE_ALL,
                  [this](CCmdUI& ui) { ui.Enable(selectionHasGroupRow()); });
    onCommandRange(CMD_EXPAND_GROUP, CMD_COLLAPSE_ALL, [this](unsigned id) {
        if (id == CMD_EXPAND_ALL) {
            m_tree->expandAll();
        } else if (id == CMD_COLLAPSE_ALL) {
            m_tree->collapseAll();
        } else {
            for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
                if (m_model->isGroupRow(index))
                    m_tree->setExpanded(index, id == CMD_EXPAND_GROUP);
        }
    });
}

CFaxCustomReportView::~CFaxCustomReportView() {
    if (m_folder) {
        saveLayout(m_folderType);
        m_folder = nullptr;
    }
}

const ReportLayout& CFaxCustomReportView::layout() const {
    const_cast<CFaxCustomReportView*>(this)->captureHeader();
    return m_layout;
}

void CFaxCustomReportView::setFolder(IFaxFolder* folder) {
    m_tree->setUpdatesEnabled(false);
    if (!folder) {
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
    const bool sameType = m_folder && m_folderType == folder->getType();
    if (!sameType && m_folder)
        saveLayout(m_folderType);
    m_folder = folder;
    m_folderType = folder->getType();
    keepSelection(sameType);
    m_model->removeAllRecords();
    if (!sameType) {
        m_layout.clear();
        addColumns();
        widenDateColumns();
        loadLayout(folder->getType());
        applyLayout();
    }
    fillRecords();
    m_tree->setUpdatesEnabled(true);
}

std::string CFaxCustomReportView::layoutPath(int folderType) const {
    std::string directory = m_layoutDirectory;
    if (directory.empty()) {
        IConfigFactory* config = GetConfigFactory();
        if (!config)
            return {};
        directory = config->getPersonDir();
    }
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
    captureHeader();
    // A layout that cannot be saved leaves the old one; the columns on screen stay as they are.
    static_cast<void>(saveReportLayout(path, m_layout));
}

void CFaxCustomReportView::applyLayout() {
    m_applying = true;
    m_model->resetColumns();
    QHeaderView* header = m_tree->header();
    for (std::size_t i = 0; i < m_layout.columns.size(); ++i) {
        const ReportColumn& c = m_layout.columns[i];
        header->resizeSection(static_cast<int>(i), c.width);
        header->setSectionHidden(static_cast<int>(i), !c.visible);
    }
    for (std::size_t visual = 0; visual < m_layout.order.size(); ++visual) {
        const int logical = m_layout.findItem(m_layout.order[visual]);
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), static_cast<int>(visual));
    }
    const int sortSection = m_layout.findItem(m_layout.sortItem);
    header->setSortIndicatorShown(sortSection >= 0);
    if (sortSection >= 0)
        header->setSortIndicator(sortSection,
                                 m_layout.sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_tree->setRootIsDecorated(m_model->isGrouped());
    updateGroupBox();
    m_applying = false;
    layoutApplied();
}

void CFaxCustomReportView::captureHeader() {
    if (m_applying)
        return;
    const QHeaderView* header = m_tree->header();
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
        if (c.visible)
            c.width = header->sectionSize(static_cast<int>(i));
    }
}

void CFaxCustomReportView::repopulate() {
    captureHeader();
    m_model->populate();
    applyLayout();
    if (m_model->isGrouped())
        m_tree->expandAll();
}

bool CFaxCustomReportView::hasRecords() const {
    return m_model->recordCount() > 0;
}

bool CFaxCustomReportView::hasSelection() const {
    return m_tree->selectionModel()->hasSelection();
}

bool CFaxCustomReportView::selectionHasGroupRow() const {
    for (const QModelIndex& index : m_tree->selectionModel()->selectedRows())
        if (m_model->isGroupRow(index))
            return true;
    return false;
}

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
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < placed.size(); ++i)
        rows[i] = placed[i].second;
    return rows;
}

void CFaxCustomReportView::updateEmptyText() {
    m_emptyText->setVisible(m_model->rowCount() == 0);
    m_emptyText->resize(m_tree->viewport()->width(), 40);
}

void CFaxCustomReportView::updateGroupBox() {
    m_groupBox->setVisible(m_layout.groupByBox);
    if (m_layout.groupOrder.empty()) {
        m_groupBox->setText(resString(fax::strid::GROUP_BOX_PROMPT));
        return;
    }
    QStringList names;
    for (int item : m_layout.groupOrder)
        if (int at = m_layout.findItem(item); at >= 0)
            names << QString::fromStdString(m_layout.columns[static_cast<std::size_t>(at)].title);
    m_groupBox->setText(names.join(QStringLiteral(" > ")));
}

void CFaxCustomReportView::onHeaderClicked(int section) {
    if (section < 0 || section >= static_cast<int>(m_layout.columns.size()))
        return;
    const ReportColumn& c = m_layout.columns[static_cast<std::size_t>(section)];
    if (!c.sortable)
        return;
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
    const unsigned command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    if (command)
        runHeaderCommand(section, command);
}

QMenu* CFaxCustomReportView::buildHeaderMenu(int section, QWidget* parent) {
    const MenuEntry* popup = menuPopup(kListMenu, kHeaderPopup);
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
        const int at = position++;
        if (e.kind == MenuEntry::SEPARATOR) {
            menu->addSeparator();
            continue;
        }
        if (at == 0) {
            // The columns, visible or not, to show or hide.
            QMenu* shown = menu->addMenu(QString::fromStdString(e.text));
            for (int k = 0; k < n; ++k) {
                QAction* a = addCommand(shown, CMD_SHOW_COLUMN + static_cast<unsigned>(n + k),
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
                if (!c.visible || c.title.empty())
                    continue;
                QAction* a =
                    addCommand(sortBy, CMD_SORT_COLUMN + static_cast<unsigned>(k), c.title);
                a->setCheckable(true);
                a->setChecked(m_layout.sortItem == c.itemIndex);
            }
            sortBy->addSeparator();
            QAction* groups = addCommand(sortBy, CMD_SORT_COLUMN + static_cast<unsigned>(n),
                                         fax::platform::loadString(fax::strid::SORT_BY_GROUP));
            groups->setCheckable(true);
            groups->setChecked(m_layout.showItemsInGroups);
            continue;
        }
        if (e.kind != MenuEntry::ITEM)
            continue;
        QAction* a = addCommand(menu, e.id, e.text);
        switch (e.id) {
            case CMD_FIELD_CHOOSER:
                a->setEnabled(GetParentFrame() && GetParentFrame() == mainWnd);
                break;
            case CMD_GROUP_BOX:
                a->setCheckable(true);
                a->setChecked(m_layout.groupByBox);
                break;
            case CMD_GROUP_BY:
                a->setEnabled(!m_layout.showItemsInGroups);
                break;
            case CMD_ALIGN_LEFT:
            case CMD_ALIGN_CENTER:
            case CMD_ALIGN_RIGHT: {
                const int alignment = e.id == CMD_ALIGN_LEFT     ? ALIGN_LEFT
                                      : e.id == CMD_ALIGN_CENTER ? ALIGN_CENTER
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

void CFaxCustomReportView::runHeaderCommand(int section, unsigned command) {
    captureHeader();
    const int n = std::min<int>(static_cast<int>(m_layout.columns.size()), kHeaderMenuColumns);
    if (command >= CMD_SORT_COLUMN && command < CMD_SORT_COLUMN + static_cast<unsigned>(n)) {
        section = static_cast<int>(command - CMD_SORT_COLUMN);
        command = CMD_SORT_ASCENDING;
    } else if (command == CMD_SORT_COLUMN + static_cast<unsigned>(n)) {
        m_layout.showItemsInGroups = !m_layout.showItemsInGroups;
        m_model->populate();
        applyLayout();
        if (m_model->isGrouped())
            m_tree->expandAll();
        return;
    } else if (command >= CMD_SHOW_COLUMN + static_cast<unsigned>(n) &&
               command < CMD_SHOW_COLUMN + static_cast<unsigned>(2 * n)) {
        ReportColumn& c = m_layout.columns[command - CMD_SHOW_COLUMN - static_cast<unsigned>(n)];
        if (!c.visible)
            c.visible = true;
        else if (m_layout.visibleCount() > 1)
            c.visible = false;
        applyLayout();
        return;
    }
    if (command == CMD_GROUP_BOX) {
        m_layout.groupByBox = !m_layout.groupByBox;
        applyLayout();
        return;
    }
    if (command == CMD_FIELD_CHOOSER) {
        IViewFrame* frame = viewFrame();
        if (frame && frame->fieldChooser()) {
            takeOverFrameBars();
            frame->fieldChooser()->setVisible(frame->fieldChooser()->isHidden());
        }
        return;
    }
    if (section < 0 || section >= static_cast<int>(m_layout.columns.size()))
        return;
    ReportColumn& c = m_layout.columns[static_cast<std::size_t>(section)];
    switch (command) {
        case CMD_SORT_ASCENDING:
        case CMD_SORT_DESCENDING:
            if (c.sortable) {
                m_layout.sortItem = c.itemIndex;
                m_layout.sortAscending = command == CMD_SORT_ASCENDING;
                m_model->populate();
                applyLayout();
            }
            break;
        case CMD_GROUP_BY:
            if (std::find(m_layout.groupOrder.begin(), m_layout.groupOrder.end(), c.itemIndex) ==
                m_layout.groupOrder.end())
                m_layout.groupOrder.push_back(c.itemIndex);
            m_layout.groupByBox = true;
            m_model->populate();
            applyLayout();
            m_tree->expandAll();
            break;
        case CMD_REMOVE_COLUMN:
            if (m_layout.visibleCount() > 1)
                c.visible = false;
            m_model->populate();
            applyLayout();
            break;
        case CMD_BEST_FIT:
            m_tree->resizeColumnToContents(section);
            captureHeader();
            break;
        case CMD_ALIGN_LEFT:
            c.alignment = ALIGN_LEFT;
            applyLayout();
            break;
        case CMD_ALIGN_RIGHT:
            c.alignment = ALIGN_RIGHT;
            applyLayout();
            break;
        case CMD_ALIGN_CENTER:
            c.alignment = ALIGN_CENTER;
            applyLayout();
            break;
        default:
            break;
    }
}

QMenu* CFaxCustomReportView::buildGroupMenu(QWidget* parent) {
    const MenuEntry* popup = menuPopup(kListMenu, kGroupPopup);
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
        if (!selection->isRowSelected(index.row(), index.parent())) {
            selection->select(index,
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
        showContextMenu(index, global);
        return;
    }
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

void CFaxCustomReportView::trackMenu(QMenu* menu, const QPoint& globalPoint) {
    if (!menu)
        return;
    const QAction* chosen = menu->exec(globalPoint);
    const unsigned command = chosen ? chosen->data().toUInt() : 0;
    delete menu;
    if (command)
        routeCommand(command);
}

void CFaxCustomReportView::routeCommand(unsigned command) {
    if (OnCmdMsg(command, nullptr))
        return;
    if (CFrameWnd* frame = GetParentFrame())
        frame->executeCommand(command);
}
