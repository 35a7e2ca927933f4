#pragma once
// Multi-page TIFF files of fax pages: reading page attributes, decoding and encoding pages.
// Every operation is self-contained (no state kept between calls) and may run on any thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/faxraster/faximage.h"

typedef struct tiff TIFF;

// What a TIFF directory says about one page, read without decoding it.
struct FaxTiffPageInfo {
    int width = 0;
    int height = 0;
    int xDpi = 0;  // rounded dots per inch (centimetre units converted), 0 when absent
    int yDpi = 0;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    int compression = 1;
    int fillOrder = 1;
};

// The fax parameters of a TIFF file, taken from its first page.
struct FaxTiffParams {
    int pageCount = 0;
    int pageWidth = 0;        // millimetres
    int pageLength = 0;       // millimetres
    int resolution = 0;       // lines per inch down
    std::string description;  // ImageDescription of the first page
    std::string dateTime;     // DateTime of the first page, as stored
};

class CFaxTiff {
public:
    CFaxTiff() = delete;

    // Fax pages beyond these are refused before anything is decoded. The widest fax line is
    // 4864 pixels (A3 at 16 dots a millimetre), the longest page written here 19600 lines
    // (100 inches at 196 lines an inch), twice that at 391; each with a margin. Pages other
    // than one-bit ones decode to four bytes a pixel, within kMaxFaxPageBytes.
    static constexpr int kMaxFaxPageWidth = 5120;
    static constexpr int kMaxFaxPageLength = 40000;
    static constexpr uint64_t kMaxFaxPageBytes = 64ull << 20;

    // The pages' attributes (tags only, fast). False with a reason when the file is missing,
    // not a TIFF or its directories are damaged.
    static bool readInfo(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                         std::string& error);

    // readInfo, and every strip or tile of every page is decoded as well (into a scratch
    // buffer, without converting pixels): false with a reason when a page is damaged, cut
    // short or larger than a fax page (the bounds above).
    static bool checkPages(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                           std::string& error);

    // Decodes every page: one-bit pages stay one bit, every other kind becomes 32-bit RGB.
    // Pages are refused beyond the fax page bounds, or with faxPages false (a document to be
    // made into fax pages) beyond CFaxImage's image bounds.
    static bool readPages(const std::string& path, std::vector<CFaxImage>& pages,
                          std::string& error, bool faxPages = true);

    // Writes the pages as one multi-page TIFF: into a temporary file beside `path` that then
    // replaces it, so a failure leaves an existing file as it was. One-bit pages keep their
    // CCITT, LZW, PackBits, Deflate or no compression and fill order (Group 3 otherwise); other
    // pages are written with LZW. An existing file's permission bits are kept.
    [[nodiscard]] static bool writePages(const std::string& path,
                                         const std::vector<CFaxImage>& pages, std::string& error);
    // The same for `count` pages that `pageAt` makes one at a time, in order (an invalid one
    // fails the write): only one of them is held at once.
    [[nodiscard]] static bool writePages(const std::string& path, int count,
                                         const std::function<CFaxImage(int)>& pageAt,
                                         std::string& error);

    // Fax parameters of the file; false when it cannot be read as a TIFF.
    static bool getFaxParams(const std::string& path, FaxTiffParams& params);

    // Opens a TIFF with libtiff (mode as TIFFOpen's; `fd` >= 0 opens that descriptor instead of
    // the path, which then only names it). libtiff's errors are collected into `errors`, which
    // must outlive the handle; warnings are dropped. Null on failure; the caller closes the
    // handle with TIFFClose (which also closes `fd`).
    static TIFF* open(const std::string& path, const char* mode, std::string& errors, int fd = -1);

    // Fax page width code in millimetres for a width in pixels: 2432 gives 303, 2048 255,
    // 1216 151, anything else 215.
    static int pageWidthCode(int widthPixels);

private:
    static bool checkAllPages(const std::string& path, std::vector<FaxTiffPageInfo>& pages,
                              std::string& error);
    static bool readAllPages(const std::string& path, std::vector<CFaxImage>& pages,
                             std::string& error, bool faxPages);
    // `pageAt` gives page i, made into `held` or one of the caller's.
    [[nodiscard]] static bool writeAllPages(
        const std::string& path, int count,
        const std::function<const CFaxImage*(int i, CFaxImage& held)>& pageAt, std::string& error);
};
