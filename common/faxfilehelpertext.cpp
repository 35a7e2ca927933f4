/*
 * Draws one piece of text onto chosen pages of a TIFF file. The pages are read into memory, the
 * selected ones are drawn on, and the full set is written back last, so a failed read, page choice
 * or drawing returns before the file is touched. The public method wraps this so that an exception
 * also ends as a last error.
 */
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecordtext.h"
#include "platform/faxraster/faxtiff.h"
#include "platform/text.h"

namespace {

int writeText(const std::string& path, int page, long x, long y, const std::string& text,
              const std::string& font, int size) {
    std::vector<CFaxImage> pages;
    std::string error;
    if (!CFaxTiff::readPages(path, pages, error)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "无法读取 TIFF 文件", error);
        return 0;
    }
    const int count = static_cast<int>(pages.size());
    size_t first = 0, last = pages.size();
    if (page != 0) {
        // With 3 pages, -1 gives index 2, the last page, while -4 gives -1 and is refused like
        // page 4.
        const int index = page > 0 ? page - 1 : count + page;
        if (index < 0 || index >= count) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "页码超出范围",
                                         path + ": " + std::to_string(page));
            return 0;
        }
        first = static_cast<size_t>(index);
        last = first + 1;
    }
    const std::string drawn(fax::text::cutUtf8(text, 4095));
    const std::string face(fax::text::cutUtf8(font, 31));
    for (size_t i = first; i < last; ++i) {
        CFaxImage& p = pages[i];
        // On a page 1000 pixels wide, x = -100 gives 900 and x = 0 gives the right edge itself.
        const long px = x < 1 ? p.getWidth() + x : x;
        const long py = y < 1 ? p.getHeight() + y : y;
        // The caller's y is the top of the text, so the drawing position lies size pixels lower.
        if (!p.drawString(px, py + size, drawn, face, size, error)) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "无法在传真页上写字", error);
            return 0;
        }
    }
    if (!CFaxTiff::writePages(path, pages, error)) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, "无法写入 TIFF 文件", error);
        return 0;
    }
    return 1;
}

}  // namespace

int FaxFileHelper::WriteTextToTIF(const std::string& path, int page, long x, long y,
                                  const std::string& text, const std::string& font, int size) {
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED_EXCEPTION,
                                 [&] { return writeText(path, page, x, y, text, font, size); });
}
