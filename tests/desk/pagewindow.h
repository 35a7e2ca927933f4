#pragma once
// A page window for the page view's tests: a frame holding one page view on a page document,
// with mouse events sent as the window system sends them.

#include <QApplication>
#include <QMouseEvent>

#include <memory>
#include <vector>

#include "desk/framework/docview.h"
#include "desk/viewer/pages/textpostil.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "desk/viewer/views/pageview.h"
#include "desk/viewer/views/tiffdocument.h"
#include "resources/commandids.h"
#include "tests/desk/pagesfixture.h"

namespace pagesfixture {

// A page window as the page frame makes it: a frame holding one page view on a page document.
struct PageWindow : WithApp {
    // The document (owned by the window) may be of a derived kind.
    explicit PageWindow(CTIFFDocument* doc = nullptr) {
        document = doc ? doc : new CTIFFDocument;
        frame = new CFrameWnd(fax::menuid::PAGE_FRAME);
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        CCreateContext context{document, nullptr, [this] { return view = new CTIFFPageView; }};
        frame->LoadFrame(context);
        frame->resize(640, 480);
        frame->show();
        view->OnInitialUpdate();
        // Questions are answered by the test unless it scripts the real boxes.
        pages().setConfirm([](unsigned) { return true; });
    }
    ~PageWindow() {
        CFaxTextPostil::endEdit();
        if (closed)
            return;  // closing the frame deleted the document, and the frame goes by itself
        delete frame;
        delete document;
    }
    CTIFFPageSet& pages() { return *document->getPageSet(); }
    QWidget* client() { return view->viewport(); }
    // n fax pages (1728 x 1146 at 204 x `yDpi`), the first shown.
    void fill(int n, int yDpi = 98) {
        for (int i = 0; i < n; ++i)
            pages().insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(
                                   whitePage(1728, 1146 * yDpi / 98, 204, yDpi)),
                               pages().getPageCount() - 1, true);
        pages().setCurrentPage(nullptr, -1);
        pages().setCurrentPage(nullptr, 0);
        settle();
    }
    void settle() { QApplication::processEvents(); }

    // Mouse events as the window system sends them, buttons held as given.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, client()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(client(), &event);
    }
    void drag(std::vector<QPoint> path, Qt::MouseButton button = Qt::LeftButton) {
        mouse(QEvent::MouseButtonPress, path.front(), button, button);
        for (size_t i = 1; i < path.size(); ++i)
            mouse(QEvent::MouseMove, path[i], Qt::NoButton, button);
        mouse(QEvent::MouseButtonRelease, path.back(), button, Qt::NoButton);
    }
    void click(QPoint at) { drag({at}); }

    bool enabled(unsigned id) {
        CCmdUI ui(id);
        if (!frame->OnCmdMsg(id, &ui))
            return false;
        return ui.m_enabled;
    }
    bool checked(unsigned id) {
        CCmdUI ui(id);
        frame->OnCmdMsg(id, &ui);
        return ui.m_checked;
    }
    void run(unsigned id) { frame->executeCommand(id); }
    CTIFFPageSet::PAGE_DATA& page() { return *pages().getCurrentPageData(); }

    CTIFFDocument* document = nullptr;
    CFrameWnd* frame = nullptr;
    CTIFFPageView* view = nullptr;
    bool closed = false;  // set by a test whose window closed itself
};

}  // namespace pagesfixture
