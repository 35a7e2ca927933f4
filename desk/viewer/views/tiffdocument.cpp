/*
 * Owns the page set and handles what concerns whole pages: opening, saving, the question on
 * closing and the page commands. Each id in kPageCommands goes to runPageCommand when run and to
 * updatePageCommand when its state is asked. Questions and file names go through function members
 * set in the constructor. getPageSet() creates the page set on first use, so code that reads
 * m_pageSet directly must allow for null or run after it. Both ways of saving the document end in
 * writePages.
 */
#include "desk/viewer/views/tiffdocument.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>

#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/shelldialogs.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/savepagedialog.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

using namespace fax::cmdid;

constexpr int kTiffFormat = 6;
constexpr float kMaxZoom = 16.0f;
constexpr float kMinZoom = 0.125f;

// The page commands of the document.
constexpr unsigned kPageCommands[] = {
    SAVE_PAGES,        COPY_PAGE,       DELETE_PAGE,    INSERT_PAGES_FROM_FILE,
    ADD_BLANK_PAGE,    MOVE_PAGE_UP,    MOVE_PAGE_DOWN, PASTE_PAGE,
    NEXT_PAGE,         PREVIOUS_PAGE,   FIRST_PAGE,     LAST_PAGE,
    ZOOM_IN,           ZOOM_OUT,        ZOOM_RESET,     PAGE_ROTATE_LEFT,
    PAGE_ROTATE_RIGHT, PAGE_ROTATE_180, PAGE_MIRROR};

// Null without an application or main window; a Qt dialog then opens without a parent.
QWidget* mainWidget() {
    CWinAppTarget* app = CWinAppTarget::instance();
    return app && app->m_pMainWnd ? app->m_pMainWnd : nullptr;
}

// The default for m_ask. It returns the id of the pressed button, which callers compare with IDYES
// or IDNO. The text is formatted only when there is an argument to insert.
int askByMessageBox(unsigned stringId, unsigned style, const std::string& argument) {
    std::string text = resString(stringId).toStdString();
    if (!argument.empty())
        text = fax::text::formatText(text, {argument});
    CMessageBoxX box(text, nullptr, style, nullptr, 0);
    return box.DoModal();
}

// The default for m_askFileName; an empty result means the user cancelled. A titleId of 0 takes
// the chooseFileName dialog, any other the Qt dialog with that title.
std::string askFileNameByDialog(bool open, unsigned titleId) {
    const std::string filter = resString(fax::strid::FAX_FILE_FILTER).toStdString();
    if (titleId == 0)
        return chooseFileName(mainWidget(), open, filter, "tif");
    const QString title = resString(titleId);
    const QString name =
        open ? QFileDialog::getOpenFileName(mainWidget(), title, {}, qtFileFilter(filter))
             : QFileDialog::getSaveFileName(mainWidget(), title, {}, qtFileFilter(filter));
    if (name.isEmpty())
        return {};
    std::string path = name.toStdString();
    // The Qt save dialog is given no default suffix, so "report" becomes "report.tif" here, while
    // a name with an extension stays as typed. A name to open must remain exactly as picked.
    if (!open && CTIFFPageSet::getExtension(path).empty())
        path += ".tif";
    return path;
}

}  // namespace

CTIFFDocument::CTIFFDocument() : m_ask(askByMessageBox), m_askFileName(askFileNameByDialog) {
    // Lets the user tick pages, then name the target file. Labels count from 1 but the chosen
    // indexes from 0, so the first page is shown as 1 and returned as 0. It returns false when
    // either dialog is cancelled or nothing is ticked; chosen may be filled by then, so it counts
    // only on true.
    m_choosePages = [this](CTIFFPageSet& pages, std::vector<int>& chosen, std::string& path) {
        CTIFFSavePageDialog dialog(QApplication::activeWindow());
        const std::string label = resString(fax::strid::PAGE_THUMBNAIL_LABEL).toStdString();
        for (int i = 0; i < pages.getPageCount(); ++i)
            dialog.pageNames.push_back(fax::text::formatText(label, {i + 1}));
        dialog.checkedPages = {pages.getCurrentPage()};
        if (dialog.DoModal() != IDOK || dialog.checkedPages.empty())
            return false;
        chosen = dialog.checkedPages;
        path = m_askFileName(false, fax::strid::SAVE_COPY_TITLE);
        return !path.empty();
    };
    for (unsigned id : kPageCommands) {
        onCommand(id, [this, id] { runPageCommand(id); });
        onUpdate(id, [this](CCmdUI& ui) { updatePageCommand(ui); });
    }
    // Running this id does nothing by itself; the picked stamp is taken by onStampPicked.
    onCommand(PICK_STAMP, [] {});
    onUpdate(PICK_STAMP, [this](CCmdUI& ui) {
        ui.Enable(m_pageSet && m_pageSet->getCurrentImage() != nullptr);
    });
    // Only the state is handled here: the page view sends its PRINT query to the document and does
    // the printing itself.
    onUpdate(PRINT, [this](CCmdUI& ui) { ui.Enable(printAllowed); });
}

CTIFFDocument::~CTIFFDocument() = default;

// Never returns null. The text tool settings are loaded once, together with the page set;
// writePages stores them again.
CTIFFPageSet* CTIFFDocument::getPageSet() {
    if (!m_pageSet) {
        m_pageSet = std::make_unique<CTIFFPageSet>(this);
        CFaxTextPostil::loadTextToolSettings();
    }
    return m_pageSet.get();
}

// Unlike OnOpenDocument, this records the path name only while saveAllowed is on, leaves the title
// alone and returns no result.
void CTIFFDocument::loadPages(std::string path) {
    if (saveAllowed)
        SetPathName(path);
    if (!path.empty()) {
        (void)getPageSet()->loadFile(path);  // the page set reports its own failures
        return;
    }
    // An empty path empties the pages: the preview of no fax shows nothing.
    CTIFFPageSet* pages = getPageSet();
    if (pages->getPageCount() == 0)
        return;
    pages->clearPages();
    // The null sender means that no view is left out of the update. The pages are cleared first,
    // so the views find the set already empty.
    UpdateAllViews(nullptr, PAGE_HINT_ALL_REPLACED, static_cast<CObject*>(pages));
}

bool CTIFFDocument::OnOpenDocument(const std::string& path) {
    SetPathName(path);
    CTIFFPageSet* pages = getPageSet();
    if (!pages->loadFile(path))
        return false;
    // The title comes from the path the page set holds, not from the argument. Both kinds of slash
    // are accepted: "in/fax.tif" gives "fax.tif".
    const std::string& loaded = pages->getFilePath();
    const auto slash = loaded.find_last_of("/\\");
    SetTitle(slash == std::string::npos ? loaded : loaded.substr(slash + 1));
    return true;
}

// The text tool settings are stored first, so they are kept even if writing the pages fails.
bool CTIFFDocument::writePages(const std::string& path) {
    CFaxTextPostil::saveTextToolSettings();
    return getPageSet()->saveFile(path, kTiffFormat);
}

bool CTIFFDocument::OnSaveDocument(const std::string& path) {
    std::string target = path;
    if (target.empty()) {
        target = m_askFileName(false, 0);
        if (target.empty())
            return false;
    }
    return writePages(target);
}

// Follows the steps of OnSaveDocument, but a missing path is asked for under a title of its own.
// replace just selects that title, so it has no effect when a path is given.
bool CTIFFDocument::DoSave(const std::string& path, bool replace) {
    std::string target = path;
    if (target.empty()) {
        target =
            m_askFileName(false, replace ? fax::strid::SAVE_AS_TITLE : fax::strid::SAVE_COPY_TITLE);
        if (target.empty())
            return false;
    }
    return writePages(target);
}

// With saveAllowed off, changes are never reported, so closing asks nothing.
bool CTIFFDocument::IsModified() {
    CTIFFPageSet* pages = getPageSet();
    return saveAllowed && pages->isModified();
}

bool CTIFFDocument::CanCloseFrame(CFrameWnd*) {
    return SaveModified();
}

// True lets the closing go on. After Yes that depends on the save: a failed or cancelled one
// returns false and keeps the document open. The question names the title, else the file name from
// the path, else the untitled text.
bool CTIFFDocument::SaveModified() {
    if (!IsModified())
        return true;
    std::string name = m_title;
    if (name.empty()) {
        const auto slash = m_strPathName.find_last_of("/\\");
        name = slash == std::string::npos ? m_strPathName : m_strPathName.substr(slash + 1);
    }
    if (name.empty())
        name = resString(fax::strid::UNTITLED).toStdString();
    switch (ask(fax::strid::ASK_TO_SAVE, MB_YESNOCANCEL, name)) {
        case IDYES:
            return DoSave(m_strPathName, true);
        case IDNO:
            return true;
        default:
            return false;
    }
}

void CTIFFDocument::onStampPicked(const std::string& path) {
    CTIFFPageSet* pages = getPageSet();
    // The path goes in before the tool is switched, so the tool has its stamp as soon as it
    // becomes current.
    pages->setStampPath(path);
    pages->setTool(9);
}

// Without m_ask the answer is IDCANCEL, which keeps a modified document open and a page undeleted.
int CTIFFDocument::ask(unsigned stringId, unsigned style, const std::string& argument) const {
    return m_ask ? m_ask(stringId, style, argument) : IDCANCEL;
}

void CTIFFDocument::copyPageToClipboard() {
    // Reads m_pageSet without a null test: runPageCommand has called getPageSet() before coming
    // here.
    const CxImage* image = m_pageSet->getCurrentImage();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!image || !clipboard)
        return;
    QImage bitmap = image->toQImage();
    // Converts dots per inch to dots per metre, an inch being 0.0254 m: 200 dpi gives 7874. The
    // axes are converted separately because fax pages often differ in resolution across and down.
    bitmap.setDotsPerMeterX(qRound(image->GetXDPI() / 0.0254));
    bitmap.setDotsPerMeterY(qRound(image->GetYDPI() / 0.0254));
    clipboard->setImage(bitmap);
    // setImage() returns nothing, so the clipboard is read back to find out whether the image
    // arrived.
    const QMimeData* data = clipboard->mimeData();
    if (!data || !data->hasImage()) {
        CMessageBoxX box("Unable to set Clipboard data", nullptr, MB_OK, nullptr, 0);
        box.DoModal();
    }
}

// The neighbour indexes are passed on without a range test here; updatePageCommand disables moving
// and paging at the ends.
void CTIFFDocument::runPageCommand(unsigned id) {
    CTIFFPageSet* pages = getPageSet();
    const int index = pages->getCurrentPage();
    switch (id) {
        case SAVE_PAGES: {
            std::vector<int> chosen;
            std::string path;
            if (m_choosePages && m_choosePages(*pages, chosen, path))
                (void)pages->savePagesAs(chosen, path);  // the page set reports failures
            break;
        }
        case COPY_PAGE:
            copyPageToClipboard();
            break;
        case DELETE_PAGE:
            if (ask(fax::strid::CONFIRM_DELETE_PAGE, MB_YESNO) == IDYES)
                pages->deletePage(index);
            break;
        case INSERT_PAGES_FROM_FILE:
            if (const std::string path = m_askFileName(true, 0); !path.empty())
                (void)pages->insertPagesFromFile(path);
            break;
        case ADD_BLANK_PAGE:
            pages->addBlankPage(index, false);
            break;
        case MOVE_PAGE_UP:
            pages->swapPages(index, index - 1);
            break;
        case MOVE_PAGE_DOWN:
            pages->swapPages(index, index + 1);
            break;
        case PASTE_PAGE:
            pages->pasteFromClipboard(index);
            break;
        case NEXT_PAGE:
            pages->setCurrentPage(nullptr, index + 1);
            break;
        case PREVIOUS_PAGE:
            pages->setCurrentPage(nullptr, index - 1);
            break;
        case FIRST_PAGE:
            pages->setCurrentPage(nullptr, 0);
            break;
        case LAST_PAGE:
            pages->setCurrentPage(nullptr, pages->getPageCount() - 1);
            break;
        case ZOOM_IN:
            pages->zoomIn();
            break;
        case ZOOM_OUT:
            pages->zoomOut();
            break;
        case ZOOM_RESET:
            pages->zoomReset();
            break;
        // Takes the ids of kPageCommands without a case above: the three rotations and the mirror.
        // The worker gets the command id itself, and the page commands are disabled while the page
        // set is busy.
        default:
            pages->startWorker(id);
            break;
    }
}

// The tests run from the widest condition to the narrowest, and each return relies on the ones
// before it. m_pageSet is read directly so that asking for a state does not create a page set.
void CTIFFDocument::updatePageCommand(CCmdUI& ui) {
    const CTIFFPageSet* pages = m_pageSet.get();
    const unsigned id = ui.m_nID;
    if (!pages || pages->isBusy()) {
        ui.Enable(false);
        return;
    }
    // These come before the page count test because they can also fill an empty document.
    if (id == INSERT_PAGES_FROM_FILE || id == ADD_BLANK_PAGE) {
        ui.Enable(true);
        return;
    }
    // Pasting depends on an image on the system clipboard, not on existing pages.
    if (id == PASTE_PAGE) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        ui.Enable(data && data->hasImage());
        return;
    }
    const int count = pages->getPageCount();
    if (count == 0) {
        ui.Enable(false);
        return;
    }
    const int index = pages->getCurrentPage();
    const float zoom = pages->getZoom();
    switch (id) {
        case SAVE_PAGES:
            ui.Enable(true);
            break;
        case COPY_PAGE:
        case DELETE_PAGE:
            ui.Enable(index >= 0);
            break;
        case MOVE_PAGE_UP:
        case PREVIOUS_PAGE:
        case FIRST_PAGE:
            ui.Enable(index > 0);
            break;
        case MOVE_PAGE_DOWN:
        case NEXT_PAGE:
        case LAST_PAGE:
            // With three pages, index 1 gives 2 < 3 and enables these; index 2 gives 3 < 3 and
            // disables them.
            ui.Enable(index + 1 < count);
            break;
        case ZOOM_IN:
            ui.Enable(zoom < kMaxZoom);
            break;
        case ZOOM_OUT:
            ui.Enable(zoom > kMinZoom);
            break;
        case ZOOM_RESET:
            ui.Enable(zoom != 1.0f);
            break;
        default:  // rotations and the mirror
            ui.Enable(pages->getCurrentImage() != nullptr);
            break;
    }
}
