/*
 * Connects the two Qt scroll bars to the preview's own scroll rules. A bar action is translated to
 * a scroll code and forwarded to the raster, and the bar is then set to the position the geometry
 * settled on. In the other direction, frame() reports the room available and applyBar() carries a
 * layout's result back to the bars. Both bars start switched off, so Qt never decides by itself to
 * show one. Resizes and bar actions stop here while no image is loaded.
 */
#include "desk/viewer/preview/previewarea.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include "desk/viewer/preview/faxrasterg.h"

using Bar = CPreviewGeometry::Bar;

CPreviewArea::CPreviewArea(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Around and under the page the viewport is the page's white.
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    // The raster must exist before the signals below are connected, because their handlers
    // dereference it.
    m_raster = std::make_unique<CFaxRasterG>(this);
    for (Bar which : {CPreviewGeometry::Horizontal, CPreviewGeometry::Vertical}) {
        QScrollBar* bar = barOf(which);
        // The bar's own line step matches the geometry's, so both move by the same 30 pixels.
        bar->setSingleStep(CPreviewGeometry::kLineStep);
        connect(bar, &QScrollBar::actionTriggered, this,
                [this, which](int action) { barAction(which, action); });
        connect(bar, &QScrollBar::sliderReleased, this, [this, which] { barReleased(which); });
    }
}

// Defined here because the unique_ptr needs the complete CFaxRasterG to destroy it.
CPreviewArea::~CPreviewArea() = default;

QScrollBar* CPreviewArea::barOf(Bar which) const {
    return which == CPreviewGeometry::Horizontal ? horizontalScrollBar() : verticalScrollBar();
}

PreviewFrame CPreviewArea::frame() const {
    const QRect contents = contentsRect().marginsRemoved(viewportMargins());
    // Bars that overlap the viewport take none of its room.
    const auto thickness = [](const QScrollBar* bar, int extent) {
        return bar->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, bar)
                   ? 0
                   : extent;
    };
    return {contents.width(), contents.height(),
            thickness(verticalScrollBar(), verticalScrollBar()->sizeHint().width()),
            thickness(horizontalScrollBar(), horizontalScrollBar()->sizeHint().height())};
}

// A hidden bar keeps its old range and position. Setting range and value does not emit
// actionTriggered, so applying a layout is not mistaken for a user's scroll.
void CPreviewArea::applyBar(Bar which, const PreviewBar& state) {
    QScrollBar* bar = barOf(which);
    if (state.shown) {
        // Range goes first, because setValue clamps to it. An extent of 1000 with a page of 400
        // gives 0 to 601.
        bar->setRange(0, std::max(0, state.extent - state.page + 1));
        bar->setPageStep(state.page);
        bar->setValue(state.pos);
    }
    // The policy is set only when it differs, since a change makes the scroll area lay itself out
    // again and can bring on a resizeEvent.
    const Qt::ScrollBarPolicy policy = state.shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (which == CPreviewGeometry::Horizontal && horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
    if (which == CPreviewGeometry::Vertical && verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

int CPreviewArea::scrollCode(int sliderAction) {
    switch (sliderAction) {
        case QAbstractSlider::SliderSingleStepSub:
            return CPreviewGeometry::SB_LINEUP;
        case QAbstractSlider::SliderSingleStepAdd:
            return CPreviewGeometry::SB_LINEDOWN;
        case QAbstractSlider::SliderPageStepSub:
            return CPreviewGeometry::SB_PAGEUP;
        case QAbstractSlider::SliderPageStepAdd:
            return CPreviewGeometry::SB_PAGEDOWN;
        case QAbstractSlider::SliderMove:
            return CPreviewGeometry::SB_THUMBTRACK;
        case QAbstractSlider::SliderToMinimum:
            return CPreviewGeometry::SB_TOP;
        case QAbstractSlider::SliderToMaximum:
            return CPreviewGeometry::SB_BOTTOM;
        default:
            return -1;
    }
}

void CPreviewArea::forward(Bar which, unsigned code, int thumbPos) {
    if (!m_raster->isLoaded())
        return;
    if (which == CPreviewGeometry::Vertical)
        m_raster->onVScroll(code, thumbPos, barOf(which));
    else
        m_raster->onHScroll(code, thumbPos, barOf(which));
}

void CPreviewArea::barAction(Bar which, int action) {
    const int code = scrollCode(action);
    if (code < 0)
        return;
    // When actionTriggered arrives, sliderPosition already holds the new place but value does not,
    // so the position can still be corrected here.
    QScrollBar* bar = barOf(which);
    forward(which, static_cast<unsigned>(code), bar->sliderPosition());
    // The bar has already moved for the action; it shows where the preview's rules put it
    // (codes the preview ignores leave it where it was).
    bar->setSliderPosition(m_raster->geometry().bar(which).pos);
}

// The drag has already moved the view through SB_THUMBTRACK; in the geometry, SB_THUMBPOSITION
// only asks for a redraw and SB_ENDSCROLL changes nothing.
void CPreviewArea::barReleased(Bar which) {
    const int pos = barOf(which)->sliderPosition();
    forward(which, CPreviewGeometry::SB_THUMBPOSITION, pos);
    forward(which, CPreviewGeometry::SB_ENDSCROLL, pos);
}

void CPreviewArea::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    m_raster->paint(painter);
}

void CPreviewArea::resizeEvent(QResizeEvent* event) {
    if (m_raster->isLoaded())
        m_raster->onSize(0, event->size().width(), event->size().height());
}
