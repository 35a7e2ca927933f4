/*
 * Pairs a fax file document with a page frame, for editing, scanning, printing, stamping and
 * preview. The editor, scan and print openers get both from a template and put the pages into the
 * document before the frame's initial update. As long as no frame exists, these openers own the
 * document and must delete it themselves. The stamp viewer needs no template and runs its frame
 * modally. LinkFaxViewer wraps the openers in closures that ask for their template at the time of
 * the call.
 */
#include "desk/viewer/fax/faxopeners.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QString>

#include "desk/framework/docview.h"
#include "desk/framework/messageboxx.h"
#include "desk/framework/modalframe.h"
#include "desk/framework/qtresources.h"
#include "desk/framework/windowlinks.h"
#include "desk/viewer/fax/faxfiledocument.h"
#include "desk/viewer/fax/faxframes.h"
#include "resources/commandids.h"
#include "resources/stringids.h"

namespace {

// An overlapped window with caption, system menu, thick frame, minimise and maximise boxes,
// titled with the document's name.
constexpr unsigned kStampViewerStyle = 0xCF8000;

template <class Frame>
std::unique_ptr<CDocTemplate> makeTemplate(CDocTemplate::Kind kind) {
    // The template gets factories, not objects: a run of the first makes a new document and a run
    // of the second a new frame of the given class. The kind and the frame class are what sets the
    // three templates apart.
    return std::make_unique<CDocTemplate>(
        fax::menuid::PAGE_FRAME, kind, [] { return new CFaxFileDocument; },
        [] { return new Frame; }, nullptr);
}

// Tells whether the stamp viewer's document still exists once the run is over: the frame's
// close deletes it, a frame that was never made leaves it with the opener.
class StampDocument : public CFaxFileDocument {
public:
    // The flag belongs to the caller and is held by reference, so it has to outlive the document.
    explicit StampDocument(bool& alive) : m_alive(alive) { m_alive = true; }
    ~StampDocument() override { m_alive = false; }

private:
    bool& m_alive;
};

}  // namespace

// Without a primary screen the frame keeps the size and place it has.
void SizePageWindow(CFrameWnd* frame) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The resize comes first because the move reads the frame's new rectangle. On a free area
        // of 1600 by 1200 at the origin the frame becomes 1200 by 900; the centres (799, 599) and
        // (599, 449) then put its corner at (200, 150).
        frame->resize(area.size() * 3 / 4);
        frame->move(area.center() - frame->rect().center());
    }
}

std::unique_ptr<CDocTemplate> MakePreviewTemplate() {
    return makeTemplate<CTIFFPreviewFrame>(CDocTemplate::SINGLE);
}

std::unique_ptr<CDocTemplate> MakeFaxEditTemplate() {
    return makeTemplate<CTIFFEditFrame>(CDocTemplate::MULTIPLE);
}

std::unique_ptr<CDocTemplate> MakeFaxScanTemplate() {
    return makeTemplate<CTIFFScanFrame>(CDocTemplate::MULTIPLE);
}

void OpenFaxFileEditor(CDocTemplate* editTemplate, INavigatorView* view, IFaxFile* record,
                       const std::string& localPath, bool canSave) {
    auto* document =
        editTemplate ? dynamic_cast<CFaxFileDocument*>(editTemplate->CreateNewDocument()) : nullptr;
    // Covers a missing template, a template that made no document and a document of another class;
    // the call then ends without a window.
    if (!document)
        return;
    document->saveAllowed = canSave;
    document->openFaxFile(view, record, localPath);
    CFrameWnd* frame = editTemplate->CreateNewFrame(document);
    if (!frame) {
        // No frame was made that could close the document later, so it is deleted here.
        delete document;
        return;
    }
    SizePageWindow(frame);
    editTemplate->InitialUpdateFrame(frame, document, true);
    document->titleFrames();
}

void OpenScanEditor(CDocTemplate* scanTemplate) {
    auto* document =
        scanTemplate ? dynamic_cast<CFaxFileDocument*>(scanTemplate->CreateNewDocument()) : nullptr;
    if (!document)
        return;
    CFrameWnd* frame = scanTemplate->CreateNewFrame(document);
    if (!frame) {
        delete document;
        return;
    }
    document->saveAllowed = true;
    // An empty path leaves the document without pages, ready for scanning. PreviewFaxFile empties
    // the preview the same way.
    document->loadPages(std::string());
    SizePageWindow(frame);
    scanTemplate->InitialUpdateFrame(frame, document, true);
    document->titleFrames();
}

void PrintFaxFile(CDocTemplate* editTemplate, INavigatorView* view, IFaxFile* record,
                  const std::string& localPath, const std::string& printer) {
    auto* document =
        editTemplate ? dynamic_cast<CFaxFileDocument*>(editTemplate->CreateNewDocument()) : nullptr;
    if (!document)
        return;
    // The document serves the print run only, so saving is switched off whatever the record would
    // allow.
    document->saveAllowed = false;
    document->openFaxFile(view, record, localPath);
    // The frame can be destroyed while printToPrinter runs. QPointer turns null when that happens,
    // which makes the test after printing valid; a plain pointer would dangle there.
    QPointer<CFrameWnd> frame = editTemplate->CreateNewFrame(document);
    if (!frame) {
        delete document;
        return;
    }
    editTemplate->InitialUpdateFrame(frame, document, true);
    // Hidden only after the initial update, so the view has been set up with the pages before the
    // document is sent to the printer.
    frame->hide();
    document->printToPrinter(printer, 1);
    // The page view closes the frame once printed; a queue it could not reach leaves the
    // hidden window behind, which must not outlive the call.
    if (frame)
        frame->close();
}

void OpenStampFrameModal(const std::string& path, CWnd* owner) {
    // Set to true by the StampDocument constructor and back to false by its destructor, so after
    // the modal run it tells whether the pointer may still be used.
    bool alive = false;
    auto* document = new StampDocument(alive);
    document->saveAllowed = true;
    document->printAllowed = false;
    (void)document->OnOpenDocument(path);
    CCreateContext context;
    context.document = document;
    // The context carries the ready document to the frame, as no template is there to join them. A
    // result of zero means that the viewer did not run, and leads to the message box below.
    const int ran = RunModalFrame([](unsigned) -> CFrameWnd* { return new CTIFFStampFrame; }, 1,
                                  fax::menuid::PAGE_FRAME, kStampViewerStyle, owner, &context);
    // A frame closed by the user took its document along; any other end leaves it here.
    if (alive)
        document->OnCloseDocument();
    // Tested after the document has been dealt with, so the message box does not keep it alive.
    if (!ran) {
        CMessageBoxX box(resString(fax::strid::COMMAND_FAILED).toStdString(), nullptr, MB_OK,
                         nullptr, 0);
        (void)box.DoModal();
    }
}

QWidget* MakePreviewPane(CDocTemplate* previewTemplate) {
    if (!previewTemplate)
        return nullptr;
    // The preview keeps to one document: the first call creates it, later calls put their new
    // frame on the document already in the template.
    CDocument* document = previewTemplate->GetDocuments().empty()
                              ? previewTemplate->CreateNewDocument()
                              : previewTemplate->GetDocuments().front();
    if (!document)
        return nullptr;
    CFrameWnd* frame = previewTemplate->CreateNewFrame(document);
    // The document is not deleted here, unlike in the editor openers, since it may be one that the
    // template already held.
    if (!frame)
        return nullptr;
    // A child of the pane that takes it, shown with it.
    frame->setWindowFlags(Qt::Widget);
    previewTemplate->InitialUpdateFrame(frame, document, false);
    return frame;
}

void PreviewFaxFile(CDocument* previewDocument, IFaxFile* record, const std::string& localPath) {
    auto* document = dynamic_cast<CFaxFileDocument*>(previewDocument);
    if (!document)
        return;
    if (!record) {
        // Loading an empty path drops the pages shown before, so the pane does not go on showing a
        // fax that is no longer selected.
        document->loadPages(std::string());
        return;
    }
    // The preview has no list to step through, hence the null view.
    document->openFaxFile(nullptr, record, localPath);
}

// The closures copy the template getters, so they stay valid after the parameter is gone. A getter
// that is not set yields a null template, on which the openers return without doing anything.
void LinkFaxViewer(FaxViewerTemplates templates) {
    FaxWindowLinks& links = faxWindowLinks();
    links.previewTemplate = MakePreviewTemplate;
    links.faxEditTemplate = MakeFaxEditTemplate;
    links.faxScanTemplate = MakeFaxScanTemplate;
    auto edit = templates.edit;
    links.openFaxFileEditor = [edit](INavigatorView* view, IFaxFile* record,
                                     const QString& localPath, bool canSave) {
        OpenFaxFileEditor(edit ? edit() : nullptr, view, record, localPath.toStdString(), canSave);
    };
    // Printing borrows the edit template, because it needs the same document and frame as the
    // editor; only the view is left out.
    links.printFaxFile = [edit](IFaxFile* record, const QString& localPath,
                                const QString& printer) {
        PrintFaxFile(edit ? edit() : nullptr, nullptr, record, localPath.toStdString(),
                     printer.toStdString());
    };
    auto scan = templates.scan;
    links.openScanEditor = [scan] { OpenScanEditor(scan ? scan() : nullptr); };
    // The link has no owner parameter, so the viewer runs with a null owner.
    links.openStampFrameModal = [](const QString& path) {
        OpenStampFrameModal(path.toStdString(), nullptr);
    };
    auto preview = templates.preview;
    links.previewPane = [preview] { return MakePreviewPane(preview ? preview() : nullptr); };
    links.previewFaxFile = [](CDocument* document, IFaxFile* record, const QString& localPath) {
        PreviewFaxFile(document, record, localPath.toStdString());
    };
}
