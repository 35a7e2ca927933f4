#pragma once
// The window the page preview draws into: a scroll area whose viewport shows the frame and
// whose two standard bars the preview drives. It owns its preview object, hands it resizes and
// the bars' actions as scroll codes while an image is loaded, and shows or hides the bars only
// when told. UI thread only.

#include <QAbstractScrollArea>

#include <memory>

#include "desk/framework/docview.h"
#include "desk/viewer/preview/previewgeometry.h"

class CFaxRasterG;
class QScrollBar;

class CPreviewArea : public QAbstractScrollArea, public CWnd {
    Q_OBJECT
public:
    explicit CPreviewArea(QWidget* parent = nullptr);
    ~CPreviewArea() override;

    CFaxRasterG* raster() const { return m_raster.get(); }
    QWidget* widget() override { return this; }

    // The viewport's size without bars and the bars' thickness, as the area lays them out.
    PreviewFrame frame() const;
    // Shows or hides the bar; a shown one gets range, page and position.
    void applyBar(CPreviewGeometry::Bar which, const PreviewBar& bar);
    QScrollBar* barOf(CPreviewGeometry::Bar which) const;

    // The scroll code of a bar action, or -1 for none.
    static int scrollCode(int sliderAction);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The preview redraws itself: the viewport is never scrolled as a bitmap.
    void scrollContentsBy(int, int) override {}

private:
    void barAction(CPreviewGeometry::Bar which, int action);
    void barReleased(CPreviewGeometry::Bar which);
    void forward(CPreviewGeometry::Bar which, unsigned code, int thumbPos);

    std::unique_ptr<CFaxRasterG> m_raster;
};
