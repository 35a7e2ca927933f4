/*
 * Checks one EMF page and turns it into grey pixels. load() validates the header and walks the
 * records, works out pixel size and resolution, and rewrites the bounds in its copy of the bytes.
 * draw() needs a successful load(); it converts those bytes to SVG, renders the SVG on a cairo
 * surface and reduces the colours to grey. draw() leaves the stored page unchanged, so one loaded
 * page can be drawn several times at different sizes.
 */
#include "print/render/emfpage.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include "platform/littleendian.h"

namespace fax::render {

namespace {

constexpr uint32_t kEmrHeader = 1;
constexpr uint32_t kEmrEof = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr size_t kHeaderBase = 88;        // header record without its extensions
constexpr size_t kHeaderWithMicro = 108;  // with the device size in micrometres

// Reads four little-endian bytes without a bounds check; callers must first make sure that at + 4
// lies within the data.
uint32_t u32(const std::string& b, size_t at) {
    return fax::le::get32(b.data() + at);
}
int32_t i32(const std::string& b, size_t at) {
    return static_cast<int32_t>(u32(b, at));
}
void put32(std::string& b, size_t at, int32_t v) {
    fax::le::put32(b.data() + at, static_cast<uint32_t>(v));
}

struct CairoSurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct GFree {
    void operator()(void* p) const { g_object_unref(p); }
};
// The converter's SVG text is a C allocation, so it goes back through free() and not delete.
struct CFree {
    void operator()(char* p) const { std::free(p); }
};

// Shapes and text without antialiasing: the page ends as one bit per pixel.
constexpr char kCrispStyle[] =
    "* { shape-rendering: crispEdges; text-rendering: optimizeSpeed; "
    "image-rendering: optimizeSpeed; }";

}  // namespace

// Works on its own copy and sets the members only after the last check, so a failed load keeps the
// page loaded before.
bool CEmfPage::load(std::string bytes, std::string& error) {
    if (bytes.size() > kMaxBytes) {
        error = "the page is too large";
        return false;
    }
    // The 88 bytes cover each fixed field read below, the last being the device height in
    // millimetres at offset 84.
    if (bytes.size() < kHeaderBase || u32(bytes, 0) != kEmrHeader ||
        u32(bytes, 40) != kEmfSignature) {
        error = "the page has no EMF header";
        return false;
    }
    const uint32_t headerSize = u32(bytes, 4);
    const uint32_t total = u32(bytes, 48);
    if (headerSize < kHeaderBase || headerSize > bytes.size() || total < headerSize ||
        total > bytes.size()) {
        error = "the EMF header's sizes do not fit the page";
        return false;
    }
    bytes.resize(total);
    bool ended = false;
    // Each size must be at least 8, so the walk always moves forward. Comparing with the bytes
    // left avoids an overflow in at + size: at offset 100 of 112, a record of 16 is refused
    // because only 12 remain.
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 8) {
            error = "a record is cut short";
            return false;
        }
        const uint32_t type = u32(bytes, at), size = u32(bytes, at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at) {
            error = "a record's size runs outside the page";
            return false;
        }
        if (at > 0 && type == kEmrHeader) {
            error = "a second EMF header";
            return false;
        }
        at += size;
        if (type == kEmrEof) {
            ended = true;
            // Bytes after the end record are dropped, so the converter gets only records that this
            // loop has checked.
            bytes.resize(at);
            break;
        }
    }
    if (!ended) {
        error = "the page has no end record";
        return false;
    }

    // The frame is in hundredths of a millimetre. Subtracting as doubles keeps extreme 32-bit
    // edges from overflowing.
    const double frameW = static_cast<double>(i32(bytes, 32)) - i32(bytes, 24);
    const double frameH = static_cast<double>(i32(bytes, 36)) - i32(bytes, 28);
    const double devW = i32(bytes, 72), devH = i32(bytes, 76);
    // The device's size in micrometres, exact where the header has it.
    double umW = i32(bytes, 80) * 1000.0, umH = i32(bytes, 84) * 1000.0;
    // Whole millimetres can cost a dot per inch: 1700 pixels over 216 mm give 199.9, cut to 199,
    // while 215900 micrometres give exactly 200. The longer header must be present before offsets
    // 100 and 104 are read.
    if (headerSize >= kHeaderWithMicro && i32(bytes, 100) > 0 && i32(bytes, 104) > 0) {
        umW = i32(bytes, 100);
        umH = i32(bytes, 104);
    }
    if (!(frameW > 0 && frameH > 0 && devW > 0 && devH > 0 && umW > 0 && umH > 0)) {
        error = "the EMF header gives no page size";
        return false;
    }
    // An inch is 25400 micrometres or 2540 frame units, so a frame 21590 wide at 200 dpi gives
    // 1700 pixels.
    const double dpiX = devW * 25400 / umW, dpiY = devH * 25400 / umH;
    const double w = std::round(frameW * dpiX / 2540), h = std::round(frameH * dpiY / 2540);
    // The upper limit also keeps the conversions to int below in range.
    if (!(dpiX >= 1 && dpiY >= 1 && w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6)) {
        error = "the EMF header gives no usable page size";
        return false;
    }
    // Truncated for reporting only; the page size above was computed from the unrounded
    // resolution.
    xDpi_ = static_cast<int>(dpiX);
    yDpi_ = static_cast<int>(dpiY);
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    // The picture is sized by its bounds, which may only enclose the ink: make them the page.
    put32(bytes, 8, static_cast<int32_t>(std::lround(i32(bytes, 24) * dpiX / 2540)));
    // The bounds lie at offsets 8 to 23 and the frame at 24 to 39, so these writes do not disturb
    // the values still to be read.
    put32(bytes, 12, static_cast<int32_t>(std::lround(i32(bytes, 28) * dpiY / 2540)));
    put32(bytes, 16, static_cast<int32_t>(std::lround(i32(bytes, 32) * dpiX / 2540)));
    put32(bytes, 20, static_cast<int32_t>(std::lround(i32(bytes, 36) * dpiY / 2540)));
    bytes_ = std::move(bytes);
    return true;
}

bool CEmfPage::draw(std::vector<uint8_t>& canvas, int width, int lines, bool turned,
                    std::string& error) const {
    // Filled before anything can fail, so after an error the caller holds a white canvas of the
    // requested size.
    canvas.assign(static_cast<size_t>(width) * static_cast<size_t>(lines), 255);
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    char* svgText = nullptr;
    size_t svgLength = 0;
    std::string data = bytes_;  // the converter takes a writable buffer
    const int converted = emf2svg(data.data(), data.size(), &svgText, &svgLength, &options);
    // Takes ownership before the result is checked, so text left by a failed conversion is freed
    // too.
    std::unique_ptr<char, CFree> svg(svgText);
    if (!converted || !svg || svgLength == 0) {
        error = "the page's records cannot be drawn";
        return false;
    }

    GError* gerror = nullptr;
    std::unique_ptr<RsvgHandle, GFree> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.get()), svgLength, &gerror));
    if (!handle) {
        // The message is copied into `error` before g_clear_error frees it.
        error = gerror ? gerror->message : "the page's picture cannot be read";
        g_clear_error(&gerror);
        return false;
    }
    // Must be set before rendering to take effect. The length leaves out the terminating zero.
    rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(kCrispStyle),
                               sizeof kCrispStyle - 1, nullptr);
    // Both sizes are divisors in the scaling below, so zero or an unknown size has to stop here.
    gdouble svgW = 0, svgH = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &svgW, &svgH) || svgW <= 0 ||
        svgH <= 0) {
        error = "the page's picture has no size";
        return false;
    }

    std::unique_ptr<cairo_surface_t, CairoSurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, lines));
    // cairo reports a failed creation through the surface's status and not through a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        error = "no canvas for the page";
        return false;
    }
    std::unique_ptr<cairo_t, CairoFree> cr(cairo_create(surface.get()));
    // A new image surface starts out black in this format, so areas the page does not paint need
    // white first.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
    if (turned) {
        // The calls act on a point in reverse order: scale, rotate, then shift. The page's top
        // left (0, 0) lands at (width, 0) and its top right (svgW, 0) at (width, lines), so the
        // top edge runs down the right side.
        cairo_translate(cr.get(), width, 0);
        cairo_rotate(cr.get(), M_PI / 2);
        cairo_scale(cr.get(), lines / svgW, width / svgH);
    } else {
        // Each axis has its own factor, so the page fills the canvas even when the proportions
        // differ.
        cairo_scale(cr.get(), width / svgW, lines / svgH);
    }
    const RsvgRectangle viewport{0, 0, svgW, svgH};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &gerror)) {
        error = gerror ? gerror->message : "the page cannot be drawn";
        g_clear_error(&gerror);
        return false;
    }
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(surface.get());
    const uint8_t* pixels = cairo_image_surface_get_data(surface.get());
    // The stride counts bytes and may include padding, whereas canvas rows are packed at `width`
    // bytes.
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < lines; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        uint8_t* out = canvas.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // The weights add up to 256, so white stays 255 after the shift; pure red gives 255 *
            // 77 >> 8 = 76.
            out[x] = static_cast<uint8_t>(
                (((p >> 16) & 0xff) * 77 + ((p >> 8) & 0xff) * 150 + (p & 0xff) * 29) >> 8);
        }
    }
    return true;
}

}  // namespace fax::render
