#pragma once
// The right-hand side of the main frame: the caption bar of the current folder over the view
// that shows the folder. A view replaced goes once the handler that replaced it has returned.

#include <QPointer>
#include <QWidget>

#include <vector>

#include "desk/trees/foldertreerules.h"

class CDocument;
class CView;
class QIcon;
class QLabel;

class CFolderViewHost : public QWidget {
    Q_OBJECT
public:
    explicit CFolderViewHost(QWidget* parent);

    // The first view, attached to document.
    void setFirstView(CView* view, CDocument* document);
    // The view of that kind for document takes the place of the current one; a start page of
    // the current page's kind stays. False when the view stays as it is.
    bool replace(FolderView kind, CDocument* document);
    CView* view() const { return m_view; }
    void setCaption(const QString& text, const QIcon& icon);
    void setCaptionText(const QString& text);
    QString captionText() const;
    // The frame closes: the current and the replaced views go now, detached from the document.
    void closeViews();

private:
    QLabel* m_captionIcon;
    QLabel* m_caption;
    QPointer<CView> m_view;
    // Views replaced but not deleted yet (they may be running the handler that replaced them).
    std::vector<QPointer<CView>> m_retired;
};
