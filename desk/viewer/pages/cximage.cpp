/*
 * Fax pages and Qt images are brought into one of three pixel layouts (Mono, Indexed8 or RGB32),
 * edited in place and converted back. Pixels and alpha lie in two images of equal size, so
 * geometry changes have to be applied to both. Pixel calls taking a y go through flipRow, while
 * the conversions, DecreaseBpp1 and Crop work on rows from the top. Colours drawn into an indexed
 * image are matched by nearestIndex, whose one-entry cache holds for the current palette: code
 * that changes the palette resets m_lastIndex.
 */
#include "desk/viewer/pages/cximage.h"

#include <QtEndian>

#include <leptonica/allheaders.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

QVector<QRgb> greyTable() {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    return table;
}

// The weights add up to 1000, so white stays 255 and the result fits 0 to 255. The division rounds
// down: pure green gives 255 * 587 / 1000 = 149, pure red 76.
int brightness(QRgb c) {
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

}  // namespace

// A size of zero or less, or a failed allocation, leaves the image null, which IsValid reports.
// Depths are grouped: 1 is Mono, other values up to 8 become Indexed8, larger ones RGB32.
CxImage::CxImage(int width, int height, int bpp, int format) : m_format(format) {
    if (width <= 0 || height <= 0)
        return;
    if (bpp == 1) {
        // A new palette is all black, as the raster images' own is: a caller sets the entries.
        m_image = QImage(width, height, QImage::Format_Mono);
        m_image.setColorTable({qRgb(0, 0, 0), qRgb(0, 0, 0)});
    } else if (bpp <= 8) {
        m_image = QImage(width, height, QImage::Format_Indexed8);
        m_image.setColorTable(greyTable());
    } else {
        m_image = QImage(width, height, QImage::Format_RGB32);
    }
    if (m_image.isNull())
        return;
    // RGB32 needs its top byte at 0xff, so black is filled in as a colour; for the indexed formats
    // 0 is a palette index.
    if (m_image.format() == QImage::Format_RGB32)
        m_image.fill(qRgb(0, 0, 0));
    else
        m_image.fill(0);
}

CxImage::CxImage(const QImage& image, int xDpi, int yDpi, int format)
    : m_xDpi(xDpi), m_yDpi(yDpi), m_format(format) {
    switch (image.format()) {
        case QImage::Format_Invalid:
            return;
        case QImage::Format_Mono:
        case QImage::Format_Indexed8:
        case QImage::Format_RGB32:
            m_image = image;
            break;
        // The word copies in toFaxImage expect the leftmost pixel in a byte's highest bit, so the
        // reversed bit order is converted here.
        case QImage::Format_MonoLSB:
            m_image = image.convertToFormat(QImage::Format_Mono);
            break;
        case QImage::Format_Grayscale8:
            m_image = image.convertToFormat(QImage::Format_Indexed8, greyTable());
            break;
        default:
            if (image.hasAlphaChannel()) {
                // Going through ARGB32 first undoes any premultiplied colours. The step to RGB32
                // then drops the alpha, which is why it is read from argb and kept in m_alpha.
                const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
                m_image = argb.convertToFormat(QImage::Format_RGB32);
                m_alpha = QImage(argb.width(), argb.height(), QImage::Format_Grayscale8);
                for (int y = 0; y < argb.height(); ++y) {
                    const auto* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                    uchar* dst = m_alpha.scanLine(y);
                    for (int x = 0; x < argb.width(); ++x)
                        dst[x] = static_cast<uchar>(qAlpha(src[x]));
                }
            } else {
                m_image = image.convertToFormat(QImage::Format_RGB32);
            }
            break;
    }
    // A kept palette may carry its own alpha. The first fully transparent entry becomes the
    // transparent index: with alpha 0 at entries 3 and 7, m_transIndex is 3.
    if (m_image.format() == QImage::Format_Indexed8 || m_image.format() == QImage::Format_Mono) {
        const QVector<QRgb> table = m_image.colorTable();
        for (int i = 0; i < table.size(); ++i) {
            if (qAlpha(table[i]) == 0) {
                m_transIndex = i;
                break;
            }
        }
    }
}

// Written by hand because the std::atomic members cannot be copied, which rules out a default
// copy.
CxImage::CxImage(const CxImage& other) {
    copyFrom(other);
}

CxImage& CxImage::operator=(const CxImage& other) {
    if (this != &other)
        copyFrom(other);
    return *this;
}

// QImage::copy duplicates the pixel memory, so later writes through one image cannot show up in
// the other.
void CxImage::copyFrom(const CxImage& other) {
    m_image = other.m_image.copy();
    m_alpha = other.m_alpha.copy();
    copySettings(other);
}

// Crop uses this too, so a target also loses its cached index, progress and escape request. The
// cache must go because the pixels that come with these settings may bring another palette.
void CxImage::copySettings(const CxImage& other) {
    m_alphaMax = other.m_alphaMax;
    m_xDpi = other.m_xDpi;
    m_yDpi = other.m_yDpi;
    m_format = other.m_format;
    m_transIndex = other.m_transIndex;
    m_transColor = other.m_transColor;
    m_tags = other.m_tags;
    m_lastIndex = -1;
    m_progress.store(0);
    m_escape.store(0);
}

// A page without a pix gives an invalid image, as does a failed depth conversion. The page's own
// pix is only read; `owned` is set just for a converted copy, which is freed once its pixels have
// been taken over.
CxImage CxImage::fromFaxImage(const CFaxImage& page, int format) {
    Pix* pix = page.pix();
    CxImage result;
    if (!pix)
        return result;
    Pix* owned = nullptr;
    int depth = pixGetDepth(pix);
    if (depth != 1 && depth != 8 && depth != 32) {
        // Depths such as 2, 4 or 16 have no branch below. With a colormap they become 8 bits and
        // keep it; without one they become 32-bit colour.
        owned = pixGetColormap(pix) ? pixConvertTo8(pix, 1) : pixConvertTo32(pix);
        if (!owned)
            return result;
        pix = owned;
        depth = pixGetDepth(pix);
    }
    const int w = pixGetWidth(pix);
    const int h = pixGetHeight(pix);
    const int wpl = pixGetWpl(pix);
    const l_uint32* data = pixGetData(pix);
    QImage image;
    QImage alpha;
    if (depth == 1) {
        image = QImage(w, h, QImage::Format_Mono);
        // One is black in the fax image, unless a palette says otherwise.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        if (PIXCMAP* cmap = pixGetColormap(pix); cmap && pixcmapGetCount(cmap) == 2) {
            QVector<QRgb> table;
            for (int i = 0; i < 2; ++i) {
                l_int32 r = 0, g = 0, b = 0, a = 255;
                pixcmapGetRGBA(cmap, i, &r, &g, &b, &a);
                table.push_back(qRgba(r, g, b, a));
            }
            image.setColorTable(table);
        }
        // Both sides pad rows to 32 bits, so whole words can be copied. Leptonica keeps the
        // leftmost pixel in a word's highest bit, whereas Qt orders the bits byte by byte; storing
        // the word big-endian makes 0x80000000 the bytes 80 00 00 00 on any machine.
        const int words = std::min<int>(wpl, static_cast<int>(image.bytesPerLine() / 4));
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = data + static_cast<size_t>(y) * wpl;
            auto* out = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int i = 0; i < words; ++i)
                out[i] = qToBigEndian<quint32>(line[i]);
        }
    } else if (depth == 8) {
        image = QImage(w, h, QImage::Format_Indexed8);
        if (PIXCMAP* cmap = pixGetColormap(pix)) {
            QVector<QRgb> table;
            for (int i = 0; i < pixcmapGetCount(cmap); ++i) {
                l_int32 r = 0, g = 0, b = 0, a = 255;
                pixcmapGetRGBA(cmap, i, &r, &g, &b, &a);
                table.push_back(qRgba(r, g, b, a));
            }
            image.setColorTable(table);
        } else {
            image.setColorTable(greyTable());
        }
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = data + static_cast<size_t>(y) * wpl;
            uchar* out = image.scanLine(y);
            for (int x = 0; x < w; ++x)
                out[x] = static_cast<uchar>(GET_DATA_BYTE(line, x));
        }
    } else {
        image = QImage(w, h, QImage::Format_RGB32);
        // The low byte of a 32-bit pix counts as alpha only with four samples per pixel; otherwise
        // no alpha image is made.
        const bool hasAlpha = pixGetSpp(pix) == 4;
        if (hasAlpha)
            alpha = QImage(w, h, QImage::Format_Grayscale8);
        for (int y = 0; y < h; ++y) {
            const l_uint32* line = data + static_cast<size_t>(y) * wpl;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            uchar* a = hasAlpha ? alpha.scanLine(y) : nullptr;
            for (int x = 0; x < w; ++x) {
                // Leptonica packs red, green, blue, alpha from the top byte down, Qt alpha first.
                // So 0x336699ff becomes 0xff336699, and its low byte goes to the alpha row.
                out[x] = 0xff000000u | (line[x] >> 8);
                if (a)
                    a[x] = static_cast<uchar>(line[x] & 0xff);
            }
        }
    }
    if (owned)
        pixDestroy(&owned);
    const int xDpi = page.getXDpi() > 0 ? page.getXDpi() : 96;
    const int yDpi = page.getYDpi() > 0 ? page.getYDpi() : 96;
    // The assignment replaces alpha and tags along with the rest, so both have to be set after it.
    result = CxImage(image, xDpi, yDpi, format);
    result.m_alpha = alpha;
    result.m_tags = page.tags();
    return result;
}

// An invalid image or a failed allocation gives an empty CFaxImage. An Indexed8 image without
// keepPalette takes the 32-bit branch, and the alpha channel is not consulted in any of them.
CFaxImage CxImage::toFaxImage(bool keepPalette) const {
    if (m_image.isNull())
        return CFaxImage();
    const int w = m_image.width();
    const int h = m_image.height();
    Pix* pix = nullptr;
    if (m_image.format() == QImage::Format_Mono) {
        pix = pixCreateNoInit(w, h, 1);  // every word is written below
        if (!pix)
            return CFaxImage();
        const int wpl = pixGetWpl(pix);
        l_uint32* data = pixGetData(pix);
        const int words = std::min<int>(wpl, static_cast<int>(m_image.bytesPerLine() / 4));
        // The fax image's one is black: index 1 unless entry 0 is the darker one.
        const QVector<QRgb> table = m_image.colorTable();
        // With black at entry 0 and white at entry 1, set bits mean white and must be flipped.
        // Equal entries, such as a new all-black palette, are not flipped. The palette colours
        // themselves are not passed on.
        const bool invert = table.size() >= 2 && brightness(table[0]) < brightness(table[1]);
        const int tail = w % 32;
        // Keeps the padding after the last pixel at zero, which inverting would otherwise set. For
        // w = 35 the tail is 3 and the mask 0xe0000000, so three bits of the last word survive.
        const l_uint32 lastMask = tail ? ~0u << (32 - tail) : ~0u;
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const quint32*>(m_image.constScanLine(y));
            l_uint32* line = data + static_cast<size_t>(y) * wpl;
            for (int i = 0; i < words; ++i) {
                l_uint32 word = qFromBigEndian<quint32>(in[i]);
                if (invert)
                    word = ~word;
                line[i] = i == words - 1 ? (word & lastMask) : word;
            }
        }
    } else if (keepPalette && m_image.format() == QImage::Format_Indexed8) {
        pix = pixCreate(w, h, 8);
        if (!pix)
            return CFaxImage();
        PIXCMAP* cmap = pixcmapCreate(8);
        for (QRgb c : m_image.colorTable())
            pixcmapAddColor(cmap, qRed(c), qGreen(c), qBlue(c));
        pixSetColormap(pix, cmap);
        const int wpl = pixGetWpl(pix);
        l_uint32* data = pixGetData(pix);
        for (int y = 0; y < h; ++y) {
            const uchar* in = m_image.constScanLine(y);
            l_uint32* line = data + static_cast<size_t>(y) * wpl;
            for (int x = 0; x < w; ++x)
                SET_DATA_BYTE(line, x, in[x]);
        }
    } else {
        const QImage rgb = m_image.convertToFormat(QImage::Format_RGB32);
        pix = pixCreate(w, h, 32);
        if (!pix)
            return CFaxImage();
        const int wpl = pixGetWpl(pix);
        l_uint32* data = pixGetData(pix);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            l_uint32* line = data + static_cast<size_t>(y) * wpl;
            // The shift pushes Qt's opaque byte out and makes room for alpha at the bottom:
            // 0xff336699 becomes 0x336699ff.
            for (int x = 0; x < w; ++x)
                line[x] = (in[x] << 8) | 0xff;
        }
    }
    CFaxImage result(pix);
    result.setDpi(m_xDpi, m_yDpi);
    result.tags() = m_tags;
    return result;
}

QImage CxImage::toQImage() const {
    if (m_alpha.isNull())
        return m_image;
    QImage argb = m_image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        const uchar* a = m_alpha.constScanLine(y);
        // Adding 1 and dividing by 256 leaves alpha unchanged at the full overall value of 255.
        // With 127, an alpha of 200 becomes 200 * 128 / 256 = 100; with 0 it is always 0.
        for (int x = 0; x < argb.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]),
                            a[x] * (m_alphaMax + 1) / 256);
    }
    return argb;
}

int CxImage::GetBpp() const {
    switch (m_image.format()) {
        case QImage::Format_Invalid:
            return 0;
        case QImage::Format_Mono:
            return 1;
        case QImage::Format_Indexed8:
            return 8;
        default:
            // RGB32 counts as 24 because its fourth byte carries no colour.
            return 24;
    }
}

// The range test comes after the flip: on 10 rows, y = 0 is row 9 and y = 12 is row -3, which
// valid() rejects. The alpha returned is the stored one, not scaled by m_alphaMax.
QRgb CxImage::GetPixelColor(int x, int y) const {
    const int row = flipRow(y);
    if (!m_image.valid(x, row))
        return 0;
    const QRgb c = m_image.pixel(x, row);
    const int a = m_alpha.isNull() ? 255 : m_alpha.constScanLine(row)[x];
    return qRgba(qRed(c), qGreen(c), qBlue(c), a);
}

// The 0 given for an RGB image or an outside point cannot be told from a real index 0.
int CxImage::GetPixelIndex(int x, int y) const {
    const int row = flipRow(y);
    if (!IsIndexed() || !m_image.valid(x, row))
        return 0;
    return m_image.pixelIndex(x, row);
}

// Takes the entry with the smallest squared RGB distance, the lower index on a tie. With black and
// white entries, grey 100 is 30000 from black and 72075 from white, so it gives black. Alpha is
// forced opaque first, so colours differing only in alpha share the cached answer.
int CxImage::nearestIndex(QRgb colour) const {
    colour |= 0xff000000u;
    if (m_lastIndex >= 0 && m_lastColour == colour)
        return m_lastIndex;
    const QVector<QRgb> table = m_image.colorTable();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < table.size(); ++i) {
        const long dr = qRed(table[i]) - qRed(colour);
        const long dg = qGreen(table[i]) - qGreen(colour);
        const long db = qBlue(table[i]) - qBlue(colour);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    m_lastColour = colour;
    m_lastIndex = best;
    return best;
}

void CxImage::SetPixelColor(int x, int y, QRgb colour, bool setAlpha) {
    const int row = flipRow(y);
    if (!m_image.valid(x, row))
        return;
    if (IsIndexed())
        m_image.setPixel(x, row, static_cast<uint>(nearestIndex(colour)));
    else
        m_image.setPixel(x, row, colour | 0xff000000u);
    if (setAlpha && !m_alpha.isNull())
        m_alpha.scanLine(row)[x] = static_cast<uchar>(qAlpha(colour));
}

void CxImage::DrawLine(int x1, int y1, int x2, int y2, QRgb colour) {
    // Bresenham, every step one pixel, both ends drawn.
    const int dx = std::abs(x2 - x1);
    // dy is kept negative so that one error term serves both axes and slopes. From (0,0) to (3,1),
    // dx = 3, dy = -1 and error starts at 2; the pixels drawn are (0,0), (1,0), (2,1) and (3,1).
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        SetPixelColor(x1, y1, colour);
        if (x1 == x2 && y1 == y2)
            break;
        // Taken before either axis moves, as both tests must see the same error; when both pass,
        // the step is diagonal.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y1 += sy;
        }
    }
}

void CxImage::SetPaletteColor(int index, QRgb colour) {
    if (!IsIndexed() || index < 0 || index >= m_image.colorCount())
        return;
    m_image.setColor(index, colour | 0xff000000u);
    // The cached match was found in the old palette and may no longer be the nearest.
    m_lastIndex = -1;
}

QRgb CxImage::GetPaletteColor(int index) const {
    if (!IsIndexed() || index < 0 || index >= m_image.colorCount())
        return 0;
    return m_image.color(index);
}

void CxImage::Clear(int index) {
    if (m_image.isNull())
        return;
    if (IsIndexed())
        m_image.fill(static_cast<uint>(index));
    else
        m_image.fill(qRgb(index, index, index));
}

bool CxImage::IsTransparent(int x, int y) const {
    const int row = flipRow(y);
    if (!m_image.valid(x, row))
        return false;
    // An m_transIndex of -1 switches off the index and the colour test alike, leaving alpha 0 as
    // the remaining way to be transparent.
    if (m_transIndex >= 0) {
        if (IsIndexed()) {
            if (m_image.pixelIndex(x, row) == m_transIndex)
                return true;
        } else if ((m_image.pixel(x, row) | 0xff000000u) == m_transColor) {
            return true;
        }
    }
    return !m_alpha.isNull() && m_alpha.constScanLine(row)[x] == 0;
}

// An existing channel is kept with its values, so a repeated call does no harm to them.
void CxImage::AlphaCreate() {
    if (m_image.isNull() || !m_alpha.isNull())
        return;
    m_alpha = QImage(m_image.size(), QImage::Format_Grayscale8);
    m_alpha.fill(255);
}

// Without a channel, or outside it, the answer is opaque, unlike GetPixelColor, which gives alpha
// 0 outside the image.
int CxImage::AlphaGet(int x, int y) const {
    const int row = flipRow(y);
    if (m_alpha.isNull() || !m_alpha.valid(x, row))
        return 255;
    return m_alpha.constScanLine(row)[x];
}

void CxImage::AlphaSet(int x, int y, int alpha) {
    const int row = flipRow(y);
    // The cast keeps the low eight bits, so 256 would be stored as 0; callers pass 0 to 255.
    if (!m_alpha.isNull() && m_alpha.valid(x, row))
        m_alpha.scanLine(row)[x] = static_cast<uchar>(alpha);
}

namespace {

// Adding 127 rounds to the nearest whole value: channel 10 at alpha 200 is 16025 / 255 = 62.8 and
// gives 63. Alpha 255 returns the channel unchanged, alpha 0 returns 255.
int onWhite(int channel, int alpha) {
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

QRgb blendOnWhite(QRgb c, int alpha) {
    return qRgb(onWhite(qRed(c), alpha), onWhite(qGreen(c), alpha), onWhite(qBlue(c), alpha));
}

}  // namespace

void CxImage::AlphaStrip() {
    if (m_image.isNull())
        return;
    // The palette is blended first, while the image is still indexed, since the conversion to
    // RGB32 below works from these colours. Without an alpha channel the image stays indexed.
    if (AlphaPaletteIsValid()) {
        QVector<QRgb> table = m_image.colorTable();
        for (QRgb& c : table)
            c = blendOnWhite(c, qAlpha(c));
        m_image.setColorTable(table);
        m_lastIndex = -1;
    }
    if (m_alpha.isNull())
        return;
    QImage rgb = m_image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < rgb.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(rgb.scanLine(row));
        const uchar* a = m_alpha.constScanLine(row);
        // The overall value scales each alpha before blending: 200 with m_alphaMax 127 counts as
        // 200 * 127 / 255 = 99.
        for (int x = 0; x < rgb.width(); ++x)
            line[x] = blendOnWhite(line[x], a[x] * m_alphaMax / 255);
    }
    m_image = rgb;
    m_alpha = QImage();
}

bool CxImage::AlphaPaletteIsValid() const {
    if (!IsIndexed())
        return false;
    for (QRgb c : m_image.colorTable()) {
        if (qAlpha(c) != 255)
            return true;
    }
    return false;
}

// Enabling does nothing, and alpha removed by an earlier call cannot be brought back this way.
void CxImage::AlphaPaletteEnable(bool enable) {
    if (enable || !IsIndexed())
        return;
    QVector<QRgb> table = m_image.colorTable();
    for (QRgb& c : table)
        c |= 0xff000000u;
    m_image.setColorTable(table);
    m_lastIndex = -1;
}

// The escape flag is looked at once, before anything changes, so pixels and alpha are turned
// together or not at all. The flag is not cleared here, so later transformations also refuse until
// it is reset.
bool CxImage::RotateLeft() {
    if (m_image.isNull() || GetEscape())
        return false;
    m_image = m_image.transformed(QTransform().rotate(-90));
    if (!m_alpha.isNull())
        m_alpha = m_alpha.transformed(QTransform().rotate(-90));
    // A quarter turn exchanges the axes, so a 204 by 98 dpi page becomes 98 by 204 and keeps its
    // printed proportions.
    std::swap(m_xDpi, m_yDpi);
    return true;
}

bool CxImage::RotateRight() {
    if (m_image.isNull() || GetEscape())
        return false;
    m_image = m_image.transformed(QTransform().rotate(90));
    if (!m_alpha.isNull())
        m_alpha = m_alpha.transformed(QTransform().rotate(90));
    std::swap(m_xDpi, m_yDpi);
    return true;
}

bool CxImage::Rotate180() {
    if (m_image.isNull() || GetEscape())
        return false;
    // Width and height keep their axes in a half turn, so the resolution is not swapped.
    m_image = m_image.mirrored(true, true);
    if (!m_alpha.isNull())
        m_alpha = m_alpha.mirrored(true, true);
    return true;
}

bool CxImage::Mirror() {
    if (m_image.isNull() || GetEscape())
        return false;
    m_image = m_image.mirrored(true, false);
    if (!m_alpha.isNull())
        m_alpha = m_alpha.mirrored(true, false);
    return true;
}

// Builds the result in a separate image and assigns it after the last row, so an escape midway
// leaves the pixels as they were. An image already at one bit keeps its palette.
bool CxImage::DecreaseBpp1() {
    if (m_image.isNull())
        return false;
    if (m_image.format() == QImage::Format_Mono)
        return true;
    QImage mono(m_image.size(), QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < m_image.height(); ++y) {
        if (GetEscape())
            return false;
        SetProgress(y * 100 / m_image.height());
        uchar* out = mono.scanLine(y);
        // A new QImage has undefined contents, and the loop below only sets bits for bright
        // pixels; dark ones rely on this zero.
        std::memset(out, 0, static_cast<size_t>(mono.bytesPerLine()));
        for (int x = 0; x < m_image.width(); ++x) {
            if (brightness(m_image.pixel(x, y)) >= 128)
                out[x >> 3] |= static_cast<uchar>(0x80 >> (x & 7));
        }
    }
    m_image = mono;
    // The old transparent index referred to the replaced palette.
    m_transIndex = -1;
    m_lastIndex = -1;
    return true;
}

bool CxImage::Crop(int left, int top, int right, int bottom, CxImage* target) const {
    if (!target || m_image.isNull())
        return false;
    // Clamps the box to the image: -5 to 20 on a width of 10 becomes 0 to 10. If nothing remains,
    // the target is left untouched.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, GetWidth());
    bottom = std::min(bottom, GetHeight());
    if (right <= left || bottom <= top)
        return false;
    const QRect box(left, top, right - left, bottom - top);
    // Both parts are cut out before the target changes, so the target may be this same image.
    QImage pixels = m_image.copy(box);
    QImage alpha = m_alpha.isNull() ? QImage() : m_alpha.copy(box);
    target->copySettings(*this);
    target->m_image = std::move(pixels);
    target->m_alpha = std::move(alpha);
    return true;
}
