#pragma once
// One EMF page of a spool file: its header read and its records checked with bounds, then drawn
// into a grey canvas (records to SVG with libemf2svg, SVG drawn by librsvg on cairo, without
// antialiasing). Not shared between threads.

#include <cstdint>
#include <string>
#include <vector>

#include "print/render/emfpagefile.h"

namespace fax::render {

class CEmfPage {
public:
    static constexpr size_t kMaxBytes = kEmfPageMaxBytes;

    // Takes the page's bytes (trailing bytes after the metafile's own length are dropped).
    // False with the reason when the header is not an EMF header, a record runs outside the
    // data, the end record is missing, or the page size or resolution is not usable.
    bool load(std::string bytes, std::string& error);

    // Page size in pixels and resolution in dots per inch (truncated), as the header gives them.
    int width() const { return width_; }
    int height() const { return height_; }
    int xDpi() const { return xDpi_; }
    int yDpi() const { return yDpi_; }

    // Draws the page stretched over a white canvas of `width` x `lines` grey bytes (row stride
    // `width`), turned a quarter clockwise when `turned` (its top edge along the right edge).
    bool draw(std::vector<uint8_t>& canvas, int width, int lines, bool turned,
              std::string& error) const;

private:
    std::string bytes_;
    int width_ = 0, height_ = 0, xDpi_ = 0, yDpi_ = 0;
};

}  // namespace fax::render
