#pragma once
// One page image in memory: a bitmap of 1 (black = 1), 8 (grey) or 32 bits (RGB) per pixel with
// its resolution and the TIFF attributes that a rewrite keeps. Move-only; not shared between
// threads.

#include <cstdint>
#include <memory>
#include <string>

struct Pix;

// TIFF attributes of a page that are written back as they were read.
struct FaxPageTags {
    int compression = 0;  // TIFF compression code, 0 when the page did not come from a TIFF
    int group3Options = 0;
    int fillOrder = 1;
    std::string description;  // ImageDescription
    std::string dateTime;     // DateTime, "YYYY:MM:DD HH:MM:SS"
};

class CFaxImage {
public:
    // Pages beyond these sizes are refused rather than decoded (a damaged or hostile header can
    // claim anything): one-bit pages take an eighth of a byte a pixel, others up to eight bytes.
    static constexpr uint64_t kMaxBilevelPixels = 20000ull * 20000ull;
    static constexpr uint64_t kMaxColourPixels = 10000ull * 10000ull;
    // What a page may decode to at most, whatever its bits and samples claim.
    static constexpr uint64_t kMaxDecodedBytes = kMaxColourPixels * 8;

    CFaxImage();
    // Takes ownership of `pix` (may be null: an empty image).
    explicit CFaxImage(Pix* pix);
    ~CFaxImage();
    CFaxImage(CFaxImage&& other) noexcept;
    CFaxImage& operator=(CFaxImage&& other) noexcept;
    CFaxImage(const CFaxImage&) = delete;
    CFaxImage& operator=(const CFaxImage&) = delete;

    // Loads a single image of any format the image library reads (PNG, JPEG, BMP, GIF, PNM...).
    // False with a reason in `error` when the file is missing, not an image, or its header
    // claims more pixels than the limits above (checked before anything is decoded).
    bool load(const std::string& path, std::string& error);

    bool isValid() const { return pix_ != nullptr; }
    int getWidth() const;
    int getHeight() const;
    int getBpp() const;
    // Resolution in dots per inch, 0 when unknown.
    int getXDpi() const;
    int getYDpi() const;
    void setDpi(int x, int y);

    // Turns the page 90 degrees to the right; the two resolutions change places.
    bool rotateRight();

    // Draws `text` (UTF-8) in black with its baseline at (x, y), in the font that fontconfig
    // matches for `font` and the text's characters, `pixelSize` pixels high, one-bit glyphs.
    // Pixels outside the page are clipped. False with a reason when no font can be loaded.
    bool drawString(long x, long y, const std::string& text, const std::string& font, int pixelSize,
                    std::string& error);

    // A fax page of this image: one bit, 1728 pixels wide at 204 dpi across and `yDpi` down,
    // scaled to fit the width (images narrower than the page keep their size and are centred).
    CFaxImage toFaxPage(int yDpi) const;

    FaxPageTags& tags() { return tags_; }
    const FaxPageTags& tags() const { return tags_; }
    Pix* pix() const { return pix_; }

private:
    Pix* pix_ = nullptr;
    FaxPageTags tags_;
};
