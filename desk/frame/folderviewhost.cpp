/*
 * Puts a caption bar over a single folder view and swaps that view when another kind is asked for.
 * replace() builds the new view, detaches and hides the old one and leaves its deletion to the
 * event loop, noting it in m_retired; closeViews() deletes whatever is still left at once. Views
 * are held through QPointer, so one destroyed elsewhere reads as null instead of dangling.
 */
#include "desk/frame/folderviewhost.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <typeinfo>

#include "desk/framework/docview.h"
#include "desk/lists/filereportview.h"
#include "desk/lists/folderreportview.h"
#include "desk/lists/logreportview.h"
#include "desk/trees/startpage.h"

namespace {

constexpr int kCaptionHeight = 22;

}  // namespace

CFolderViewHost::CFolderViewHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* captionBar = new QWidget(this);
    captionBar->setFixedHeight(kCaptionHeight);
    captionBar->setAutoFillBackground(true);
    captionBar->setBackgroundRole(QPalette::Dark);
    auto* captionRow = new QHBoxLayout(captionBar);
    captionRow->setContentsMargins(6, 0, 6, 0);
    captionRow->setSpacing(4);
    m_captionIcon = new QLabel(captionBar);
    m_caption = new QLabel(captionBar);
    m_caption->setObjectName("captionBar");
    m_caption->setForegroundRole(QPalette::BrightText);
    QFont captionFont = m_caption->font();
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    captionRow->addWidget(m_captionIcon);
    captionRow->addWidget(m_caption, 1);
    layout->addWidget(captionBar);
}

void CFolderViewHost::setFirstView(CView* view, CDocument* document) {
    view->setParent(this);
    view->attachDocument(document);
    // The stretch of 1 gives the view all the height that the fixed caption bar leaves. Unlike
    // replace(), this calls neither OnInitialUpdate() nor show().
    static_cast<QVBoxLayout*>(layout())->addWidget(view, 1);
    m_view = view;
}

bool CFolderViewHost::replace(FolderView kind, CDocument* document) {
    // Stays empty for FolderView::Unchanged, which ends the function with false before any view is
    // made.
    std::function<CView*()> make;
    switch (kind) {
        case FolderView::LocalStart:
            make = [] { return new CLocalStartPage; };
            break;
        case FolderView::FolderList:
            make = [] { return new CFaxFolderReportView; };
            break;
        case FolderView::FaxList:
            make = [] { return new CFaxFileReportView; };
            break;
        case FolderView::ServerStart:
            make = [] { return new CServerStartPage; };
            break;
        case FolderView::ServerStatus:
            make = [] { return new CFormServerStatus; };
            break;
        case FolderView::Log:
            make = [] { return new CFaxLogReportView; };
            break;
        case FolderView::Unchanged:
            break;
    }
    if (!make)
        return false;
    CView* view = make();
    if (!view)
        return false;
    const bool startPage = kind == FolderView::LocalStart || kind == FolderView::ServerStart ||
                           kind == FolderView::ServerStatus;
    const CView* current = m_view.data();
    // typeid on the dereferenced pointers compares the real classes, which is why the new view is
    // built before the test. It has no parent or document yet, so it can simply be deleted. The
    // list and log views fail the startPage test and are replaced even by one of their own kind.
    if (startPage && current && typeid(*view) == typeid(*current)) {
        // The same page stays: a start page is not made again for another folder of its kind,
        // a server page takes the new server from the selection update.
        delete view;
        return false;
    }
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (CView* old = m_view) {
        // The old view may be running the handler that brought us here: it goes afterwards.
        old->attachDocument(nullptr);
        column->removeWidget(old);
        old->hide();
        old->deleteLater();
        // Entries whose view has been deleted meanwhile are dropped here, so the list does not
        // grow with every folder change.
        std::erase_if(m_retired, [](const QPointer<CView>& v) { return v.isNull(); });
        m_retired.emplace_back(old);
    }
    view->setParent(this);
    view->attachDocument(document);
    column->addWidget(view, 1);
    m_view = view;
    // Called only after the document is attached and m_view is set, so code run from it already
    // finds the new view through view().
    view->OnInitialUpdate();
    view->show();
    return true;
}

void CFolderViewHost::setCaption(const QString& text, const QIcon& icon) {
    m_caption->setText(text);
    // A null icon clears the picture left from the folder before.
    m_captionIcon->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(16, 16));
}

void CFolderViewHost::setCaptionText(const QString& text) {
    m_caption->setText(text);
}

QString CFolderViewHost::captionText() const {
    return m_caption->text();
}

void CFolderViewHost::closeViews() {
    // A view waiting for its workers handles events, so the list is taken first, and a view
    // already handed to deleteLater loses that pending delete before it goes here.
    std::vector<QPointer<CView>> views;
    views.swap(m_retired);
    views.emplace_back(m_view);
    // With m_view null and m_retired empty, a nested call made during the deletions finds nothing
    // to delete a second time.
    m_view = nullptr;
    // Each pointer is tested just before its use, as deleting one view may handle events that
    // destroy another.
    for (QPointer<CView>& view : views)
        if (view) {
            QCoreApplication::removePostedEvents(view, QEvent::DeferredDelete);
            view->attachDocument(nullptr);
            delete view.data();
        }
}
