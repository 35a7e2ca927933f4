#pragma once
// Page files by format code: TIFF through the fax TIFF reader and writer (fax page limits), GIF
// through the raster library, the other formats through Qt's image readers. Saves replace the
// target only once the whole file is written, so a failed save leaves the old file as it was.
// Any thread; nothing is shared between calls.

#include <memory>
#include <string>
#include <vector>

class CxImage;

class CPageFile {
public:
    CPageFile() = delete;

    // Every page (frame) of the file, read as `format`. False with a reason in `error` when no
    // reader of this build decodes the format, or the file is missing or damaged; `pages` is
    // then left empty.
    static bool load(const std::string& path, int format,
                     std::vector<std::unique_ptr<CxImage>>& pages, std::string& error);

    // Writes the pages: TIFF as one multi-page file, GIF the first page only, any other format
    // one page (more is refused). False with a reason; the target is then untouched.
    static bool save(const std::string& path, int format, const std::vector<const CxImage*>& pages,
                     std::string& error);
};
