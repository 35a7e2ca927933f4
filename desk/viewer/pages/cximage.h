#pragma once
// A page image of the viewer: pixels in a QImage (one bit, eight-bit palette or 32-bit RGB), an
// optional alpha channel beside them with an overall alpha value, a transparent palette index
// or colour, the resolution as two whole dpi values, the format code it was loaded as, and a
// progress counter and escape flag that another thread may read and set while a long operation
// runs. Like the fax raster images it stands for, its pixel operations count rows from the
// bottom: flipRow() turns a row counted from the top into one counted from the bottom and back.

#include <QImage>

#include <atomic>

#include "platform/faxraster/faximage.h"

// Format codes, chosen by a file's extension (CTIFFPageSet::formatFromExtension).
enum : int {
    CXIMAGE_FORMAT_UNKNOWN = 0,
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_GIF = 2,
    CXIMAGE_FORMAT_JPG = 3,
    CXIMAGE_FORMAT_PNG = 4,
    CXIMAGE_FORMAT_ICO = 5,
    CXIMAGE_FORMAT_TIF = 6,
    CXIMAGE_FORMAT_TGA = 7,
    CXIMAGE_FORMAT_PCX = 8,
    CXIMAGE_FORMAT_WBMP = 9,
    CXIMAGE_FORMAT_WMF = 10,
    CXIMAGE_FORMAT_JP2 = 11,
    CXIMAGE_FORMAT_JPC = 12,
    CXIMAGE_FORMAT_PGX = 13,
    CXIMAGE_FORMAT_PNM = 14,
    CXIMAGE_FORMAT_RAS = 15,
    CXIMAGE_FORMAT_MNG = 17,
};

class CxImage {
public:
    CxImage() = default;
    // A new image of width x height at 1, 8 (palette) or 24/32 bits (RGB), pixels 0, 96 dpi;
    // a one-bit palette starts black, an eight-bit one grey.
    CxImage(int width, int height, int bpp, int format);
    // Takes the pixels as they are: Mono, Indexed8 and RGB32 are kept, anything else becomes
    // RGB32 and an alpha channel of its own when it has one.
    CxImage(const QImage& image, int xDpi, int yDpi, int format);
    // A full copy: pixels, palette, transparency, alpha and resolution (the progress counter and
    // escape flag start afresh).
    CxImage(const CxImage& other);
    CxImage& operator=(const CxImage& other);

    // Pages from and to the fax raster images; one-bit pages stay one bit (black is 1 there),
    // the TIFF attributes ride along so that a save keeps a page's compression.
    static CxImage fromFaxImage(const CFaxImage& page, int format = CXIMAGE_FORMAT_TIF);
    // One bit or 32-bit RGB (alpha dropped); with keepPalette an eight-bit palette stays one.
    CFaxImage toFaxImage(bool keepPalette = false) const;
    // The pixels with the alpha channel merged in (ARGB32 when there is one).
    QImage toQImage() const;

    bool IsValid() const { return !m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBpp() const;
    bool IsIndexed() const {
        return m_image.format() == QImage::Format_Mono ||
               m_image.format() == QImage::Format_Indexed8;
    }
    int GetType() const { return m_format; }
    void SetType(int format) { m_format = format; }
    int GetXDPI() const { return m_xDpi; }
    int GetYDPI() const { return m_yDpi; }
    void SetXDPI(int dpi) { m_xDpi = dpi; }
    void SetYDPI(int dpi) { m_yDpi = dpi; }

    // Row y counted from the top as a row counted from the bottom, and the other way round.
    int flipRow(int y) const { return GetHeight() - 1 - y; }

    // Pixel access with rows counted from the bottom; points outside the image are ignored
    // (reads give transparent black). The colour's alpha is the alpha channel's value (255
    // without one); SetPixelColor writes it there only with setAlpha.
    QRgb GetPixelColor(int x, int y) const;
    void SetPixelColor(int x, int y, QRgb colour, bool setAlpha = false);
    int GetPixelIndex(int x, int y) const;
    // A one-pixel line, both end points included, rows counted from the bottom.
    void DrawLine(int x1, int y1, int x2, int y2, QRgb colour);

    // Palette of an indexed image; entries beyond the palette are ignored.
    void SetPaletteColor(int index, QRgb colour);
    QRgb GetPaletteColor(int index) const;
    // Every pixel set to `index` (indexed images) or to that grey level (RGB).
    void Clear(int index = 0);

    // Transparency: a palette index of an indexed image, or a colour of an RGB image.
    void SetTransIndex(int index) { m_transIndex = index; }
    int GetTransIndex() const { return m_transIndex; }
    void SetTransColor(QRgb colour) { m_transColor = colour | 0xff000000u; }
    QRgb GetTransColor() const { return m_transColor; }
    // The transparent index or colour, or alpha 0, at a pixel (rows from the bottom).
    bool IsTransparent(int x, int y) const;

    // The alpha channel: none until AlphaCreate (all opaque); its overall value scales it.
    bool AlphaIsValid() const { return !m_alpha.isNull(); }
    void AlphaCreate();
    void AlphaDelete() { m_alpha = QImage(); }
    // Blends the alpha channel (scaled by its overall value) and the palette's alpha onto white
    // and drops both; an image with an alpha channel becomes 24-bit.
    void AlphaStrip();
    int AlphaGet(int x, int y) const;
    void AlphaSet(int x, int y, int alpha);
    int AlphaGetMax() const { return m_alphaMax; }
    void AlphaSetMax(int alpha) { m_alphaMax = alpha; }
    // Whether palette entries carry alpha; switching it off makes them opaque.
    bool AlphaPaletteIsValid() const;
    void AlphaPaletteEnable(bool enable);

    // Long operations check the escape flag and stop early when it is set; the progress counter
    // runs 0 to 100. Both may be used from any thread.
    void SetProgress(int percent) { m_progress.store(percent); }
    int GetProgress() const { return m_progress.load(); }
    void SetEscape(int escape) { m_escape.store(escape); }
    int GetEscape() const { return m_escape.load(); }

    // Transformations in place; false (image unchanged) on an invalid image or when stopped.
    bool RotateLeft();
    bool RotateRight();
    bool Rotate180();
    // Left to right; the alpha channel goes with the pixels.
    bool Mirror();
    // To one bit a pixel by brightness, without error diffusion.
    bool DecreaseBpp1();
    // The rows top to bottom - 1 and columns left to right - 1 (rows counted from the top) into
    // `target`, with resolution, palette and alpha; false when the box holds no pixel.
    bool Crop(int left, int top, int right, int bottom, CxImage* target) const;

    const QImage& image() const { return m_image; }
    FaxPageTags& tags() { return m_tags; }

private:
    int nearestIndex(QRgb colour) const;
    void copyFrom(const CxImage& other);
    void copySettings(const CxImage& other);  // all but the pixels and alpha

    QImage m_image;  // rows from the top, as Qt keeps them
    QImage m_alpha;  // Grayscale8, or null
    int m_alphaMax = 255;
    int m_xDpi = 96;
    int m_yDpi = 96;
    int m_format = CXIMAGE_FORMAT_UNKNOWN;
    int m_transIndex = -1;
    QRgb m_transColor = 0xff000000u;
    FaxPageTags m_tags;
    mutable QRgb m_lastColour = 0;  // the last colour nearestIndex looked up, and its index
    mutable int m_lastIndex = -1;
    std::atomic<int> m_progress{0};
    std::atomic<int> m_escape{0};
};
