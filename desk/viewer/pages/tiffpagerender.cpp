// Putting pages on devices: the page view, the printer and the thumbnail list.
#include <QListWidget>
#include <QPaintDevice>
#include <QPainter>

#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/faxview.h"
#include "desk/viewer/pages/imagememdc.h"
#include "desk/viewer/pages/pagerender.h"
#include "desk/viewer/pages/tiffpageset.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

bool isPrinter(const QPainter* dc) {
    return dc->device()->devType() == QInternal::Printer;
}

// A copy of the image whose transparency prints white: the transparent palette entry and the
// transparent colour become white, and what the alpha channel hid is blended onto white.
void flattenTransparency(CxImage& copy) {
    // A negative index means that no palette entry is transparent, so there is nothing to repaint.
    if (copy.GetTransIndex() >= 0)
        copy.SetPaletteColor(copy.GetTransIndex(), qRgb(255, 255, 255));
    copy.SetTransColor(qRgb(255, 255, 255));
    copy.AlphaStrip();
}

}  // namespace

// Draws the current page on a copy, so that its annotations show without entering the stored
// pixels. A printer gets the picture directly with all annotations; a screen gets it through a
// memory buffer, over the hatched background and under the tracker. The screen path needs a view,
// the printer path does not use one.
void CTIFFPageSet::drawPage(IFaxView* view, QPainter* dc) {
    CxImage* image = getCurrentImage();
    if (!image || !dc)
        return;
    const bool printing = isPrinter(dc);
    CxImage copy(*image);
    if (printing)
        drawPostils(&copy, m_nCurrent, true);
    else
        drawVisiblePostils(view, &copy);
    const CSize size =
        pagerender::deviceSize(copy.GetWidth(), copy.GetHeight(), copy.GetXDPI(), copy.GetYDPI(),
                               dc->device()->logicalDpiX(), dc->device()->logicalDpiY());
    // The page data cannot be null here, because getCurrentImage took its image from the same
    // lookup.
    const float zoom = getCurrentPageData()->zoom;
    const QRect target(0, 0, static_cast<int>(size.cx * zoom), static_cast<int>(size.cy * zoom));
    if (printing) {
        dc->save();
        dc->setRenderHint(QPainter::SmoothPixmapTransform);
        dc->drawImage(target, copy.toQImage());
        dc->restore();
        return;
    }
    CimageMemDC memory(dc);
    QPainter* p = memory.painter();
    if (!p)
        return;
    CRect client;
    view->getClientRect(client);
    CSize total;
    view->getTotalSize(total);
    // The background has to cover both the window and the whole scrolled page: a window 800 wide
    // over a page 1200 wide is filled to 1200, and a small page still leaves no unpainted margin.
    client.right = std::max(client.right, total.cx);
    client.bottom = std::max(client.bottom, total.cy);
    const QTransform toDevice = dc->deviceTransform();
    const QPoint origin = toDevice.map(QPoint(0, 0));
    const CPoint hatch = pagerender::hatchOrigin({origin.x(), origin.y()});
    p->save();
    // QPainter takes the brush origin in logical coordinates: the hatch's device origin mapped
    // back, so that the pattern moves with the page.
    p->setBrushOrigin(toDevice.inverted().map(QPoint(hatch.x, hatch.y)));
    p->fillRect(QRect(client.left, client.top, client.Width(), client.Height()), m_brushBack);
    p->restore();
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(target, copy.toQImage());
    p->restore();
    drawTracker(view, p);
}

void CTIFFPageSet::drawVisiblePostils(IFaxView* view, CxImage* copy) const {
    const PAGE_DATA* page = getCurrentPageData();
    if (!page)
        return;
    // The part of the page the view shows, in page pixels; every annotation when it shows none.
    CRect visible;
    if (view)
        view->getClientRect(visible);
    const bool cull = visible.Width() > 0 && visible.Height() > 0;
    if (cull) {
        CPoint topLeft = visible.TopLeft(), bottomRight = visible.BottomRight();
        view->clientToImage(page->image.get(), topLeft);
        view->clientToImage(page->image.get(), bottomRight);
        constexpr int kInk = 16;  // strokes and frames may reach a little past their bounds
        // Widened in image pixels, after the conversion, so the margin is the same at any zoom.
        visible = {topLeft.x - kInk, topLeft.y - kInk, bottomRight.x + kInk, bottomRight.y + kInk};
        visible.NormalizeRect();
    }
    // List order is paint order: a later annotation covers an earlier one, which is why hitAt
    // searches from the end.
    for (const auto& postil : page->postils) {
        if (postil->isEditing())
            continue;
        if (cull) {
            CRect r;
            postil->getRect(&r);
            r.NormalizeRect();
            // The comparisons are strict, so an annotation that just touches the widened area is
            // still drawn.
            if (r.right < visible.left || r.left > visible.right || r.bottom < visible.top ||
                r.top > visible.bottom)
                continue;
        }
        postil->drawTo(copy);
    }
}

// Paints the selection frame and its handles. An empty rectangle means no frame, and so does one
// with no width or no height, such as that of a level line.
void CTIFFPageSet::drawTracker(IFaxView* view, QPainter* dc) {
    CRect r = m_tracker.m_rect;
    if (!dc || r.Width() <= 0 || r.Height() <= 0)
        return;
    // The tracker lives in client coordinates; the painter draws the scrolled page.
    if (view) {
        CPoint topLeft = r.TopLeft(), bottomRight = r.BottomRight();
        view->clientToLogical(topLeft);
        view->clientToLogical(bottomRight);
        r = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    dc->save();
    const QRect box(r.left, r.top, r.Width(), r.Height());
    const bool dotted = m_tracker.m_nStyle & CPostilTracker::dottedLine;
    dc->setPen(QPen(Qt::black, 1, dotted ? Qt::DotLine : Qt::SolidLine));
    dc->setBrush(Qt::NoBrush);
    dc->drawRect(box);
    // Handles: corners clockwise from top-left, then the sides' middles.
    const int size = m_tracker.handleSize();
    const bool outside = m_tracker.m_nStyle & CPostilTracker::resizeOutside;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const QPoint points[8] = {{r.left, r.top},    {r.right, r.top}, {r.right, r.bottom},
                              {r.left, r.bottom}, {cx, r.top},      {r.right, cy},
                              {cx, r.bottom},     {r.left, cy}};
    for (int i = 0; i < 8; ++i) {
        // Bit i of the mask belongs to points[i], so the order of the points must keep matching
        // the mask: bit 0 is the top-left corner and bit 4 the middle of the top side.
        if (!(m_tracker.GetHandleMask() & (1u << i)))
            continue;
        QRect handle(0, 0, size, size);
        handle.moveCenter(points[i]);
        // Pushes a handle half its size outwards, on the axes where it lies on an edge. With size
        // 6 the top-left handle moves by -3 and -3, while the top middle one moves by 0 and -3.
        if (outside)
            handle.translate(points[i].x() == r.left    ? -size / 2
                             : points[i].x() == r.right ? size / 2
                                                        : 0,
                             points[i].y() == r.top      ? -size / 2
                             : points[i].y() == r.bottom ? size / 2
                                                         : 0);
        dc->fillRect(handle, Qt::black);
    }
    dc->restore();
}

// Prints one page scaled to the device. printPage counts from 1; with a single page the number is
// ignored and the current page is printed.
void CTIFFPageSet::printPage(QPainter* dc, int printPage) {
    if (!dc)
        return;
    const int index = getPageCount() <= 1 ? m_nCurrent : printPage - 1;
    const CxImage* image = getPageCount() <= 1                    ? getCurrentImage()
                           : index >= 0 && index < getPageCount() ? getPageImage(index)
                                                                  : nullptr;
    if (!image)
        return;
    QPaintDevice* device = dc->device();
    CxImage copy(*image);
    // Annotations go on before the flattening and the turn, so that they are whitened and rotated
    // together with the picture.
    drawPostils(&copy, index, true);
    flattenTransparency(copy);
    if (pagerender::turnsForPrint(copy.GetWidth(), copy.GetHeight(), copy.GetXDPI(),
                                  copy.GetYDPI()))
        copy.RotateLeft();
    // Measured after the possible turn, because that exchanges width and height and the two
    // resolutions may differ.
    const CSize size =
        pagerender::deviceSize(copy.GetWidth(), copy.GetHeight(), copy.GetXDPI(), copy.GetYDPI(),
                               device->logicalDpiX(), device->logicalDpiY());
    // One factor serves both sides, so the proportions of the page are kept.
    const double s = pagerender::printScale(device->width(), device->height(), size);
    dc->drawImage(QRect(0, 0, static_cast<int>(size.cx * s), static_cast<int>(size.cy * s)),
                  copy.toQImage());
}

// Renders the cell of one page, or of all pages when index is -1. The vector grows to the page
// count but is not shortened here; refreshThumbnails does that.
void renderThumbnails(int dpiX, int dpiY, std::vector<QImage>& images, const CTIFFPageSet& pages,
                      int index) {
    if (!pages.getCurrentImage() || pages.getPageCount() == 0)
        return;
    if (images.size() < static_cast<std::size_t>(pages.getPageCount()))
        images.resize(static_cast<std::size_t>(pages.getPageCount()));
    for (int i = 0; i < pages.getPageCount(); ++i) {
        if (index != -1 && index != i)
            continue;
        const CxImage* image = pages.getPageImage(i);
        // A page without a usable image or resolution keeps the cell it had, and the divisions
        // below cannot meet a zero.
        if (image && image->IsValid() && image->GetXDPI() > 0 && image->GetYDPI() > 0) {
            // Fax pixels are often not square, so each side is scaled by its own resolution. A
            // page of 1728 by 1146 pixels at 204 by 98 dpi becomes about 813 by 1123 on a 96 dpi
            // screen.
            const double dh = double(image->GetHeight()) * dpiY / image->GetYDPI();
            const double dw = double(image->GetWidth()) * dpiX / image->GetXDPI();
            const CRect box = pagerender::thumbnailBox(dw, dh);
            QImage cell(pagerender::kThumbWidth, pagerender::kThumbHeight, QImage::Format_RGB32);
            cell.fill(QColor(150, 150, 150));
            QPainter p(&cell);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(box.left, box.top, box.Width(), box.Height()), image->toQImage());
            p.setPen(Qt::black);
            // Qt draws the far edges of a rectangle at x + width and y + height, so this outline
            // runs exactly one pixel outside the picture.
            p.drawRect(QRect(box.left - 1, box.top - 1, box.Width() + 1, box.Height() + 1));
            p.end();
            images[static_cast<std::size_t>(i)] = cell;
        }
        if (i == index)
            break;
    }
}

// Brings the cached images in line with the pages and rebuilds the list from them. Index -1
// renders everything, mode 1 means a page was inserted at index, mode 2 that the page at index was
// removed, and any other mode renders just that page again.
void CTIFFPageSet::refreshThumbnails(QListWidget* list, std::vector<QImage>& images, int index,
                                     int mode) {
    if (!list)
        return;
    QWidget* parent = list->parentWidget() ? list->parentWidget() : list;
    list->setUpdatesEnabled(false);
    const std::size_t count = static_cast<std::size_t>(getPageCount());
    if (index == -1) {
        images.resize(count);
    } else if (mode == 1) {
        images.resize(count);
        // Moves the cells behind the new page up by one, from the end so that none is overwritten
        // before it is copied. Cells A, B, C with an insertion at 1 become A, B, B, C, and the
        // first B is then rendered anew.
        for (std::size_t j = images.size() - 1; j > static_cast<std::size_t>(index) && j > 0; --j)
            images[j] = images[j - 1];
    } else if (mode == 2 && index >= 0 && static_cast<std::size_t>(index) < images.size()) {
        images.erase(images.begin() + index);
    }
    // A removal needs no rendering, since the remaining cells are still right after the erase.
    if (mode != 2)
        renderThumbnails(parent->logicalDpiX(), parent->logicalDpiY(), images, *this, index);
    // All items are made again because the page numbers in their labels shift with an insertion or
    // a removal.
    list->clear();
    const std::string label = resString(fax::strid::PAGE_THUMBNAIL_LABEL).toStdString();
    for (int i = 0; i < getPageCount(); ++i) {
        auto* item = new QListWidgetItem(
            QString::fromStdString(fax::text::formatText(label, {i + 1})), list);
        if (static_cast<std::size_t>(i) < images.size())
            item->setIcon(QIcon(QPixmap::fromImage(images[static_cast<std::size_t>(i)])));
        item->setData(Qt::UserRole, i);
    }
    // Qt returns null for a row outside the list, which covers a current index of -1.
    if (QListWidgetItem* current = list->item(m_nCurrent))
        current->setSelected(true);
    list->setUpdatesEnabled(true);
}
