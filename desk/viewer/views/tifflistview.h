#pragma once
// The thumbnail pane of a page window: one 130 x 170 thumbnail a page on grey, labelled with
// its page number, the current page selected. A click makes its page current; the context menu
// offers the page commands. It follows the page document's hints 1 to 5.

#include <QImage>

#include <vector>

#include "desk/framework/docview.h"

class CTIFFPageSet;
class QListWidget;

class CTIFFListView : public CView {
    Q_OBJECT
public:
    explicit CTIFFListView(QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The page document's page set; null without a page document.
    CTIFFPageSet* getPageSet() const;

    void OnInitialUpdate() override;
    void OnUpdate(CView* sender, int hint, const HintObject& object) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Through the page set: index -1 all, mode 0 redraw, 1 insert, 2 remove.
    void refresh(int index, int mode);
    void selectCurrent();
    bool isOwnPageSet(const HintObject& object) const;

    QListWidget* m_list = nullptr;
    std::vector<QImage> m_images;
    bool m_updating = false;  // selection changes are the list's own
};
