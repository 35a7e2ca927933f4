/*
 * Builds the draft editor's window: an attachment list above a rich text editor, with a toolbar
 * whose controls follow the text cursor. Both views work on one CDraftEditDoc and reach each other
 * through its view hints, so a print command in the list starts the send in the editor. Format
 * changes run through the editing view, which emits formatChanged, and the frame answers by
 * refreshing its controls. OpenDraftEditor fills the document before it makes the frame, and the
 * views take the content at their initial update. While a send runs, the frame refuses to close.
 */
#include "desk/compose/drafteditframe.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

#include "desk/compose/drafteditdoc.h"
#include "desk/compose/draftrichtext.h"
#include "desk/compose/draftsender.h"
#include "desk/compose/drafttextsearch.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/framework/windowlinks.h"
#include "desk/libraries/faxfactories.h"
#include "framework.h"
#include "platform/resourcechain.h"
#include "print/render/printfile.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

using namespace fax::cmdid;

namespace {

constexpr int kAttachPaneHeight = 85;
constexpr int kEditPaneHeight = 600;
constexpr int kPaneWidth = 600;
constexpr int kSplitterBar = 4;
// Counts tries, not time: with the default interval of 1000 ms, 30 tries come to about 30 seconds.
constexpr int kWaitTries = 30;
constexpr int kFaceLetters = 12;       // the face box's width
constexpr double kMarginInches = 0.5;  // 720 twips
constexpr int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The popup shows these in this order, eight to a row, so the 32 entries make four rows. QColor
// ignores the alpha byte of a QRgb, so the plain RRGGBB values come out opaque.
const QRgb kGrid[] = {0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399,
                      0x333333, 0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF,
                      0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC,
                      0x3366FF, 0x800080, 0x999999, 0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00,
                      0x00FFFF, 0x00CCFF, 0x993366, 0xFFFFFF};

QString text(unsigned id) {
    return QString::fromStdString(fax::platform::loadString(id));
}

// Lets a QWidget stand as the CWnd owner of a message box. It does not own the widget and lives on
// the stack while the box runs.
class WidgetOwner : public CWnd {
public:
    explicit WidgetOwner(QWidget* w) : m_w(w) {}
    QWidget* widget() override { return m_w; }

private:
    QWidget* m_w;
};

// Gives the box's answer; callers compare it with IDYES, so any other way out counts as no.
int askYesNo(QWidget* parent, const QString& message) {
    WidgetOwner owner(parent);
    return CMessageBoxX(message.toStdString(), nullptr, MB_YESNO | MB_ICONQUESTION, &owner, -1)
        .DoModal();
}

void tell(QWidget* parent, const QString& message) {
    WidgetOwner owner(parent);
    CMessageBoxX(message.toStdString(), nullptr, MB_OK, &owner, -1).DoModal();
}

// Tells the undo record whether a change came from the keys, the clipboard or a command.
class DraftTextEdit : public QTextEdit {
public:
    explicit DraftTextEdit(QWidget* parent) : QTextEdit(parent) {}
    DraftUndoSteps::Source source() const { return m_source; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The text changes inside the base call, and contentsChange is sent from there, so the
        // source has to be set around that call and not after it.
        const Scope scope(this, DraftUndoSteps::Source::Input);
        QTextEdit::keyPressEvent(event);
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        const Scope scope(this, DraftUndoSteps::Source::Input);
        QTextEdit::inputMethodEvent(event);
    }
    void insertFromMimeData(const QMimeData* source) override {
        // A paste by keyboard arrives here from within keyPressEvent. The inner scope marks it as
        // Paste, then puts back Input, and the outer one puts back Command.
        const Scope scope(this, DraftUndoSteps::Source::Paste);
        QTextEdit::insertFromMimeData(source);
    }

private:
    // Sets the source for one handler and restores the earlier value on every way out, which is
    // what makes nested handlers work.
    class Scope {
    public:
        Scope(DraftTextEdit* edit, DraftUndoSteps::Source source)
            : m_edit(edit), m_before(edit->m_source) {
            edit->m_source = source;
        }
        ~Scope() { m_edit->m_source = m_before; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DraftTextEdit* m_edit;
        DraftUndoSteps::Source m_before;
    };
    // At rest the source is Command, so a change made outside the three handlers, such as one from
    // the toolbar, counts as a command.
    DraftUndoSteps::Source m_source = DraftUndoSteps::Source::Command;
};

}  // namespace

// ---- attachment view

std::function<bool(const QString& path)>& CDraftAttachView::printProgramCheck() {
    // One function shared by all attachment views and returned by reference, so that a caller can
    // put another check in its place.
    static std::function<bool(const QString&)> check = [](const QString& path) {
        return hasPrintProgram(path.toStdString());
    };
    return check;
}

CDraftAttachView::CDraftAttachView(QWidget* parent)
    : CView(parent),
      m_list(new QListWidget(this)),
      m_insert(new QPushButton(text(fax::strid::INSERT_ATTACHMENT_BUTTON), this)),
      m_delete(new QPushButton(text(fax::strid::DELETE_ATTACHMENT_BUTTON), this)) {
    m_list->setObjectName("attachments");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_insert->setObjectName("insertAttachment");
    m_delete->setObjectName("deleteAttachment");
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_insert);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(m_insert, &QPushButton::clicked, this, [this] { chooseAttachments(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { deleteSelected(); });
    onCommand(INSERT_ATTACHMENT, [this] { chooseAttachments(); });
    onCommand(DELETE_ATTACHMENT, [this] { deleteSelected(); });
    // The document passes the hint on to the editing view, whose OnUpdate starts the send.
    // Printing therefore works from this view as well, although only the editor can send.
    onCommand(FILE_PRINT, [this] {
        if (CDocument* d = GetDocument())
            d->UpdateAllViews(this, DRAFT_HINT_SEND);
    });
}

CDraftEditDoc* CDraftAttachView::draft() const {
    return dynamic_cast<CDraftEditDoc*>(GetDocument());
}

void CDraftAttachView::OnInitialUpdate() {
    reload();
}

// Only the attachment hint concerns this view; the hints for a new draft and for sending are for
// the editing view.
void CDraftAttachView::OnUpdate(CView*, int hint, const HintObject&) {
    if (hint == DRAFT_HINT_ATTACHMENTS)
        reload();
}

void CDraftAttachView::reload() {
    m_list->clear();
    if (CDraftEditDoc* d = draft())
        for (const QString& path : d->getAttachments())
            m_list->insertItem(0, path);
}

// Makes the list widget the source of the document's attachments, in the order shown from top to
// bottom. Every edit of the list must end here, since the document is not told otherwise. The
// modified flag is set by hand because the text's own flag does not see attachments.
void CDraftAttachView::storeOrder() {
    CDraftEditDoc* d = draft();
    if (!d)
        return;
    QStringList order;
    for (int i = 0; i < m_list->count(); ++i)
        order << m_list->item(i)->text();
    d->setAttachments(order);
    d->setModified(true);
}

void CDraftAttachView::chooseAttachments() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QString(), QString(),
        qtFileFilter(fax::platform::loadString(fax::strid::ATTACH_FILE_FILTER)));
    if (!paths.isEmpty())
        insertAttachments(paths);
}

void CDraftAttachView::insertAttachments(const QStringList& paths) {
    for (const QString& path : paths) {
        // A line break cannot be kept in the draft file's attachment lines.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            continue;
        // A file with no program to print it is taken only on Yes. Any other answer leaves out
        // this one path, and the loop goes on with the next.
        if (!printProgramCheck()(path) &&
            askYesNo(this, QString::fromStdString(fax::platform::formatString(
                               fax::strid::ATTACHMENT_NO_PRINT_PROGRAM, {path.toStdString()}))) !=
                IDYES)
            continue;
        m_list->insertItem(0, path);
    }
    storeOrder();
}

void CDraftAttachView::deleteSelected() {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    std::vector<int> rows;
    for (QListWidgetItem* item : selected)
        rows.push_back(m_list->row(item));
    // Sorting through reverse iterators puts the highest row first. With rows 1 and 3 selected, 3
    // goes first and 1 still names the right item; the other way round, the item at 3 would have
    // moved to 2.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        delete m_list->takeItem(row);
    storeOrder();
}

// ---- editing view

std::function<DraftPrintRoad()>& CDraftEditView::printRoadFactory() {
    // Called once per send, so each send gets a fresh road, and a replaced factory takes effect
    // from the next send on.
    static std::function<DraftPrintRoad()> factory = [] { return makeDraftPrintRoad(); };
    return factory;
}

CDraftEditView::CDraftEditView(QWidget* parent) : CView(parent), m_edit(new DraftTextEdit(this)) {
    m_edit->setObjectName("draftText");
    m_edit->setAcceptRichText(false);  // pasted objects come as text
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    // The paragraph format of an untouched editor, kept so that resetNewDraft can put it back.
    m_paragraph = m_edit->textCursor().blockFormat();
    m_pageLayout = QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(kMarginInches, kMarginInches, kMarginInches, kMarginInches), QPageLayout::Inch);
    // Replaces QTextEdit's own menu with the one showContextMenu builds from the resources.
    m_edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_edit, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showContextMenu(at); });
    // Both signals are needed: the cursor can move without a change of character format, yet
    // alignment, bullets or the selected sizes may differ at the new place.
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { emit formatChanged(); });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { emit formatChanged(); });
    registerCommands();
    watchDocument();
}

CDraftEditView::~CDraftEditView() = default;

// Ties the undo record to the document the editor shows now. It must run after every setDocument;
// otherwise m_steps would go on counting the steps of the earlier document. Calling it again for
// the same document does nothing, so signals are not connected twice.
void CDraftEditView::watchDocument() {
    QTextDocument* document = m_edit->document();
    if (m_watched == document)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = document;
    m_steps.clear();
    // The bare pointer is used only in this call and in signals of that same document, so it is
    // not followed after the document is gone.
    auto sync = [this, document] {
        m_steps.synced(document->availableUndoSteps(), document->isRedoAvailable());
    };
    sync();
    connect(document, &QTextDocument::undoCommandAdded, this,
            [this, document] { m_steps.added(document->availableUndoSteps()); });
    // Reports how many characters each change removed and added, together with the source that
    // DraftTextEdit holds at that moment; the record builds its lines from these.
    connect(document, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        m_steps.changed(static_cast<DraftTextEdit*>(m_edit)->source(), removed, added);
    });
    connect(document, &QTextDocument::contentsChanged, this, sync);
    connect(document, &QTextDocument::undoAvailable, this, sync);
    connect(document, &QTextDocument::redoAvailable, this, sync);
}

// Undoes the topmost count lines of the undo list. One line can stand for several steps of the
// document, so the record first gives the number of steps that should remain, and the editor is
// undone down to it. With 10 steps and a target of 7, undo repeats until 7 or fewer are left. A
// count of 1 asks for index 0, the top line.
void CDraftEditView::undoLines(int count) {
    if (count <= 0)
        return;
    const int target = m_steps.undoTarget(count - 1);
    QTextDocument* document = m_edit->document();
    while (document->isUndoAvailable() && document->availableUndoSteps() > target) {
        const int before = document->availableUndoSteps();
        m_edit->undo();
        // An undo that does not lower the count would make the loop endless, so it stops here.
        if (document->availableUndoSteps() >= before)
            break;
    }
    emit formatChanged();
}

CDraftEditDoc* CDraftEditView::draft() const {
    return dynamic_cast<CDraftEditDoc*>(GetDocument());
}

void CDraftEditView::OnInitialUpdate() {
    if (CDraftEditDoc* d = draft()) {
        // The editor shows the document's own text and does not own it; releaseText must undo this
        // before the document goes.
        m_edit->setDocument(d->text());
        watchDocument();
        // OpenDraftEditor calls OnNewDocument before any view exists, so DRAFT_HINT_NEW reaches no
        // editor then. The default formats of a new draft are set here instead.
        if (d->text()->isEmpty())
            resetNewDraft();
    }
}

// The replacement text is a child of the editor and goes with it. Watching it also cuts the
// connections to the text that is about to be destroyed.
void CDraftEditView::releaseText() {
    m_edit->setDocument(new QTextDocument(m_edit));
    watchDocument();
}

void CDraftEditView::OnUpdate(CView*, int hint, const HintObject&) {
    if (hint == DRAFT_HINT_NEW)
        resetNewDraft();
    else if (hint == DRAFT_HINT_SEND)
        send();
}

// Puts an empty draft into its default font and paragraph format. The formatting itself counts as
// an edit, so the undo stacks and the modified flag are cleared after it; otherwise a fresh draft
// could be undone and would ask to be saved.
void CDraftEditView::resetNewDraft() {
    QTextDocument* document = m_edit->document();
    const QTextCharFormat format = draftDefaultCharFormat();
    QFont font = document->defaultFont();
    font.setFamilies(format.fontFamilies().toStringList());
    font.setPointSizeF(format.fontPointSize());
    document->setDefaultFont(font);
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    cursor.setCharFormat(format);
    cursor.setBlockFormat(m_paragraph);
    cursor.movePosition(QTextCursor::Start);
    m_edit->setTextCursor(cursor);
    // Comes after setTextCursor, because moving the cursor takes over the format found at the new
    // place.
    m_edit->setCurrentCharFormat(format);
    document->clearUndoRedoStacks();
    document->setModified(false);
    emit formatChanged();
}

// Merging changes only the properties set in the given format, so making mixed text bold keeps its
// faces and sizes. The editor's current format is merged as well, so that text typed next without
// a selection gets it too.
void CDraftEditView::mergeFormat(const QTextCharFormat& format) {
    // One undo step, though the selection is changed twice.
    QTextCursor cursor = m_edit->textCursor();
    cursor.beginEditBlock();
    cursor.mergeCharFormat(format);
    m_edit->mergeCurrentCharFormat(format);
    cursor.endEditBlock();
    emit formatChanged();
}

void CDraftEditView::applyFace(const QString& face) {
    QTextCharFormat format;
    format.setFontFamilies({face});
    mergeFormat(format);
}

void CDraftEditView::applyPointSize(double points) {
    // Zero is also what missing item data of the size box converts to.
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeFormat(format);
}

// Applies the last chosen colour. No colour chosen yet and an invalid one both mean automatic, for
// which the foreground is removed. A merge can add or change a property but not take one away, so
// a whole format is set here instead of calling mergeFormat.
void CDraftEditView::applyRememberedColor() {
    QTextCursor cursor = m_edit->textCursor();
    QTextCharFormat format = cursor.charFormat();
    if (m_color && m_color->isValid())
        format.setForeground(*m_color);
    else
        format.clearForeground();
    cursor.beginEditBlock();  // one undo step
    if (cursor.hasSelection())
        cursor.setCharFormat(format);
    m_edit->setCurrentCharFormat(format);
    cursor.endEditBlock();
    emit formatChanged();
}

// An invalid colour is allowed and is remembered as the automatic one.
void CDraftEditView::chooseColor(const QColor& color) {
    m_color = color;
    applyRememberedColor();
}

void CDraftEditView::registerCommands() {
    // Binds one on/off property to a command. The command and the check mark ask the same isOn, so
    // they agree: on text that is bold now, the button shows checked and a press sets the normal
    // weight. The new format holds just this one property, which mergeFormat needs to leave the
    // others alone.
    auto toggle = [this](unsigned id, auto isOn, auto set) {
        onCommand(id, [this, isOn, set] {
            QTextCharFormat format;
            set(format, !isOn(m_edit->currentCharFormat()));
            mergeFormat(format);
        });
        onUpdate(id, [this, isOn](CCmdUI& ui) { ui.SetCheck(isOn(m_edit->currentCharFormat())); });
    };
    toggle(
        FORMAT_BOLD, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; },
        [](QTextCharFormat& f, bool on) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
    toggle(
        FORMAT_ITALIC, [](const QTextCharFormat& f) { return f.fontItalic(); },
        [](QTextCharFormat& f, bool on) { f.setFontItalic(on); });
    toggle(
        FORMAT_UNDERLINE, [](const QTextCharFormat& f) { return f.fontUnderline(); },
        [](QTextCharFormat& f, bool on) { f.setFontUnderline(on); });
    const std::pair<unsigned, Qt::Alignment> aligns[] = {{PARA_ALIGN_LEFT, Qt::AlignLeft},
                                                         {PARA_ALIGN_CENTER, Qt::AlignHCenter},
                                                         {PARA_ALIGN_RIGHT, Qt::AlignRight}};
    for (const auto& [id, align] : aligns) {
        // The value is copied into the handler, because the array it comes from ends with this
        // function while the handlers stay.
        onCommand(id, [this, a = align] {
            m_edit->setAlignment(a);
            emit formatChanged();
        });
        onUpdate(id, [this, a = align](CCmdUI& ui) {
            // The mask drops the vertical bits, which would otherwise spoil the comparison.
            ui.SetCheck((m_edit->alignment() & Qt::AlignHorizontal_Mask) == a);
        });
    }
    onCommand(FORMAT_BULLETS, [this] {
        QTextCursor cursor = m_edit->textCursor();
        if (QTextList* list = cursor.currentList()) {
            // Runs from the paragraph holding the selection's start to the last one that begins at
            // or before its end. Without a selection both are the cursor's position, so just the
            // current paragraph is taken out.
            for (QTextBlock b = cursor.document()->findBlock(cursor.selectionStart());
                 b.isValid() && b.position() <= cursor.selectionEnd(); b = b.next())
                list->remove(b);
            // Qt gives a paragraph taken out of a list the list's indent, so the indent is set
            // back to 0 to return the text to the margin.
            QTextBlockFormat block = cursor.blockFormat();
            block.setIndent(0);
            cursor.setBlockFormat(block);
        } else {
            cursor.createList(QTextListFormat::ListDisc);
        }
    });
    onUpdate(FORMAT_BULLETS,
             [this](CCmdUI& ui) { ui.SetCheck(m_edit->textCursor().currentList() != nullptr); });
    onCommand(TEXT_COLOR, [this] { applyRememberedColor(); });
    onCommand(COLOR_SELECTOR, [this] {
        const QColor color = QColorDialog::getColor(m_color.value_or(Qt::black), this);
        // A cancelled dialog gives an invalid colour, which chooseColor would take as a wish for
        // the automatic one.
        if (color.isValid())
            chooseColor(color);
    });
    onCommand(FORMAT_FONT, [this] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, m_edit->currentFont(), this);
        if (ok) {
            QTextCharFormat format;
            format.setFont(font);
            mergeFormat(format);
        }
    });
    onCommand(EDIT_UNDO, [this] { undoLines(1); });
    onUpdate(EDIT_UNDO, [this](CCmdUI& ui) { ui.Enable(m_edit->document()->isUndoAvailable()); });
    onCommand(EDIT_CUT, [this] { m_edit->cut(); });
    onCommand(EDIT_COPY, [this] { m_edit->copy(); });
    onCommand(EDIT_PASTE, [this] { m_edit->paste(); });
    onCommand(EDIT_SELECT_ALL, [this] { m_edit->selectAll(); });
    onCommand(EDIT_FIND, [this] { showSearch(false); });
    // Repeats the last search without the dialog, from the cursor on; a null cursor means nothing
    // was found, and the selection then stays.
    onCommand(EDIT_REPEAT, [this] {
        const QTextCursor found =
            draftsearch::findNext(*m_edit->document(), m_lastFind, m_edit->textCursor());
        if (!found.isNull())
            m_edit->setTextCursor(found);
    });
    onCommand(FILE_PRINT, [this] { send(); });
    onCommand(FILE_PRINT_SETUP, [this] { pageSetup(); });
    onCommand(EDIT_REPLACE, [this] { showSearch(true); });
}

void CDraftEditView::showContextMenu(const QPoint& at) {
    CFrameWnd* frame = GetParentFrame();
    if (!frame)
        return;
    // Brings the enabled and checked states up to date before the menu is seen.
    frame->updateCommandUI();
    QMenu* all = frame->buildMenu(fax::menuid::DRAFT_CONTEXT, this);
    if (!all)
        return;
    all->setObjectName("draftContextMenu");
    // The resource comes as an outer menu whose first entry holds the real popup. Only the inner
    // menu is shown, but the outer one owns it and has to live just as long.
    QMenu* popup = all->actions().isEmpty() ? nullptr : all->actions().first()->menu();
    if (!popup) {
        all->deleteLater();
        return;
    }
    // Queued, so the menus are deleted after the popup has finished handling its own hiding and
    // not in the middle of it.
    connect(popup, &QMenu::aboutToHide, all, &QObject::deleteLater, Qt::QueuedConnection);
    // For a scroll area such as QTextEdit, Qt gives the position in coordinates of the viewport,
    // not of the widget.
    popup->popup(m_edit->viewport()->mapToGlobal(at));
}

// The printer object only carries the layout in and out of the dialog. The accepted layout is kept
// in the view, and printBody uses it.
void CDraftEditView::pageSetup() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_pageLayout);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        m_pageLayout = printer.pageLayout();
}

// Shows the find or the replace dialog without blocking the editor. The object name tells which of
// the two is open: the same one is brought to the front, the other is closed first. Both are built
// from the same controls, and find hides those for replacing.
void CDraftEditView::showSearch(bool replacing) {
    const QString name = replacing ? QStringLiteral("replaceDialog") : QStringLiteral("findDialog");
    if (m_search && m_search->objectName() == name) {
        m_search->raise();
        m_search->activateWindow();
        return;
    }
    if (m_search)
        m_search->close();  // one of find and replace at a time
    auto* dialog = new QDialog(this);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(
        text(replacing ? fax::strid::REPLACE_DIALOG_TITLE : fax::strid::FIND_DIALOG_TITLE));
    // Starts with the last search text, or with the selected text when nothing was searched for
    // yet.
    auto* what = new QLineEdit(
        m_lastFind.isEmpty() ? m_edit->textCursor().selectedText() : m_lastFind, dialog);
    what->setObjectName("findWhat");
    auto* with = new QLineEdit(dialog);
    with->setObjectName("replaceWith");
    auto* next = new QPushButton(text(fax::strid::FIND_NEXT_BUTTON), dialog);
    next->setObjectName("findNext");
    auto* one = new QPushButton(text(fax::strid::REPLACE_ONE_BUTTON), dialog);
    one->setObjectName("replace");
    auto* all = new QPushButton(text(fax::strid::REPLACE_ALL_BUTTON), dialog);
    all->setObjectName("replaceAll");
    auto* cancel = new QPushButton(text(fax::strid::SEARCH_CANCEL_BUTTON), dialog);
    auto* grid = new QGridLayout(dialog);
    auto* whatLabel = new QLabel(text(fax::strid::FIND_WHAT_LABEL), dialog);
    whatLabel->setBuddy(what);
    grid->addWidget(whatLabel, 0, 0);
    grid->addWidget(what, 0, 1);
    grid->addWidget(next, 0, 2);
    auto* withLabel = new QLabel(text(fax::strid::REPLACE_WITH_LABEL), dialog);
    withLabel->setBuddy(with);
    grid->addWidget(withLabel, 1, 0);
    grid->addWidget(with, 1, 1);
    grid->addWidget(one, 1, 2);
    grid->addWidget(all, 2, 2);
    grid->addWidget(cancel, 3, 2);
    // Shared by finding and replacing one. A null cursor means no match and leaves the selection
    // as it is. The handlers hold a copy, since this local ends before the dialog does.
    auto select = [this](const QTextCursor& found) {
        if (!found.isNull())
            m_edit->setTextCursor(found);
    };
    // The dialog is the context of these connections, so they end when it is deleted on closing.
    connect(next, &QPushButton::clicked, dialog, [this, what, select] {
        m_lastFind = what->text();
        select(draftsearch::findNext(*m_edit->document(), m_lastFind, m_edit->textCursor()));
    });
    connect(one, &QPushButton::clicked, dialog, [this, what, with, select] {
        m_lastFind = what->text();
        select(draftsearch::replaceOne(*m_edit->document(), m_lastFind, with->text(),
                                       m_edit->textCursor()));
    });
    connect(all, &QPushButton::clicked, dialog, [this, what, with] {
        m_lastFind = what->text();
        draftsearch::replaceAll(*m_edit->document(), m_lastFind, with->text());
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    if (!replacing) {
        withLabel->hide();
        with->hide();
        one->hide();
        all->hide();
    }
    m_search = dialog;
    dialog->show();
}

// Prints the whole text to the named queue; the sender calls it through road.printBody. The queue
// is looked up first, so that a missing fax printer gives a clear message and false before a print
// job is begun. An error state of the printer after printing also gives false.
bool CDraftEditView::printBody(const std::string& queue) {
    PrinterDevice device;
    if (!getPrinterDevice(queue, &device)) {
        tell(this, text(fax::strid::FAX_PRINTER_MISSING));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(QString::fromStdString(queue));
    printer.setPageLayout(m_pageLayout);
    printer.setDocName(QString::fromStdString(draft() ? draft()->m_title : std::string()));
    m_edit->document()->print(&printer);
    return printer.printerState() != QPrinter::Error;
}

// Runs one send from start to end and hands the resulting page files to the document. m_sender is
// set for just that time, and it is what turns away a second send. The road comes from the
// factory, but printing the body and showing messages are filled in here, as they need this view.
void CDraftEditView::send() {
    CDraftEditDoc* d = draft();
    if (!d || m_sender)
        return;  // one send at a time
    DraftPrintRoad road = printRoadFactory()();
    road.printBody = [this](const std::string& queue) { return printBody(queue); };
    road.message = [this](const QString& message) { tell(this, message); };
    m_sender =
        std::make_unique<CDraftSender>(road, kWaitTries, CDraftEditDoc::tryInterval(), [this] {
            if (QWidget* top = window()) {
                top->raise();
                top->activateWindow();
            }
        });
    // The view can be destroyed before send returns. The guard shows this, and in that case no
    // member may be touched any more.
    QPointer<CDraftEditView> self(this);
    const bool hasText = !m_edit->document()->isEmpty();
    // The sender works on locals: the page files have a place even if the view goes, and a copy of
    // the attachments stays fixed while it runs.
    QStringList pageFiles;
    const QStringList attachments = d->getAttachments();
    m_sender->send(hasText, attachments, pageFiles);
    if (!self)
        return;
    // The document is asked for again, because the pointer from before the send may no longer
    // hold.
    if (CDraftEditDoc* still = draft())
        still->getPageFiles() = pageFiles;
    m_sender.reset();
}

// ---- frame

CDraftEditFrame::CDraftEditFrame() : CFrameWnd(fax::menuid::DRAFT_FRAME) {
    onCommand(DRAFT_CLOSE, [this] { close(); });
    onCommand(VIEW_TOOLBAR, [this] {
        // Looked up by name on each use, since the bar is made later in OnCreate and can be
        // absent.
        if (auto* bar = findChild<QToolBar*>("Standard"))
            bar->setVisible(!bar->isVisible());
    });
    onUpdate(VIEW_TOOLBAR, [this](CCmdUI& ui) {
        auto* bar = findChild<QToolBar*>("Standard");
        ui.SetCheck(bar && bar->isVisible());
    });
    onCommand(VIEW_STATUS_BAR, [this] { statusBar()->setVisible(!statusBar()->isVisible()); });
    onUpdate(VIEW_STATUS_BAR, [this](CCmdUI& ui) { ui.SetCheck(statusBar()->isVisible()); });
    onCommand(FILE_SAVE, [this] {
        if (auto* d = dynamic_cast<CDraftEditDoc*>(GetActiveDocument())) {
            d->DoSave(d->path(), this);
            // The first save of a draft without a path gives it a new name, so the title is set
            // again.
            setWindowTitle(QString::fromStdString(d->m_title));
        }
    });
}

CDraftEditFrame::~CDraftEditFrame() = default;

bool CDraftEditFrame::OnCreate() {
    buildMenuBar(fax::menuid::DRAFT_FRAME);
    if (QToolBar* bar = addToolBarResource(fax::toolbarid::DRAFT_STANDARD, "Standard", false)) {
        // Keeps away the main window's own context menu, which offers to hide toolbars.
        bar->setContextMenuPolicy(Qt::PreventContextMenu);
        bar->setWindowTitle("Standard");
    }
    // The first call of statusBar creates the bar, so this line also makes it appear.
    statusBar()->showMessage(QString());
    return true;
}

// Builds the two panes on the same document. The toolbar has to exist by now, as its width decides
// how wide the window opens.
bool CDraftEditFrame::OnCreateClient(CCreateContext& context) {
    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setHandleWidth(kSplitterBar);
    m_splitter->setChildrenCollapsible(false);
    m_attach = new CDraftAttachView(m_splitter);
    m_edit = new CDraftEditView(m_splitter);
    m_attach->attachDocument(context.document);
    m_edit->attachDocument(context.document);
    m_splitter->addWidget(m_attach);
    m_splitter->addWidget(m_edit);
    // Extra height goes to index 1, the editor, while the attachment list keeps its height when
    // the window grows.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kAttachPaneHeight, kEditPaneHeight});
    setCentralWidget(m_splitter);
    // Wide enough for the whole toolbar, none of it behind the overflow button.
    int width = kPaneWidth;
    if (auto* bar = findChild<QToolBar*>("Standard"))
        width = std::max(width, bar->sizeHint().width());
    resize(width, kAttachPaneHeight + kEditPaneHeight + 120);
    SetActiveView(m_edit);
    // This is how the toolbar follows the cursor: each format or cursor change in the editor
    // refreshes all controls.
    connect(m_edit, &CDraftEditView::formatChanged, this, [this] { updateCommandUI(); });
    if (auto* d = dynamic_cast<CDraftEditDoc*>(context.document))
        setWindowTitle(QString::fromStdString(d->m_title));
    return true;
}

// Makes the special controls of the toolbar. Null means no special control: for other ids, and for
// a container that is not a toolbar, where the same ids may occur as plain entries. The handlers
// test m_edit because the controls can exist before the views do.
QWidget* CDraftEditFrame::createBarControl(unsigned id, QWidget* container) {
    if (!qobject_cast<QToolBar*>(container))
        return nullptr;
    if (id == FONT_NAME_BOX) {
        m_faceBox = new QFontComboBox(container);
        m_faceBox->setObjectName("faceBox");
        m_faceBox->setEditable(false);
        m_faceBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_faceBox->setMinimumContentsLength(kFaceLetters);
        // textActivated is sent only when the user picks an entry, so showing the face at the
        // cursor does not write it back into the text. The size box uses activated for the same
        // reason.
        connect(m_faceBox, &QFontComboBox::textActivated, this, [this](const QString& face) {
            if (m_edit)
                m_edit->applyFace(face);
        });
        return m_faceBox;
    }
    if (id == FONT_SIZE_BOX) {
        m_sizeBox = new QComboBox(container);
        m_sizeBox->setObjectName("sizeBox");
        for (int size : kSizes)
            m_sizeBox->addItem(QString::number(size), size);
        connect(m_sizeBox, &QComboBox::activated, this, [this](int index) {
            if (m_edit)
                m_edit->applyPointSize(m_sizeBox->itemData(index).toInt());
        });
        return m_sizeBox;
    }
    if (id == EDIT_UNDO)
        return m_undoButton = makeUndoButton(container);
    if (id == TEXT_COLOR) {
        m_colorButton = new QToolButton(container);
        m_colorButton->setObjectName("colorButton");
        m_colorButton->setText(text(fax::strid::TEXT_COLOR_BUTTON));
        // Two parts: the button applies the remembered colour at once, the arrow opens the popup
        // to choose another.
        m_colorButton->setPopupMode(QToolButton::MenuButtonPopup);
        auto* popup = new QMenu("Text Color", m_colorButton);
        popup->setTearOffEnabled(true);
        QAction* automatic = popup->addAction(text(fax::strid::AUTOMATIC_COLOR));
        connect(automatic, &QAction::triggered, this, [this] {
            if (m_edit)
                m_edit->chooseColor(QColor());
        });
        auto* grid = new QWidget(popup);
        auto* layout = new QGridLayout(grid);
        layout->setSpacing(2);
        for (int i = 0; i < static_cast<int>(std::size(kGrid)); ++i) {
            auto* cell = new QToolButton(grid);
            const QColor color(kGrid[i]);
            cell->setFixedSize(16, 16);
            cell->setStyleSheet(QString("background-color: %1").arg(color.name()));
            connect(cell, &QToolButton::clicked, this, [this, popup, color] {
                // A click on a widget inside a menu does not close the menu by itself.
                popup->close();
                if (m_edit)
                    m_edit->chooseColor(color);
            });
            // Cell 10, for example, lands in row 1, column 2.
            layout->addWidget(cell, i / 8, i % 8);
        }
        auto* gridAction = new QWidgetAction(popup);
        gridAction->setDefaultWidget(grid);
        popup->addAction(gridAction);
        QAction* more = popup->addAction(text(fax::strid::MORE_COLORS));
        connect(more, &QAction::triggered, this, [this] {
            if (m_edit)
                m_edit->OnCmdMsg(COLOR_SELECTOR, nullptr);
        });
        m_colorButton->setMenu(popup);
        connect(m_colorButton, &QToolButton::clicked, this, [this] {
            if (m_edit)
                m_edit->applyRememberedColor();
        });
        return m_colorButton;
    }
    return nullptr;
}

// Makes the undo button with its drop-down list of undo lines. The button undoes one line; in the
// list, the pointer marks everything from the top down to its row, and a click undoes that many.
// The list is filled from the editor's undo record at each opening.
QToolButton* CDraftEditFrame::makeUndoButton(QWidget* container) {
    constexpr int kListWidth = 140;
    auto* button = new QToolButton(container);
    button->setObjectName("undoButton");
    button->setIcon(resIcon(EDIT_UNDO));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    auto* popup = new QMenu(button);
    popup->setObjectName("undoPopup");
    auto* box = new QWidget(popup);
    auto* list = new QListWidget(box);
    list->setObjectName("undoList");
    list->setFixedWidth(kListWidth);
    // Several rows must be able to be selected at once, as selectTo marks a whole run of them.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setMouseTracking(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* count = new QLabel(box);
    count->setObjectName("undoCount");
    count->setFixedWidth(kListWidth);
    count->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(list);
    layout->addWidget(count);
    auto* boxAction = new QWidgetAction(popup);
    boxAction->setDefaultWidget(box);
    popup->addAction(boxAction);

    // The lines from the top down to this one are selected and would be undone.
    auto selectTo = [list, count](int row) {
        const QSignalBlocker block(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(i <= row);
        count->setText(QString::fromStdString(
            fax::platform::formatString(fax::strid::UNDO_STEPS_COUNT, {std::to_string(row + 1)})));
    };
    connect(popup, &QMenu::aboutToShow, this, [this, list, selectTo] {
        // Clearing and refilling here means the list needs no updating while it is closed.
        list->clear();
        if (!m_edit)
            return;
        for (DraftUndoSteps::Kind kind : m_edit->undoSteps().lines())
            list->addItem(text(DraftUndoSteps::lineText(kind)));
        // The list is made as tall as its lines, since its scroll bars are off, but at least one
        // row. Without lines sizeHintForRow gives -1, and the font's height serves instead. Three
        // rows of 16 with a frame of 1 give 3 * 16 + 2 * 1 = 50.
        const int rows = std::max(list->count(), 1);
        const int rowHeight =
            list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
        list->setFixedHeight(rows * rowHeight + 2 * list->frameWidth());
        if (list->count() > 0)
            selectTo(0);
    });
    connect(list, &QListWidget::itemEntered, list,
            [list, selectTo](QListWidgetItem* item) { selectTo(list->row(item)); });
    connect(list, &QListWidget::itemClicked, this, [this, list, popup](QListWidgetItem* item) {
        // Rows count from 0 and lines from 1. The number is read before the popup closes and
        // before the undo changes the record.
        const int lines = list->row(item) + 1;
        popup->close();
        if (m_edit)
            m_edit->undoLines(lines);
    });
    button->setMenu(popup);
    connect(button, &QToolButton::clicked, this, [this] {
        if (m_edit)
            m_edit->undoLines(1);
    });
    return button;
}

// Shows the state at the text cursor in the toolbar's own controls, after the base class has
// updated the ordinary commands. It runs on every format or cursor change, so it must not change
// the text itself; the signal blockers keep the boxes quiet while they are set.
void CDraftEditFrame::updateCommandUI() {
    CFrameWnd::updateCommandUI();
    if (!m_edit)
        return;
    const QTextCharFormat format = m_edit->editor()->currentCharFormat();
    if (m_faceBox) {
        const QStringList families = format.fontFamilies().toStringList();
        const QSignalBlocker block(m_faceBox);
        if (!families.isEmpty())
            m_faceBox->setCurrentFont(QFont(families.first()));
    }
    if (m_sizeBox) {
        const QSignalBlocker block(m_sizeBox);
        // Mixed heights show nothing.
        const double size = selectionPointSize(m_edit->editor()->textCursor());
        // A size the box does not list, such as 13, gives -1 from findData, and the box then shows
        // nothing.
        const int index = size > 0 ? m_sizeBox->findData(static_cast<int>(size)) : -1;
        m_sizeBox->setCurrentIndex(index);
    }
    if (m_undoButton)
        m_undoButton->setEnabled(m_edit->undoSteps().undoable() > 0);
    if (m_colorButton) {
        const std::optional<QColor> color = m_edit->rememberedColor();
        // An empty style sheet returns the button to its normal look for the automatic colour.
        m_colorButton->setStyleSheet(
            color && color->isValid() ? QString("color: %1").arg(color->name()) : QString());
    }
}

void CDraftEditFrame::closeEvent(QCloseEvent* event) {
    // A send in progress runs inside this window's views; it ends first.
    if (m_edit && m_edit->isSending()) {
        event->ignore();
        return;
    }
    auto* d = dynamic_cast<CDraftEditDoc*>(GetActiveDocument());
    // False covers both Cancel and a failed save, so the window stays open with the draft still
    // modified.
    if (d && !d->askSaveOnClose(this)) {
        event->ignore();
        return;
    }
    CFrameWnd::closeEvent(event);
}

// ---- template and links

std::unique_ptr<CDocTemplate> makeDraftTemplate() {
    // The frame makes both views itself in OnCreateClient, so the template needs only the document
    // and the frame.
    return std::make_unique<CDocTemplate>(
        fax::menuid::DRAFT_FRAME, CDocTemplate::MULTIPLE, [] { return new CDraftEditDoc; },
        [] { return new CDraftEditFrame; }, nullptr);
}

// Opens an editor window on a stored draft, a local file or, with neither, a new draft. The
// document is filled before the frame is made, so the views find the content at their initial
// update. A null result means that no window was opened.
CDraftEditDoc* OpenDraftEditor(CDocTemplate* draftTemplate, IFaxFile* record,
                               const QString& localPath) {
    if (!draftTemplate)
        return nullptr;
    auto* document = dynamic_cast<CDraftEditDoc*>(draftTemplate->CreateNewDocument());
    if (!document)
        return nullptr;
    bool opened = true;
    if (record || !localPath.isEmpty())
        opened = document->openFromStore(record, localPath);
    else
        document->OnNewDocument();
    CFrameWnd* frame = draftTemplate->CreateNewFrame(document);
    if (!frame) {
        // Without a frame nothing else would close the document.
        document->OnCloseDocument();
        return nullptr;
    }
    draftTemplate->InitialUpdateFrame(frame, document, true);
    // A draft that could not be read still gets its window, with an empty text; the error is shown
    // after the window is up, and the document is returned all the same.
    if (!opened)
        ShowLastFaxError();
    return document;
}

// Hooks the editor into the window links. The template comes as a function and is asked for at
// each opening, so it need not exist yet when this is called; a null template makes
// OpenDraftEditor do nothing.
void LinkDraftEditor(std::function<CDocTemplate*()> draftTemplate) {
    FaxWindowLinks& links = faxWindowLinks();
    links.draftTemplate = [] { return makeDraftTemplate(); };
    links.openDraftEditor = [draftTemplate](IFaxFile* record, const QString& localPath) {
        OpenDraftEditor(draftTemplate(), record, localPath);
    };
}
