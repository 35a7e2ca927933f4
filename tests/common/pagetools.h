#pragma once
// Test helpers for page files: fixtures written with libtiff or Ghostscript, and checks made
// with libtiff's own command-line tools.

#include <string>
#include <vector>

#include "tests/support/testfiles.h"

namespace pagetools {

// One page of a fixture TIFF.
struct FixturePage {
    FixturePage(int w = 1728, int h = 400, double x = 204, double y = 196, int bps = 1,
                int comp = 3, int unit = 2)
        : width(w),
          height(h),
          xres(x),
          yres(y),
          bitsPerSample(bps),
          compression(comp),
          resolutionUnit(unit) {}
    int width = 1728;
    int height = 400;
    double xres = 204;
    double yres = 196;
    int bitsPerSample = 1;  // 1 (bilevel) or 8 (grey)
    int compression = 3;    // TIFF code: 1 none, 3 Group 3, 4 Group 4, 5 LZW
    std::string description;
    std::string dateTime;
    int resolutionUnit = 2;  // 2 inch, 3 centimetre
};

// Writes the pages with a black bar across the top tenth of each.
void writeTiff(const std::string& path, const std::vector<FixturePage>& pages);

// Makes page `page` (0-based) of a little-endian TIFF written by writeTiff claim more strip
// data than the file holds, as when a file was cut short; its directories stay readable.
void cutStripShort(const std::string& path, int page);

// A page as tiffdump reports it.
struct DumpedPage {
    long width = 0, height = 0, bitsPerSample = 1, compression = 1, fillOrder = 1;
    long photometric = -1;  // -1 when the tag is absent
    double xres = 0, yres = 0;
};
// Runs tiffdump; an empty vector when it fails.
std::vector<DumpedPage> tiffdump(const std::string& path);
// Runs tiffinfo and returns its output ("" when it fails).
std::string tiffinfo(const std::string& path);

// Black pixels of page `page` (0-based) in [x0,x1) x [y0,y1), read with libtiff; -1 on error.
long countInk(const std::string& path, int page, int x0, int y0, int x1, int y1);

// A PDF or PostScript document (paper: a Ghostscript paper name or "a4-landscape") of `pages`
// numbered text pages made by Ghostscript.
void makePostScript(const std::string& path, int pages);
void makePdf(const std::string& path, int pages, const std::string& paper = "a4");
// An image made by Ghostscript's raster devices ("png16m", "jpeg", "pnggray").
void makeImage(const std::string& path, const std::string& device, int dpi);

// Runs a program (argument vector) and returns its exit status; its output goes to `out`.
int run(const std::vector<std::string>& argv, std::string* out = nullptr);

using fax::test::readFile;
using fax::test::writeFile;
bool exists(const std::string& path);

}  // namespace pagetools
