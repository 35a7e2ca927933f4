#pragma once
// Opening stored faxes and page files in page windows: the three templates of the page
// windows, the editor, the scanning window, printing without a window and the modal stamp
// viewer. LinkFaxViewer puts them into the window links, through which the main document
// reaches them. User-interface thread.

#include <functional>
#include <memory>
#include <string>

class CDocTemplate;
class CDocument;
class CFrameWnd;
class CWnd;
class IFaxFile;
class INavigatorView;
class QWidget;

// The templates of the preview pane (single document), the fax editor and the scanning window
// (multiple documents): a fax file document with a page view in the matching frame.
std::unique_ptr<CDocTemplate> MakePreviewTemplate();
std::unique_ptr<CDocTemplate> MakeFaxEditTemplate();
std::unique_ptr<CDocTemplate> MakeFaxScanTemplate();

// A page window (or the archive browser) opens at three quarters of the screen, centred: its
// bars and a page fit without scrolling the toolbars away.
void SizePageWindow(CFrameWnd* frame);
// A new editor window on the fax; canSave lets Save write over it. view (may be null) is the
// list to step through.
void OpenFaxFileEditor(CDocTemplate* editTemplate, INavigatorView* view, IFaxFile* record,
                       const std::string& localPath, bool canSave);
// A new, empty scanning window.
void OpenScanEditor(CDocTemplate* scanTemplate);
// Prints every page of the fax on the named queue; the hidden window it uses closes itself.
void PrintFaxFile(CDocTemplate* editTemplate, INavigatorView* view, IFaxFile* record,
                  const std::string& localPath, const std::string& printer);
// The page file in the stamp viewer, run modally over owner; returns when the viewer closes.
void OpenStampFrameModal(const std::string& path, CWnd* owner);

// The preview pane's content: a preview frame on the template's document (made when it has
// none), initially updated. Null when the template makes no frame.
QWidget* MakePreviewPane(CDocTemplate* previewTemplate);
// Binds the preview document to the record's local file; a null record empties it.
void PreviewFaxFile(CDocument* previewDocument, IFaxFile* record, const std::string& localPath);

// The application's templates, as the openers of the window links find them.
struct FaxViewerTemplates {
    std::function<CDocTemplate*()> preview;
    std::function<CDocTemplate*()> edit;
    std::function<CDocTemplate*()> scan;
};
// Fills the page windows' entries of the window links.
void LinkFaxViewer(FaxViewerTemplates templates);
