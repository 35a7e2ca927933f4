// The fax list's part of its frame's find bar and field chooser: the list holding the bar
// filters its rows by the bar's text, and columns are dragged from the chooser into its header.
#include "desk/lists/filereportview.h"

#include <QByteArray>
#include <QDataStream>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMimeData>
#include <QPointer>
#include <QVariant>

#include "desk/framework/viewframe.h"

namespace {
// The list whose rows the find bar filters.
QPointer<CFaxFileReportView>& findBarHolder() {
    // A QPointer turns null by itself when the view it points to is destroyed, so a dead list
    // cannot keep the bar from the next one.
    static QPointer<CFaxFileReportView> holder;
    return holder;
}
}  // namespace

// The first list to ask gets the bar and keeps it until giveBackFindBar; a call while there is a
// holder, this list included, changes nothing.
void CFaxFileReportView::takeOverFindBar() {
    IViewFrame* frame = viewFrame();
    QLineEdit* edit = frame ? frame->findEdit() : nullptr;
    if (!edit || findBarHolder())
        return;
    findBarHolder() = this;
    if (QListWidget* chooser = frame->fieldChooserList()) {
        m_chooser = chooser;
        chooser->setDragEnabled(true);
        chooser->setDragDropMode(QAbstractItemView::DragOnly);
        tree()->header()->viewport()->setAcceptDrops(true);
        tree()->header()->viewport()->installEventFilter(this);
        // Fills the chooser at once. It must come after m_chooser and the holder are set, since
        // layoutApplied returns early without them.
        layoutApplied();
    }
    m_filterLink = connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        model()->setFilterText(text);
        repopulate();
        forgetSelection();
    });
    // Text already in the bar sends no textChanged, so it is applied here by hand.
    model()->setFilterText(edit->text());
    repopulate();
}

void CFaxFileReportView::giveBackFindBar() {
    if (findBarHolder() != this)
        return;
    disconnect(m_filterLink);
    if (m_chooser)
        m_chooser->clear();
    m_chooser = nullptr;
    findBarHolder() = nullptr;
}

void CFaxFileReportView::layoutApplied() {
    if (!m_chooser || findBarHolder() != this)
        return;
    m_chooser->clear();
    for (const ReportColumn& c : columns().columns)
        if (!c.visible && !c.title.empty())
            m_chooser->addItem(QString::fromStdString(c.title));
}

// The cast holds for drag enter, drag move and drop events, which are the ones eventFilter passes
// here. False leaves the event to the base class; true means it was dealt with.
bool CFaxFileReportView::dropColumn(QEvent* event) {
    auto* drop = static_cast<QDropEvent*>(event);
    // The chooser's items travel as the item views' own format: row, column, roles.
    static const QString kItems = QStringLiteral("application/x-qabstractitemmodeldatalist");
    if (!m_chooser || !drop->mimeData() || !drop->mimeData()->hasFormat(kItems))
        return false;
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    QByteArray items = drop->mimeData()->data(kItems);
    QDataStream stream(&items, QIODevice::ReadOnly);
    int row = 0;
    int column = 0;
    QMap<int, QVariant> roles;
    stream >> row >> column >> roles;
    const std::string title = roles.value(Qt::DisplayRole).toString().toStdString();
    ReportLayout& layout = columns();
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        if (layout.columns[i].visible || layout.columns[i].title != title)
            continue;
        QHeaderView* header = tree()->header();
        // visualIndexAt gives -1 right of the last section, and the column then goes to the end:
        // with 6 sections, to visual index 5. The position is read before applyLayout changes the
        // header.
        int at = header->visualIndexAt(drop->position().toPoint().x());
        captureHeader();
        layout.columns[i].visible = true;
        applyLayout();
        if (at < 0)
            at = header->count() - 1;
        // moveSection works on visual positions, so the column's logical index i is converted
        // first.
        header->moveSection(header->visualIndex(static_cast<int>(i)), at);
        captureHeader();
        layoutApplied();
        break;
    }
    drop->acceptProposedAction();
    return true;
}

// Taking over the bar first lets the clear below reach this list's filter through textChanged,
// unless another list holds the bar.
void CFaxFileReportView::toggleFindBar(bool empty) {
    takeOverFindBar();
    IViewFrame* frame = viewFrame();
    QWidget* bar = frame ? frame->findBar() : nullptr;
    if (!bar)
        return;
    bar->setVisible(bar->isHidden());
    if (empty)
        if (QLineEdit* edit = frame->findEdit())
            edit->clear();
    if (!bar->isHidden())
        if (QLineEdit* edit = frame->findEdit())
            edit->setFocus();
}
