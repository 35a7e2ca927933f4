/*
 * Holds the pages of one open document and carries out the work on them: loading, saving,
 * inserting, splitting, turning, zooming and annotating. A page bundles an image, its annotations,
 * the index of the selected one and a zoom; m_nCurrent names the page most methods act on, or -1
 * for none. Annotations stay separate objects in image pixels until saveFile draws them in, while
 * the tracker frames the selection in client coordinates. Views learn of changes through hints
 * sent by the document. Turning and black-and-white conversion run on a copy in a single worker,
 * and workerDone puts the result back.
 */
#include "desk/viewer/pages/tiffpageset.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>

#include <algorithm>
#include <cctype>

#include "common/faxerrorhelper.h"
#include "desk/framework/docview.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/worktask.h"
#include "desk/viewer/pages/faxview.h"
#include "desk/viewer/pages/pagefile.h"
#include "desk/viewer/pages/textpostil.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// The one annotation clipboard of the process, shared by every page set.
std::unique_ptr<IFaxPostil>& postilClipboard() {
    static std::unique_ptr<IFaxPostil> held;
    return held;
}

// The width in pixels of a new blank page, and the width splitLongPages demands before it cuts a
// page.
constexpr int kFaxWidth = 1728;

bool askYesNo(unsigned id) {
    CMessageBoxX box(resString(id).toStdString(), nullptr, MB_YESNO, nullptr, 0);
    return box.DoModal() == IDYES;
}

// Records the reason for a failure; the callers report the failure itself by returning false.
void fail(const std::string& reason) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, reason, "");
}

}  // namespace

// Annotations go before the image, because stamps and texts are created against a pointer to it.
CTIFFPageSet::PAGE_DATA::~PAGE_DATA() {
    postils.clear();
    image.reset();
}

// The plain QObject is the receiver handed to the worker for its completion call. The question box
// is the default for m_confirm, which confirmAnnotations calls through.
CTIFFPageSet::CTIFFPageSet(CDocument* document)
    : m_workerContext(std::make_unique<QObject>()), m_pDocument(document), m_confirm(askYesNo) {}

CTIFFPageSet::~CTIFFPageSet() {
    // Ends a running worker first, since its completion call refers to this object.
    clearPages();
    unloadOcrLibrary();
}

void CTIFFPageSet::notify(int hint, CView* sender) {
    if (m_pDocument)
        m_pDocument->UpdateAllViews(sender, hint, static_cast<CObject*>(this));
}

// Sends a page index with the hint where notify sends the page set itself, so a view must know
// from the hint which of the two it receives.
void CTIFFPageSet::notifyIndex(int hint, int index) {
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, hint, index);
}

// Pages

std::string CTIFFPageSet::getExtension(const std::string& path) {
    // The dot is left off and the case kept: scan.TIF gives TIF, and a path without a dot gives an
    // empty string.
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

// Compares exactly against lower-case names, so callers pass the extension through lowerCase
// first. Several extensions share a format, and an unlisted one gives the unknown format instead
// of an error.
int CTIFFPageSet::formatFromExtension(const std::string& ext) {
    static const struct {
        const char* extension;
        int format;
    } kFormats[] = {
        {"bmp", CXIMAGE_FORMAT_BMP},  {"gif", CXIMAGE_FORMAT_GIF},   {"jpg", CXIMAGE_FORMAT_JPG},
        {"jpeg", CXIMAGE_FORMAT_JPG}, {"png", CXIMAGE_FORMAT_PNG},   {"ico", CXIMAGE_FORMAT_ICO},
        {"tif", CXIMAGE_FORMAT_TIF},  {"tiff", CXIMAGE_FORMAT_TIF},  {"tga", CXIMAGE_FORMAT_TGA},
        {"pcx", CXIMAGE_FORMAT_PCX},  {"wbmp", CXIMAGE_FORMAT_WBMP}, {"wmf", CXIMAGE_FORMAT_WMF},
        {"emf", CXIMAGE_FORMAT_WMF},  {"jp2", CXIMAGE_FORMAT_JP2},   {"j2k", CXIMAGE_FORMAT_JP2},
        {"jpc", CXIMAGE_FORMAT_JPC},  {"j2c", CXIMAGE_FORMAT_JPC},   {"pgx", CXIMAGE_FORMAT_PGX},
        {"pnm", CXIMAGE_FORMAT_PNM},  {"pgm", CXIMAGE_FORMAT_PNM},   {"ppm", CXIMAGE_FORMAT_PNM},
        {"ras", CXIMAGE_FORMAT_RAS},  {"mng", CXIMAGE_FORMAT_MNG},   {"jng", CXIMAGE_FORMAT_MNG},
    };
    for (const auto& row : kFormats) {
        if (ext == row.extension)
            return row.format;
    }
    return CXIMAGE_FORMAT_UNKNOWN;
}

static std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Replaces all pages by those of a file. The old pages go before the file is read, so a failed
// load leaves an empty set, and the views are told in that case as well.
bool CTIFFPageSet::loadFile(const std::string& path) {
    clearPages();
    m_strFilePath = path;
    const std::string extension = lowerCase(getExtension(path));
    m_bModified = false;
    if (extension.empty()) {
        fail(path + ": the file name has no extension");
        notify(PAGE_HINT_ALL_REPLACED);
        return false;
    }
    const int format = formatFromExtension(extension);
    // recognizeBox hands this path to the reading library, which therefore works from the file and
    // not from the pages in memory. Unlike m_strFilePath, it is not changed by a save.
    m_strLoadedPath = path;
    std::vector<std::unique_ptr<CxImage>> images;
    std::string error;
    if (!CPageFile::load(path, format, images, error)) {
        fail(error);
        notify(PAGE_HINT_ALL_REPLACED);
        return false;
    }
    for (auto& image : images)
        m_pages.push_back(std::make_unique<PAGE_DATA>(std::move(image)));
    m_nCurrent = 0;
    notify(PAGE_HINT_ALL_REPLACED);
    return true;
}

// Writes all pages and makes their annotations part of the pixels for good. They are drawn into
// the live images before the file is written, so even a failed save leaves them merged and no
// longer editable.
bool CTIFFPageSet::saveFile(const std::string& path, int format) {
    if (m_pages.empty()) {
        fail(path + ": no page to save");
        return false;
    }
    // An open text editor must be closed before the loop below destroys the annotation it works
    // on.
    CFaxTextPostil::endEdit();
    clearSelection();
    std::vector<const CxImage*> images;
    bool burnt = false;
    for (auto& page : m_pages) {
        burnt = burnt || !page->postils.empty();
        for (const auto& postil : page->postils)
            postil->drawTo(page->image.get());
        // Dropped once drawn, or the next drawing would paint them a second time over the merged
        // pixels.
        page->postils.clear();
        page->selected = -1;
        images.push_back(page->image.get());
    }
    std::string error;
    if (!CPageFile::save(path, format, images, error)) {
        // The annotations are in the pixels now: the pages stay changed until a save succeeds.
        if (burnt)
            m_bModified = true;
        fail(error);
        return false;
    }
    // After a GIF save the modified flag stays as it was.
    if (format != CXIMAGE_FORMAT_GIF)
        m_bModified = false;
    m_strFilePath = path;
    return true;
}

// Exports the chosen pages as TIFF, in the order given, whatever the extension of the path.
// Annotations are drawn into copies, so the document keeps its own editable, and its path and
// modified flag stay untouched. Indexes out of range are skipped.
bool CTIFFPageSet::savePagesAs(const std::vector<int>& pages, const std::string& path) {
    if (pages.empty())
        return false;
    CFaxTextPostil::endEdit();
    clearSelection();
    std::vector<std::unique_ptr<CxImage>> copies;
    for (int index : pages) {
        if (index < 0 || index >= getPageCount())
            continue;
        const PAGE_DATA& page = *m_pages[static_cast<size_t>(index)];
        auto copy = std::make_unique<CxImage>(*page.image);
        for (const auto& postil : page.postils)
            postil->drawTo(copy.get());
        copies.push_back(std::move(copy));
    }
    std::vector<const CxImage*> images;
    for (const auto& copy : copies)
        images.push_back(copy.get());
    std::string error;
    if (!CPageFile::save(path, CXIMAGE_FORMAT_TIF, images, error)) {
        fail(error);
        return false;
    }
    return true;
}

// Adds the pages of a TIFF file behind the current page, in their order in the file.
bool CTIFFPageSet::insertPagesFromFile(const std::string& path) {
    if (path.empty())
        return false;
    std::vector<std::unique_ptr<CxImage>> images;
    std::string error;
    if (!CPageFile::load(path, CXIMAGE_FORMAT_TIF, images, error)) {
        fail(error);
        return false;
    }
    // Kept aside because insertPage moves the current page. With the current page at 2, three new
    // pages go in after 2, 3 and 4 and so land at 3, 4 and 5.
    const int start = m_nCurrent;
    for (size_t i = 0; i < images.size(); ++i)
        insertPage(std::make_unique<PAGE_DATA>(std::move(images[i])), start + static_cast<int>(i),
                   false);
    return true;
}

CxImage* CTIFFPageSet::pasteFromClipboard(int index) {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QImage image = clipboard ? clipboard->image() : QImage();
    if (image.isNull())
        return nullptr;
    // Qt gives dots per metre, and an inch is 0.0254 metres: 7874 becomes 200 dpi. An image
    // without a resolution counts as 96 dpi.
    const int xDpi = image.dotsPerMeterX() > 0 ? qRound(image.dotsPerMeterX() * 0.0254) : 96;
    const int yDpi = image.dotsPerMeterY() > 0 ? qRound(image.dotsPerMeterY() * 0.0254) : 96;
    auto page = std::make_unique<PAGE_DATA>(
        std::make_unique<CxImage>(image, xDpi, yDpi, CXIMAGE_FORMAT_BMP));
    // Taken before the page is moved away; the move passes on ownership but leaves the image at
    // its address. The page set owns it, so the caller must not delete it.
    CxImage* result = page->image.get();
    insertPage(std::move(page), index, false);
    return result;
}

CxImage* CTIFFPageSet::addBlankPage(int index, bool keepModified) {
    auto image = std::make_unique<CxImage>(kFaxWidth, 1146, 1, CXIMAGE_FORMAT_TIF);
    image->SetXDPI(204);
    // Takes the vertical resolution of the first page, so the new page matches the document; an
    // empty set gets 98 dpi. The 1146 rows then make about 11.7 inches.
    image->SetYDPI(m_pages.empty() ? 98 : m_pages.front()->image->GetYDPI());
    // Sets all pixels to palette entry 0, which the next line turns white.
    image->Clear(0);
    image->SetPaletteColor(0, qRgb(255, 255, 255));
    CxImage* result = image.get();
    insertPage(std::make_unique<PAGE_DATA>(std::move(image)), index, keepModified);
    return result;
}

// Inserts the page behind index and makes it current. A negative index, or that of the last page,
// appends: among 5 pages, index 1 puts it at 2 and index 4 at 5. Ownership passes to the page set.
void CTIFFPageSet::insertPage(std::unique_ptr<PAGE_DATA> page, int index, bool keepModified) {
    const int count = getPageCount();
    int at;
    if (index < 0 || index >= count - 1) {
        m_pages.push_back(std::move(page));
        at = getPageCount() - 1;
    } else {
        at = index + 1;
        m_pages.insert(m_pages.begin() + at, std::move(page));
    }
    // For the first page the current index is set here, so setCurrentPage below finds nothing to
    // change and the views get just the insertion hint.
    if (m_nCurrent == -1)
        m_nCurrent = at;
    notifyIndex(PAGE_HINT_INSERTED, at);
    m_bModified = !keepModified;
    setCurrentPage(nullptr, at);
}

// Removes a page and makes the one before it current: deleting 3 selects 2, deleting 0 selects the
// new page 0, and deleting the last remaining page gives -1.
bool CTIFFPageSet::deletePage(int index) {
    if (index < 0 || index >= getPageCount())
        return false;
    // An editor open on an annotation of the page would outlive it.
    CFaxTextPostil::endEdit();
    clearSelection();  // the current page changes whichever page goes
    m_pages.erase(m_pages.begin() + index);
    m_nCurrent = m_pages.empty() ? -1 : std::max(index - 1, 0);
    m_bModified = true;
    // Sent after the removal, so index names a place where the next page may already stand.
    notifyIndex(PAGE_HINT_REMOVED, index);
    return true;
}

bool CTIFFPageSet::swapPages(int from, int to) {
    if (from < 0 || to < 0 || from >= getPageCount() || to >= getPageCount())
        return false;
    clearSelection();
    std::swap(m_pages[static_cast<size_t>(from)], m_pages[static_cast<size_t>(to)]);
    // Visits both places in turn, so that a redraw hint goes out with each of them as the current
    // page. It ends on to, where the page that was at from now stands.
    m_nCurrent = from;
    notify(PAGE_HINT_REDRAW);
    m_nCurrent = to;
    notify(PAGE_HINT_REDRAW);
    m_bModified = true;
    return true;
}

// Makes a single image the whole document, unmodified. The stored file paths are left alone.
void CTIFFPageSet::replaceWithImage(std::unique_ptr<CxImage> image) {
    clearPages();
    m_bModified = false;
    m_pages.push_back(std::make_unique<PAGE_DATA>(std::move(image)));
    m_nCurrent = 0;
    notify(PAGE_HINT_ALL_REPLACED);
}

std::unique_ptr<CxImage> CTIFFPageSet::newStampImage() const {
    auto image = std::make_unique<CxImage>(300, 300, 1, CXIMAGE_FORMAT_GIF);
    image->Clear(0);
    image->SetPaletteColor(0, qRgb(255, 255, 255));
    return image;
}

// Empties the set and returns to no current page. No hint is sent, so callers that replace the
// content notify the views themselves once the new pages are in.
void CTIFFPageSet::clearPages() {
    if (CxImage* image = getCurrentImage())
        image->SetEscape(1);
    // The worker has to be stopped and finished before the pages go, because its completion call
    // carries a bare pointer to one of them. Dropping it also makes isBusy false.
    if (m_worker) {
        m_worker->stop();
        m_worker->wait();
        m_worker.reset();
    }
    m_tracker.m_rect = {};
    m_pages.clear();
    m_nCurrent = -1;
}

// Choosing the page that is already current does nothing and sends no hint. The index is not
// checked here; one out of range makes the current page lookups return null.
void CTIFFPageSet::setCurrentPage(CView* sender, int index) {
    if (index == m_nCurrent)
        return;
    CFaxTextPostil::endEdit();
    // Must run while m_nCurrent still names the old page, since it is the selection of that page
    // that is cleared.
    clearSelection();
    m_nCurrent = index;
    notify(PAGE_HINT_CURRENT_CHANGED, sender);
}

CxImage* CTIFFPageSet::getCurrentImage() const {
    const PAGE_DATA* page = getCurrentPageData();
    return page ? page->image.get() : nullptr;
}

// Checks the range on each call, so -1 gives null. The vector holds pointers, so inserting other
// pages does not move the returned data; it stays valid until the page itself is removed.
CTIFFPageSet::PAGE_DATA* CTIFFPageSet::getCurrentPageData() const {
    if (m_nCurrent < 0 || m_nCurrent >= getPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(m_nCurrent)].get();
}

// Returns null for any index while no page is current, not just for an index out of range.
CTIFFPageSet::PAGE_DATA* CTIFFPageSet::getPageData(int index) const {
    if (m_pages.empty() || m_nCurrent < 0 || index < 0 || index >= getPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].get();
}

bool CTIFFPageSet::isBusy() const {
    // The worker exists from startWorker until workerDone or clearPages drops it.
    return m_worker != nullptr;
}

bool CTIFFPageSet::isModified() const {
    if (m_bModified)
        return true;
    // Annotations not yet drawn into the pixels count as unsaved work, even when the flag is
    // clear.
    return std::any_of(m_pages.begin(), m_pages.end(),
                       [](const auto& page) { return !page->postils.empty(); });
}

void CTIFFPageSet::refreshCurrentPage() {
    notify(PAGE_HINT_REDRAW);
}

// Annotations

IFaxPostil* CTIFFPageSet::selectedPostil() const {
    const PAGE_DATA* page = getCurrentPageData();
    // An index left outside the list counts as no selection, so callers need to test just for
    // null.
    if (!page || page->selected < 0 || page->selected >= static_cast<int>(page->postils.size()))
        return nullptr;
    return page->postils[static_cast<size_t>(page->selected)].get();
}

// Draws the annotations of any page in list order. With all set, the one being edited is included,
// as printing needs; otherwise it is left out.
void CTIFFPageSet::drawPostils(CxImage* image, int index, bool all) const {
    const PAGE_DATA* page = getPageData(index);
    if (!page || !image)
        return;
    for (const auto& postil : page->postils) {
        if (all || !postil->isEditing())
            postil->drawTo(image);
    }
}

// Converts the two corners separately and does not order them, so a reversed rectangle stays
// reversed. Without a current page the rectangle is left as it was.
bool CTIFFPageSet::clientRectToImage(IFaxView* view, CRect& rect) const {
    CxImage* image = getCurrentImage();
    if (!image)
        return false;
    CPoint a = rect.TopLeft(), b = rect.BottomRight();
    view->clientToImage(image, a);
    view->clientToImage(image, b);
    rect = {a.x, a.y, b.x, b.y};
    return true;
}

bool CTIFFPageSet::imageRectToClient(IFaxView* view, CRect& rect) const {
    CxImage* image = getCurrentImage();
    if (!image)
        return false;
    CPoint a = rect.TopLeft(), b = rect.BottomRight();
    view->imageToClient(image, a);
    view->imageToClient(image, b);
    rect = {a.x, a.y, b.x, b.y};
    return true;
}

// The points are stored as given, without a conversion from client coordinates, and the view is
// not used. The new line goes on top and is selected, but the tracker is not set; frameSelected
// does that.
int CTIFFPageSet::createLine(IFaxView*, CPoint first, CPoint second) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return -1;
    page->postils.push_back(std::make_unique<CFaxLinePostil>(first.x, first.y, second.x, second.y));
    page->selected = static_cast<int>(page->postils.size()) - 1;
    return page->selected;
}

void CTIFFPageSet::updateLine(int x1, int y1, int x2, int y2) {
    // When the selection is something other than a line, the cast gives null and the call does
    // nothing. updateRect and addPenPoint work the same way.
    if (auto* line = dynamic_cast<CFaxLinePostil*>(selectedPostil()))
        line->setPoints(x1, y1, x2, y2);
}

int CTIFFPageSet::createPen(IFaxView*, CPoint first, CPoint second) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return -1;
    // Starts the stroke with two points; addPenPoint lengthens it for as long as it stays
    // selected.
    auto pen = std::make_unique<CFaxPenPostil>();
    pen->addPoint(first);
    pen->addPoint(second);
    page->postils.push_back(std::move(pen));
    page->selected = static_cast<int>(page->postils.size()) - 1;
    return page->selected;
}

void CTIFFPageSet::addPenPoint(int x, int y) {
    if (auto* pen = dynamic_cast<CFaxPenPostil*>(selectedPostil()))
        pen->addPoint({x, y});
}

int CTIFFPageSet::createRect(IFaxView*, int left, int top, int right, int bottom, int mode) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return -1;
    page->postils.push_back(std::make_unique<CFaxRectPostil>(left, top, right, bottom, mode));
    page->selected = static_cast<int>(page->postils.size()) - 1;
    return page->selected;
}

void CTIFFPageSet::updateRect(int left, int top, int right, int bottom) {
    if (auto* rect = dynamic_cast<CFaxRectPostil*>(selectedPostil()))
        rect->setBounds(left, top, right, bottom);
}

// Unlike lines and rectangles, a stamp is placed by client coordinates, converted here. It returns
// the index of the new stamp but does not select it.
int CTIFFPageSet::createStamp(IFaxView* view, const CxImage* stamp, int x, int y) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page || !stamp || !stamp->IsValid())
        return -1;
    CPoint at{x, y};
    view->clientToImage(page->image.get(), at);
    page->postils.push_back(
        std::make_unique<CFaxStampPostil>(at.x, at.y, view, page->image.get(), stamp));
    return static_cast<int>(page->postils.size()) - 1;
}

int CTIFFPageSet::hitAt(IFaxView* view, int x, int y, CRect& clientBounds) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return -1;
    CPoint at{x, y};
    view->clientToImage(page->image.get(), at);
    // Searches from the end, because the last annotation is painted on top and should be the one
    // found. With two overlapping at indexes 0 and 1, the answer is 1.
    for (int i = static_cast<int>(page->postils.size()) - 1; i >= 0; --i) {
        const IFaxPostil& postil = *page->postils[static_cast<size_t>(i)];
        if (postil.hitTest(at.x, at.y)) {
            // The bounds come in image pixels and are converted for the tracker; after a miss
            // clientBounds is left unchanged.
            postil.getRect(&clientBounds);
            imageRectToClient(view, clientBounds);
            return i;
        }
    }
    return -1;
}

bool CTIFFPageSet::selectAt(IFaxView* view, int x, int y) {
    CRect bounds;
    const int hit = hitAt(view, x, y, bounds);
    if (hit < 0)
        return false;
    PAGE_DATA* page = getCurrentPageData();
    m_tracker.m_rect = bounds;
    page->postils[static_cast<size_t>(hit)]->setTrackerStyle(&m_tracker);
    page->selected = hit;
    return true;
}

// Selects like selectAt, but a text annotation is also opened for editing within its bounds on the
// screen.
bool CTIFFPageSet::selectOrEditAt(IFaxView* view, int x, int y) {
    CRect bounds;
    const int hit = hitAt(view, x, y, bounds);
    if (hit < 0)
        return false;
    m_tracker.m_rect = bounds;
    // Has to be set first, as selectedPostil in the next line reads it.
    getCurrentPageData()->selected = hit;
    if (auto* text = dynamic_cast<CFaxTextPostil*>(selectedPostil()))
        text->beginEdit(view, bounds, "");
    return true;
}

// Computes the tracker anew from the bounds of the annotation. This gives a frame to a selection
// made without one, as by createLine, or whose place in the window has changed.
bool CTIFFPageSet::frameSelected(IFaxView* view) {
    const IFaxPostil* postil = selectedPostil();
    if (!postil)
        return false;
    CRect bounds;
    postil->getRect(&bounds);
    imageRectToClient(view, bounds);
    m_tracker.m_rect = bounds;
    postil->setTrackerStyle(&m_tracker);
    return true;
}

// The annotation stores its rectangle in image pixels, while the editor opens on the original
// client rectangle.
int CTIFFPageSet::createText(IFaxView* view, const CRect& clientRect, const std::string& text) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return -1;
    CRect image = clientRect;
    clientRectToImage(view, image);
    auto postil = std::make_unique<CFaxTextPostil>(image, view, page->image.get());
    // The raw pointer is kept because postil is empty after the move. The page owns the annotation
    // before the editor opens on it.
    CFaxTextPostil* created = postil.get();
    page->postils.push_back(std::move(postil));
    created->beginEdit(view, clientRect, text);
    page->selected = static_cast<int>(page->postils.size()) - 1;
    return page->selected;
}

void CTIFFPageSet::commitSelectedText() {
    if (auto* text = dynamic_cast<CFaxTextPostil*>(selectedPostil()))
        text->commitEdit();
}

bool CTIFFPageSet::editSelectedText(IFaxView* view) {
    auto* text = dynamic_cast<CFaxTextPostil*>(selectedPostil());
    if (!text)
        return false;
    CRect bounds;
    text->getRect(&bounds);
    imageRectToClient(view, bounds);
    text->beginEdit(view, bounds, "");
    return true;
}

bool CTIFFPageSet::editSelectedTextFormat(IFaxView* view) {
    auto* text = dynamic_cast<CFaxTextPostil*>(selectedPostil());
    return text && text->editProperties(view);
}

// Takes a dragged client rectangle over into the tracker and the selected annotation. The tracker
// follows even when nothing is selected.
void CTIFFPageSet::setSelectedRect(IFaxView* view, const CRect& rect) {
    CRect client = rect;
    // A drag past the opposite edge arrives reversed: left 80 and right 30 become 30 and 80.
    client.NormalizeRect();
    m_tracker.m_rect = client;
    IFaxPostil* postil = selectedPostil();
    if (!postil)
        return;
    CRect image = client;
    clientRectToImage(view, image);
    postil->setRect(image, view, getCurrentImage());
    postil->setTrackerStyle(&m_tracker);
}

// Resets both halves of the selection, because isSelectionEmpty looks at the tracker and
// selectedPostil at the index.
void CTIFFPageSet::clearSelection() {
    m_tracker.m_rect = {};
    if (PAGE_DATA* page = getCurrentPageData())
        page->selected = -1;
}

bool CTIFFPageSet::isSelectionEmpty() const {
    // Empty means that both sides are zero: the frame of a level line, 100 wide and 0 high, is
    // still a selection.
    return m_tracker.m_rect.Width() == 0 && m_tracker.m_rect.Height() == 0;
}

bool CTIFFPageSet::offsetTracker(int dx, int dy) {
    if (isSelectionEmpty())
        return false;
    // Moves against the given distance, as content does when the window scrolls: with dx 10 a left
    // edge at 50 goes to 40.
    m_tracker.m_rect.OffsetRect(-dx, -dy);
    return true;
}

bool CTIFFPageSet::isSelectedText() const {
    if (isSelectionEmpty())
        return false;
    const IFaxPostil* postil = selectedPostil();
    return postil && postil->getType() == IFaxPostil::POSTIL_TEXT;
}

bool CTIFFPageSet::canMoveSelected(bool up) const {
    const PAGE_DATA* page = getCurrentPageData();
    // selectedPostil returns null without a current page, so past this test page is valid.
    if (!selectedPostil())
        return false;
    const int last = static_cast<int>(page->postils.size()) - 1;
    // Up means towards the end of the list, where annotations are painted later and so lie on top.
    return up ? page->selected < last : page->selected > 0;
}

// Operation 0 goes to the top, 1 one step up, 2 one step down and 3 to the bottom. The selected
// annotation changes places with the one at the target, and the selection follows it.
bool CTIFFPageSet::moveSelected(int operation) {
    PAGE_DATA* page = getCurrentPageData();
    if (!page || !selectedPostil())
        return false;
    const int last = static_cast<int>(page->postils.size()) - 1;
    int target;
    switch (operation) {
        case 0:
            target = last;
            break;
        case 1:
            target = page->selected + 1;
            break;
        case 2:
            target = page->selected - 1;
            break;
        case 3:
            target = 0;
            break;
        default:
            return false;
    }
    // Covers a step beyond either end and an annotation already at its target; both return false
    // with nothing changed.
    if (target < 0 || target > last || target == page->selected)
        return false;
    std::swap(page->postils[static_cast<size_t>(target)],
              page->postils[static_cast<size_t>(page->selected)]);
    page->selected = target;
    return true;
}

bool CTIFFPageSet::deleteSelectedPostil() {
    PAGE_DATA* page = getCurrentPageData();
    if (!selectedPostil())
        return false;
    page->postils.erase(page->postils.begin() + page->selected);
    clearSelection();
    CFaxTextPostil::endEdit();
    page->selected = -1;
    notify(PAGE_HINT_REDRAW);
    return true;
}

bool CTIFFPageSet::copySelectedPostil(CRect* rect) {
    const IFaxPostil* postil = selectedPostil();
    if (isSelectionEmpty() || !postil)
        return false;
    // The clipboard gets an object of its own, so later changes to the original do not reach it.
    // If no copy can be made, the previous content stays.
    std::unique_ptr<IFaxPostil> copy = copyPostil(*postil);
    if (!copy)
        return false;
    postilClipboard() = std::move(copy);
    if (rect)
        postil->getRect(rect);
    return true;
}

bool CTIFFPageSet::pastePostil(IFaxView* view, int x, int y) {
    PAGE_DATA* page = getCurrentPageData();
    if (!postilClipboard() || !page)
        return false;
    // Copies once more and leaves the clipboard filled, so the same annotation can be pasted
    // repeatedly, also into another document.
    std::unique_ptr<IFaxPostil> copy = copyPostil(*postilClipboard());
    if (!copy)
        return false;
    CPoint at{x, y};
    view->clientToImage(page->image.get(), at);
    // Keeps the target from lying left of or above the page: a point at -5, 20 becomes 0, 20.
    copy->moveTo(page->image.get(), std::max(at.x, 0), std::max(at.y, 0));
    page->postils.push_back(std::move(copy));
    notify(PAGE_HINT_REDRAW);
    return true;
}

bool CTIFFPageSet::hasClipboardPostil() {
    return postilClipboard() != nullptr;
}

// Cuts the first image of a file into count equal pieces, from top to bottom for direction 0 and
// from left to right for 1. Pieces are appended to what the vector holds; the return value is true
// on each path, so pieces shows whether anything was cut.
bool CTIFFPageSet::splitStampImage(const std::string& path, unsigned count, int direction,
                                   std::vector<std::unique_ptr<CxImage>>& pieces) {
    std::vector<std::unique_ptr<CxImage>> images;
    std::string error;
    const int format = formatFromExtension(lowerCase(getExtension(path)));
    if (count == 0 || (direction != 0 && direction != 1) ||
        !CPageFile::load(path, format, images, error))
        return true;
    const CxImage& image = *images.front();
    const int n = static_cast<int>(count);
    // Whole-number division: 100 rows in 3 pieces give 33 each, and the last row belongs to none.
    // With more pieces than rows the step is 0 and the loop does not run.
    const int step = (direction == 0 ? image.GetHeight() : image.GetWidth()) / n;
    for (int k = 0; k < n && step > 0; ++k) {
        auto piece = std::make_unique<CxImage>();
        const bool cut =
            direction == 0
                ? image.Crop(0, k * step, image.GetWidth(), (k + 1) * step, piece.get())
                : image.Crop(k * step, 0, (k + 1) * step, image.GetHeight(), piece.get());
        if (cut) {
            piece->SetType(CXIMAGE_FORMAT_GIF);
            pieces.push_back(std::move(piece));
        }
    }
    return true;
}

// Page operations

float CTIFFPageSet::zoomStepIn(float zoom) {
    // Steps by 0.1 from 0.5 to 2.0 and doubles elsewhere: 1.9 gives 2.0, then 4.0, 8.0 and 16.0,
    // where it stops.
    if (zoom >= 16.0f)
        return zoom;
    for (int k = 5; k < 20; ++k) {
        // The exact comparison works because the steps are made by this same division and cast; a
        // value that is not one of them falls through to the doubling.
        if (zoom == static_cast<float>(k / 10.0))
            return static_cast<float>((k + 1) / 10.0);
    }
    return zoom * 2.0f;
}

float CTIFFPageSet::zoomStepOut(float zoom) {
    // The way back down: 2.0 gives 1.9, and so on to 0.5 and 0.4, then halves to 0.2, 0.1 and
    // 0.05, which lies under the limit and stays.
    if (zoom <= 0.0625f)
        return zoom;
    for (int k = 20; k > 5; --k) {
        if (zoom == static_cast<float>(k / 10.0))
            return static_cast<float>((k - 1) / 10.0);
    }
    if (zoom == 0.5f)
        return 0.4f;
    return zoom / 2.0f;
}

void CTIFFPageSet::zoomIn() {
    if (PAGE_DATA* page = getCurrentPageData()) {
        page->zoom = zoomStepIn(page->zoom);
        notify(PAGE_HINT_REDRAW);
    }
}

void CTIFFPageSet::zoomOut() {
    if (PAGE_DATA* page = getCurrentPageData()) {
        page->zoom = zoomStepOut(page->zoom);
        notify(PAGE_HINT_REDRAW);
    }
}

void CTIFFPageSet::zoomReset() {
    if (PAGE_DATA* page = getCurrentPageData()) {
        page->zoom = 1.0f;
        notify(PAGE_HINT_REDRAW);
    }
}

float CTIFFPageSet::getZoom() const {
    const PAGE_DATA* page = getCurrentPageData();
    // Zero stands for no current page, so a caller must not divide by it unchecked.
    return page ? page->zoom : 0.0f;
}

// Asks before an operation that changes the image but leaves the annotations where they are. A
// page without annotations needs no question; with no callback set the answer is no.
bool CTIFFPageSet::confirmAnnotations() {
    const PAGE_DATA* page = getCurrentPageData();
    if (!page || page->postils.empty())
        return true;
    return m_confirm && m_confirm(fax::strid::ROTATE_LEAVES_ANNOTATIONS);
}

void CTIFFPageSet::setNotifyObject(QObject* receiver) {
    m_notifyObject = receiver;
}

// Starts a picture operation on the current page in the background. It refuses while another runs,
// so there is at most one worker.
bool CTIFFPageSet::startWorker(unsigned commandId) {
    PAGE_DATA* page = getCurrentPageData();
    if (m_worker || !page)
        return false;
    m_nWorkerOp = commandId;
    m_bModified = true;
    // Relies on the command numbers from rotate left to mirror being consecutive.
    const bool turns =
        commandId >= fax::cmdid::PAGE_ROTATE_LEFT && commandId <= fax::cmdid::PAGE_MIRROR;
    // Asked here, before the worker starts: the worker never waits for the user.
    const bool apply = !turns || confirmAnnotations();
    std::shared_ptr<CxImage> copy;
    // Copied before the worker starts, so the views can go on drawing the page meanwhile. Without
    // a copy the worker still runs and returns null, so the receiver is notified in that case too.
    if (apply && (turns || commandId == fax::cmdid::STAMP_BLACK_WHITE))
        copy = std::make_shared<CxImage>(*page->image);
    // The result is the turned copy, or null when the page keeps its image (refused, stopped).
    auto work = [copy, commandId](std::stop_token stop) -> std::shared_ptr<CxImage> {
        if (!copy)
            return nullptr;
        // Turns a stop request into the escape flag of the copy, which the image operation can
        // notice. If the request came earlier, the callback runs at once.
        std::stop_callback escape(stop, [copy] { copy->SetEscape(1); });
        copy->SetProgress(0);
        bool done = false;
        switch (commandId) {
            case fax::cmdid::PAGE_ROTATE_LEFT:
                done = copy->RotateLeft();
                break;
            case fax::cmdid::PAGE_ROTATE_RIGHT:
                done = copy->RotateRight();
                break;
            case fax::cmdid::PAGE_ROTATE_180:
                done = copy->Rotate180();
                break;
            case fax::cmdid::PAGE_MIRROR:
                done = copy->Mirror();
                break;
            case fax::cmdid::STAMP_BLACK_WHITE:
                done = copy->DecreaseBpp1();
                if (done && !copy->AlphaPaletteIsValid())
                    copy->AlphaPaletteEnable(false);
                break;
            default:
                break;
        }
        copy->SetProgress(100);
        // An interrupted operation may have left half a picture, so it counts as no result.
        return done && !copy->GetEscape() ? copy : nullptr;
    };
    m_worker = std::make_unique<CWorkTask>(m_workerToUi);
    m_worker->start(work, m_workerContext.get(),
                    [this, page](std::shared_ptr<CxImage> result) { workerDone(page, result); });
    return true;
}

void CTIFFPageSet::workerDone(PAGE_DATA* page, const std::shared_ptr<CxImage>& result) {
    m_worker.reset();  // its thread has returned; the task may end from its own delivery
    // The page may have been deleted while the worker ran. Its address is compared with those held
    // and not followed until it is found.
    const bool present = std::any_of(m_pages.begin(), m_pages.end(),
                                     [page](const auto& held) { return held.get() == page; });
    if (present && result)
        page->image = std::make_unique<CxImage>(*result);
    // The redraw and the event below also follow a null result, so the receiver learns of the end
    // in either case.
    refreshCurrentPage();
    if (m_notifyObject) {
        CPageWorkDoneEvent event(this);
        // sendEvent returns after the receiver has handled the event, so an event on the stack is
        // enough.
        QCoreApplication::sendEvent(m_notifyObject, &event);
    }
}

// Cuts a page across at row: the upper part stays at index and the lower part becomes the next
// page, and the current one. A cut of 2000 rows at 1200 leaves 1200 and 800. The index must be
// valid, and row must lie inside the image so that neither part is empty.
bool CTIFFPageSet::splitPage(int index, int row) {
    PAGE_DATA* page = m_pages[static_cast<size_t>(index)].get();
    CxImage* image = page->image.get();
    const int w = image->GetWidth();
    const int h = image->GetHeight();
    if (row <= 0 || row >= h)
        return false;
    // Both parts start as fresh images, so the resolution is read here and set on each; a wrong
    // one would change the printed size.
    const int xDpi = image->GetXDPI();
    const int yDpi = image->GetYDPI();
    auto lower = std::make_unique<CxImage>();
    auto upper = std::make_unique<CxImage>();
    // Both cuts must succeed before the page is touched, so a failure leaves it whole.
    if (!image->Crop(0, row, w, h, lower.get()) || !image->Crop(0, 0, w, row, upper.get()))
        return false;
    lower->SetType(CXIMAGE_FORMAT_TIF);
    lower->SetXDPI(xDpi);
    lower->SetYDPI(yDpi);
    upper->SetXDPI(xDpi);
    upper->SetYDPI(yDpi);
    // Destroys the image that was cut, so image must not be used from here on.
    page->image = std::move(upper);
    notify(PAGE_HINT_REDRAW);
    insertPage(std::make_unique<PAGE_DATA>(std::move(lower)), index, false);
    m_bModified = true;
    return true;
}

void CTIFFPageSet::splitAtRow(int, int y) {
    if (getCurrentPageData())
        splitPage(m_nCurrent, y);
}

// Cuts all pages with 98 or 196 dpi until none is taller than y. With y at 1000, a page of 2500
// rows becomes 1000, 1000 and 500.
bool CTIFFPageSet::splitAllAtRow(int, int y) {
    if (m_pages.empty())
        return true;
    bool split = true;
    while (split) {
        split = false;
        // The count is read again on each turn, so the lower part just inserted at i + 1 is
        // checked next.
        for (int i = 0; i < getPageCount(); ++i) {
            const CxImage* image = m_pages[static_cast<size_t>(i)]->image.get();
            const int yDpi = image->GetYDPI();
            if (y < image->GetHeight() && (yDpi == 98 || yDpi == 196) && splitPage(i, y))
                split = true;
        }
    }
    return true;
}

// Halves pages of fax width until each is within the limit for its resolution, 1640 rows at 98 dpi
// and 3120 at 196. At 98 dpi a page of 4000 rows ends as four of 1000.
void CTIFFPageSet::splitLongPages() {
    bool split = true;
    while (split) {
        split = false;
        for (int i = 0; i < getPageCount(); ++i) {
            const CxImage* image = m_pages[static_cast<size_t>(i)]->image.get();
            const int h = image->GetHeight();
            const bool tooLong =
                image->GetWidth() == kFaxWidth &&
                ((image->GetYDPI() == 98 && h > 1640) || (image->GetYDPI() == 196 && h > 3120));
            // The upper half stays at i, which the loop has passed; if it is still too long, the
            // next pass of the outer loop cuts it.
            if (tooLong && splitPage(i, h / 2))
                split = true;
        }
    }
}
