#pragma once
// The pages of a PDF print job, drawn by Ghostscript in a process of its own (-dSAFER, with a
// time limit) at 204 x 196 dots per inch, one bit per pixel, and read one by one while it draws
// them. Not shared between threads.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fax::render {

class CPdfPages {
public:
    // A document that keeps Ghostscript busy longer than this is given up.
    static constexpr int kTimeoutMs = 5 * 60 * 1000;
    static constexpr int kXDpi = 204, kYDpi = 196;

    CPdfPages() = default;
    ~CPdfPages();  // ends Ghostscript when it still runs
    CPdfPages(const CPdfPages&) = delete;
    CPdfPages& operator=(const CPdfPages&) = delete;

    // True when the file starts like a PDF document.
    static bool isPdf(const std::string& path);

    // Starts Ghostscript on the document, to be done within `timeoutMs`; false with the reason
    // when it cannot be started. A set `stopped` is asked while pages are awaited; once it says
    // true reading fails (the destructor then ends Ghostscript).
    bool start(const std::string& path, std::string& error, int timeoutMs = kTimeoutMs,
               std::function<bool()> stopped = {});

    // Reads the next page. False at the end of the pages, and when Ghostscript's output is
    // damaged or late (then with the reason in `error`).
    bool next(std::string& error);

    // The current page's size in pixels at kXDpi x kYDpi.
    int width() const { return width_; }
    int height() const { return height_; }

    // Draws the current page stretched over `width` x `lines` one-bit pixels (1 ink, most
    // significant bit first, rows of faxRowBytes(width)), turned a quarter clockwise when
    // `turned`.
    void draw(std::vector<uint8_t>& canvas, int width, int lines, bool turned) const;

    // Waits for Ghostscript to end; true when it ended well.
    bool finish(std::string& error);

private:
    bool fill(size_t want, std::string& error);  // reads until `want` bytes are buffered
    bool token(std::string& out, std::string& error);

    pid_t pid_ = -1;
    int fd_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    std::function<bool()> stopped_;
    std::vector<uint8_t> buffer_;  // read but not yet taken
    size_t taken_ = 0;
    std::vector<uint8_t> bits_;  // the current page, rows of (width + 7) / 8 bytes, 1 = ink
    int width_ = 0, height_ = 0;
};

}  // namespace fax::render
