#pragma once
// Static entry point for fax records.

#include <string>

class FaxFileHelper {
public:
    FaxFileHelper() = delete;

    // Draws `text` (UTF-8, at most 4095 bytes) in black into the TIFF file at `path`, on page
    // `page` (1 the first, -1 the last, 0 every page), with its top at (x, y) and `size` pixels
    // high; x below 1 counts from the right edge, y below 1 from the bottom edge. `font` (at
    // most 31 bytes) is matched by fontconfig. Every page is written back through a temporary
    // file, so a failure leaves the file as it was. TRUE when the file was written; FALSE with
    // the reason in the last error.
    static int WriteTextToTIF(const std::string& path, int page, long x, long y,
                              const std::string& text, const std::string& font, int size);
};
