#include "platform/faxraster/faximage.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <leptonica/allheaders.h>

namespace {

void quietLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

constexpr int kFaxWidth = 1728;
constexpr int kFaxXDpi = 204;

}  // namespace

CFaxImage::CFaxImage() = default;

CFaxImage::CFaxImage(Pix* pix) : pix_(pix) {}

CFaxImage::~CFaxImage() {
    if (pix_)
        pixDestroy(&pix_);
}

CFaxImage::CFaxImage(CFaxImage&& other) noexcept
    : pix_(std::exchange(other.pix_, nullptr)), tags_(std::move(other.tags_)) {}

CFaxImage& CFaxImage::operator=(CFaxImage&& other) noexcept {
    if (this != &other) {
        if (pix_)
            pixDestroy(&pix_);
        pix_ = std::exchange(other.pix_, nullptr);
        tags_ = std::move(other.tags_);
    }
    return *this;
}

bool CFaxImage::load(const std::string& path, std::string& error) {
    quietLibrary();
    Pix* pix = pixRead(path.c_str());
    if (!pix) {
        error = path + ": not an image that can be read";
        return false;
    }
    if (pix_)
        pixDestroy(&pix_);
    pix_ = pix;
    tags_ = FaxPageTags{};
    return true;
}

int CFaxImage::getWidth() const {
    return pix_ ? pixGetWidth(pix_) : 0;
}
int CFaxImage::getHeight() const {
    return pix_ ? pixGetHeight(pix_) : 0;
}
int CFaxImage::getBpp() const {
    return pix_ ? pixGetDepth(pix_) : 0;
}
int CFaxImage::getXDpi() const {
    return pix_ ? pixGetXRes(pix_) : 0;
}
int CFaxImage::getYDpi() const {
    return pix_ ? pixGetYRes(pix_) : 0;
}

void CFaxImage::setDpi(int x, int y) {
    if (pix_)
        pixSetResolution(pix_, x, y);
}

bool CFaxImage::rotateRight() {
    if (!pix_)
        return false;
    const int x = getXDpi(), y = getYDpi();
    Pix* turned = pixRotate90(pix_, 1);
    if (!turned)
        return false;
    pixDestroy(&pix_);
    pix_ = turned;
    pixSetResolution(pix_, y, x);
    return true;
}

CFaxImage CFaxImage::toFaxPage(int yDpi) const {
    quietLibrary();
    if (!pix_)
        return CFaxImage();
    const int w = getWidth();
    const int xres = getXDpi(), yres = getYDpi();
    const int depth = getBpp();

    // Fax pixels across per source pixel, never wider than the page.
    double sx = xres > 0 ? double(kFaxXDpi) / xres : 1.0;
    if (w * sx > kFaxWidth)
        sx = double(kFaxWidth) / w;
    const double shrink = xres > 0 ? sx * xres / kFaxXDpi : sx;
    const double sy = (xres > 0 && yres > 0) ? shrink * yDpi / yres : sx * yDpi / kFaxXDpi;

    if (depth == 1 && w == kFaxWidth && std::abs(sx - 1.0) < 1e-9 && std::abs(sy - 1.0) < 1e-9) {
        CFaxImage same(pixCopy(nullptr, pix_));
        same.setDpi(kFaxXDpi, yDpi);
        return same;
    }

    Pix* flat = nullptr;  // grey, with transparency laid on white
    if (pixGetSpp(pix_) == 4) {
        Pix* blended = pixAlphaBlendUniform(pix_, 0xffffff00);
        flat = blended ? pixConvertTo8(blended, 0) : nullptr;
        pixDestroy(&blended);
    } else {
        flat = pixConvertTo8(pix_, 0);
    }
    if (!flat)
        return CFaxImage();
    Pix* scaled = (std::abs(sx - 1.0) < 1e-9 && std::abs(sy - 1.0) < 1e-9)
                      ? pixClone(flat)
                      : pixScale(flat, static_cast<l_float32>(sx), static_cast<l_float32>(sy));
    pixDestroy(&flat);
    if (!scaled)
        return CFaxImage();
    // Line art stays sharp; grey and colour pictures are dithered.
    Pix* bits = depth == 1 ? pixThresholdToBinary(scaled, 128) : pixDitherToBinary(scaled);
    pixDestroy(&scaled);
    if (!bits)
        return CFaxImage();

    const int bw = std::min(pixGetWidth(bits), kFaxWidth);
    const int bh = std::max(pixGetHeight(bits), 1);
    Pix* page = pixCreate(kFaxWidth, bh, 1);
    if (page)
        pixRasterop(page, (kFaxWidth - bw) / 2, 0, bw, bh, PIX_SRC, bits, 0, 0);
    pixDestroy(&bits);
    CFaxImage result(page);
    result.setDpi(kFaxXDpi, yDpi);
    result.tags_.description = tags_.description;
    result.tags_.dateTime = tags_.dateTime;
    return result;
}
