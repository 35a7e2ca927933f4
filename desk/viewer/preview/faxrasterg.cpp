/*
 * Shows one frame of an image file at a time in a scrolling preview area. loadImage decodes the
 * first frame into m_image and gives its size and resolution to m_geometry, which works out zoom,
 * rotation, placement and scroll bars. Commands and resizes change the geometry through layout,
 * which copies the result to the bars and asks for a repaint; paint later draws m_image where the
 * geometry says. Other frames are decoded again from m_imagePath when asked for, so the file must
 * stay readable while it is browsed.
 */
#include "desk/viewer/preview/faxrasterg.h"

#include <QImageReader>
#include <QPainter>
#include <QScrollBar>

#include <tiffio.h>

#include <climits>

#include "common/faxerrorhelper.h"
#include "desk/framework/messageboxx.h"
#include "desk/viewer/preview/previewarea.h"
#include "framework.h"
#include "platform/faxraster/faxtiff.h"

namespace {

constexpr char kLoadFailed[] = "Image load failed !";

// What readFrame hands back: error is set when it returns false, and a resolution of 0 means the
// file gave none.
struct FrameRead {
    QImage image;
    unsigned count = 1;
    int dpiX = 0;
    int dpiY = 0;
    std::string error;
};

int truncatedDpi(double dpi) {
    // Written as a negated test so that NaN, which fails every comparison, also ends up as 0. The
    // upper bound matters too, since converting a double beyond the int range is undefined.
    if (!(dpi > 0))
        return 0;
    return dpi >= INT_MAX ? INT_MAX : static_cast<int>(dpi);
}

// The frame's resolutions as the TIFF stores them (QImage keeps whole dots per metre, which do
// not give 98 dpi back); both stay 0 when the file has none.
void readTiffResolution(const std::string& path, unsigned frame, int* dpiX, int* dpiY) {
    std::string errors;
    TIFF* tif = CFaxTiff::open(path, "r", errors);
    if (!tif)
        return;
    float x = 0, y = 0;
    if (TIFFSetDirectory(tif, static_cast<tdir_t>(frame)) &&
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) == 1 &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) == 1) {
        // A file without the unit tag is taken as dots per inch. With centimetres, 80 dots become
        // 80 x 2.54 = 203.2, stored as 203.
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        *dpiX = truncatedDpi(x * perInch);
        *dpiY = truncatedDpi(y * perInch);
    }
    TIFFClose(tif);
}

bool readFrame(const std::string& path, unsigned index, FrameRead& out) {
    QImageReader reader(QString::fromStdString(path));
    const int count = reader.imageCount();
    // imageCount gives 0 when the format cannot tell its count; such a file is treated as a single
    // frame.
    out.count = count > 0 ? static_cast<unsigned>(count) : 1;
    QImage image;
    // The first frame is read without a jump, so formats that cannot jump still open directly.
    if (index == 0 || reader.jumpToImage(static_cast<int>(index))) {
        image = reader.read();
        if (image.isNull()) {
            out.error = reader.errorString().toStdString();
            return false;
        }
    } else {
        // Formats that cannot jump (animated GIF) are read in turn; a read that does not move
        // on to the next frame would show the wrong one.
        for (unsigned frame = 0; frame <= index; ++frame) {
            image = reader.read();
            if (image.isNull() || reader.currentImageNumber() != static_cast<int>(frame)) {
                out.error = "no frame " + std::to_string(index);
                return false;
            }
        }
    }
    if (reader.format() == "tiff") {
        readTiffResolution(path, index, &out.dpiX, &out.dpiY);
    } else {
        // Rounded, because whole dots per metre are already inexact: 3858 x 0.0254 is 97.99, which
        // must give 98.
        out.dpiX = qRound(image.dotsPerMeterX() * 0.0254);
        out.dpiY = qRound(image.dotsPerMeterY() * 0.0254);
    }
    // Drawn scaled at every paint, from a format the painter reads without converting the
    // whole frame each time; a fax page takes one byte a pixel. Transparent parts keep their
    // alpha, so the white beneath shows through them.
    QImage::Format format = QImage::Format_RGB32;
    // Alpha is tested first, since an 8-bit grey image has no room for it. A 1728 x 1146 page then
    // takes about 2 MB in grey, against about 8 MB in RGB32.
    if (image.hasAlphaChannel())
        format = QImage::Format_ARGB32_Premultiplied;
    else if (image.isGrayscale())
        format = QImage::Format_Grayscale8;
    out.image = image.convertToFormat(format);
    return true;
}

}  // namespace

CFaxRasterG::CFaxRasterG(CPreviewArea* targetWindow)
    : m_targetWindow(targetWindow), m_prompt([this](const std::string& text) {
          CMessageBoxX(text, nullptr, MB_OK, m_targetWindow, 0).DoModal();
      }) {}

CFaxRasterG::~CFaxRasterG() = default;

// Clears the state before prompting, because a modal box lets paint and resize events through, and
// these must find no image. The detailed reason goes to the error helper only; the user sees the
// general text.
void CFaxRasterG::fail(const std::string& path, const std::string& reason) {
    m_loaded = false;
    m_image = QImage();
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, kLoadFailed, path + ": " + reason);
    if (m_prompt)
        m_prompt(kLoadFailed);
}

bool CFaxRasterG::loadImage(const std::string& path) {
    m_image = QImage();
    FrameRead read;
    if (!readFrame(path, 0, read)) {
        fail(path, read.error);
        return false;
    }
    m_frameCount = read.count;
    m_currentFrame = 0;
    m_imagePath = path;
    m_image = std::move(read.image);
    m_geometry.setImage(m_image.width(), m_image.height(), read.dpiX, read.dpiY);
    m_loaded = true;
    m_geometry.resetView();
    return true;
}

// Drops only the pixels. Path and frame count stay, so showFrame can read a frame of the same file
// again.
void CFaxRasterG::releaseImage() {
    m_image = QImage();
}

bool CFaxRasterG::isLoaded() const {
    return m_targetWindow && !m_image.isNull() && m_loaded;
}

void CFaxRasterG::refresh() {
    if (!isLoaded() || m_busy)
        return;
    m_busy = true;
    draw(true);
    m_busy = false;
}

bool CFaxRasterG::draw(bool /*eraseBackground*/) {
    // The viewport fills itself with the page's white before every paint, so a redraw always
    // erases: nothing of an earlier placement stays behind.
    if (m_targetWindow)
        m_targetWindow->viewport()->update();
    return true;
}

// Returns false and leaves both outputs untouched when there is no image.
bool CFaxRasterG::getImageSize(int* width, int* height) const {
    if (m_image.isNull())
        return false;
    *width = m_geometry.sourceSize().width;
    *height = m_geometry.sourceSize().height;
    return true;
}

void CFaxRasterG::applyBars() {
    m_targetWindow->applyBar(CPreviewGeometry::Vertical,
                             m_geometry.bar(CPreviewGeometry::Vertical));
    m_targetWindow->applyBar(CPreviewGeometry::Horizontal,
                             m_geometry.bar(CPreviewGeometry::Horizontal));
}

// Runs one geometry step against the current frame of the target window, which must exist. The
// step comes before applyBars because the bar values are taken from its result.
void CFaxRasterG::layout(void (CPreviewGeometry::*step)(const PreviewFrame&)) {
    m_busy = true;
    (m_geometry.*step)(m_targetWindow->frame());
    // Showing or hiding a bar resizes the viewport; that resize finds the layout busy.
    applyBars();
    m_busy = false;
    draw(true);
}

bool CFaxRasterG::fitPage() {
    layout(&CPreviewGeometry::fitPage);
    return true;
}

bool CFaxRasterG::fitWidth() {
    layout(&CPreviewGeometry::fitWidth);
    return true;
}

bool CFaxRasterG::fitHeight() {
    layout(&CPreviewGeometry::fitHeight);
    return true;
}

bool CFaxRasterG::actualSize() {
    layout(&CPreviewGeometry::actualSize);
    return true;
}

bool CFaxRasterG::zoomIn() {
    layout(&CPreviewGeometry::zoomIn);
    return true;
}

bool CFaxRasterG::zoomOut() {
    layout(&CPreviewGeometry::zoomOut);
    return true;
}

void CFaxRasterG::rotateLeft() {
    layout(&CPreviewGeometry::rotateLeft);
}

void CFaxRasterG::rotateRight() {
    layout(&CPreviewGeometry::rotateRight);
}

void CFaxRasterG::onSize(unsigned /*type*/, int /*width*/, int /*height*/) {
    if (!isLoaded() || m_busy)
        return;
    layout(&CPreviewGeometry::relayout);
}

// The geometry decides the new position; when it reports no change, neither the bar nor the
// viewport is touched. Otherwise its position is written back, so the bar shows what is drawn.
void CFaxRasterG::scroll(CPreviewGeometry::Bar bar, unsigned code, int thumbPos) {
    if (!m_geometry.scroll(bar, code, thumbPos, m_targetWindow->frame()))
        return;
    m_targetWindow->barOf(bar)->setValue(m_geometry.bar(bar).pos);
    draw(false);
}

void CFaxRasterG::onVScroll(unsigned code, int thumbPos, QScrollBar* /*bar*/) {
    scroll(CPreviewGeometry::Vertical, code, thumbPos);
}

void CFaxRasterG::onHScroll(unsigned code, int thumbPos, QScrollBar* /*bar*/) {
    scroll(CPreviewGeometry::Horizontal, code, thumbPos);
}

// Ignores an index past the end and any single-frame file. The old frame is released before the
// next is decoded, so two full images are not held together.
void CFaxRasterG::showFrame(unsigned index) {
    if (m_frameCount <= 1 || index >= m_frameCount)
        return;
    m_currentFrame = index;
    m_image = QImage();
    FrameRead read;
    if (!readFrame(m_imagePath, index, read)) {
        fail(m_imagePath, read.error);
        return;
    }
    m_image = std::move(read.image);
    m_geometry.setImage(m_image.width(), m_image.height(), read.dpiX, read.dpiY);
    draw(true);
}

void CFaxRasterG::firstPage() {
    if (m_frameCount > 1)
        showFrame(0);
}

void CFaxRasterG::lastPage() {
    if (m_frameCount > 1)
        showFrame(m_frameCount - 1);
}

// Stops at the last frame instead of wrapping: with 3 frames, index 2 stays where it is.
void CFaxRasterG::nextPage() {
    if (m_frameCount > 1 && m_currentFrame < m_frameCount - 1)
        showFrame(m_currentFrame + 1);
}

void CFaxRasterG::prevPage() {
    if (m_frameCount > 1 && m_currentFrame > 0)
        showFrame(m_currentFrame - 1);
}

void CFaxRasterG::paint(QPainter& painter) {
    if (m_image.isNull())
        return;
    const CPreviewGeometry& g = m_geometry;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter turns about the viewport's origin, so the rectangle below is in turned
    // coordinates. At 90 degrees a point (x, y) lands at (-y, x): a 200 x 100 rectangle at (0,
    // -100) covers 100 x 200 pixels from the top-left corner.
    if (g.rotation() != 0.0f)
        painter.rotate(g.rotation());
    painter.drawImage(
        QRect(g.drawX() + g.scrollX(), g.drawY() + g.scrollY(), g.drawWidth(), g.drawHeight()),
        m_image);
}
