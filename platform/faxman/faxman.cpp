/*
 * Turns a source document into a Group 3 fax TIFF at the target path. FaxCreate checks the handle
 * and the arguments, then picks a route from the first bytes of the source. PDF and PostScript go
 * to Ghostscript, whose output is read back and checked before it replaces the target. TIFF pages
 * and single images are decoded into CFaxImage objects, brought to fax form where they are not yet
 * in it, and written by CFaxTiff. The one piece of shared state is an atomic handle counter, so an
 * application has to register before it can convert.
 */
#include "platform/faxman/faxman.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/faxraster/faximage.h"
#include "platform/faxraster/faxtiff.h"
#include "platform/process.h"
#include "platform/safefile.h"

namespace {

// The highest handle given out. Handles run from 1 up to this value without gaps, so a range check
// is enough to validate one and no table is kept.
std::atomic<long> lastHandle{0};

constexpr int kFaxWidth = 1728;
constexpr int kFaxXDpi = 204;
constexpr int kFaxYDpi = 196;
constexpr int kCompressionGroup3 = 3;
// A document that keeps Ghostscript busy longer than this is given up (a PostScript program
// may loop forever).
constexpr int kEngineTimeoutMs = 5 * 60 * 1000;
// A4 height at 196 dpi: the page that PDF and PostScript pages are fitted into.
constexpr const char* kPageGeometry = "-g1728x2292";

enum class Kind { Tiff, Pdf, PostScript, Other };

bool readHead(const char* path, std::string& head) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One read of up to 1024 bytes is all that the format test sees. A shorter file just gives a
    // shorter head, and an empty one ends up as Kind::Other.
    char buf[1024];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0)
        return false;
    head.assign(buf, static_cast<size_t>(n));
    return true;
}

Kind kindOf(const std::string& head) {
    using namespace std::string_view_literals;
    auto starts = [&](std::string_view magic) { return head.starts_with(magic); };
    // The sv literals keep the embedded zero byte, so four bytes are compared; as plain C strings
    // "MM\0*" would end after "MM". Both byte orders are covered, for classic TIFF ('*' is 42) and
    // BigTIFF ('+' is 43).
    if (starts("II*\0"sv) || starts("MM\0*"sv) || starts("II+\0"sv) || starts("MM\0+"sv))
        return Kind::Tiff;
    // Looked for anywhere in the head, not just at its start, because a PDF may carry other bytes
    // before its signature.
    if (head.find("%PDF-") != std::string::npos)
        return Kind::Pdf;
    // PostScript may follow a Ctrl-D byte left from a printer stream, or sit inside an EPS file
    // with a binary header, which starts with C5 D0 D3 C6.
    if (starts("%!"sv) || starts("\x04%!"sv) || starts("\xC5\xD0\xD3\xC6"sv))
        return Kind::PostScript;
    return Kind::Other;
}

// A one-bit page at fax resolution and width is taken over as it is.
bool isFaxPage(const CFaxImage& page) {
    // The two vertical ranges take in normal (98) and fine (196) fax resolution. A 1728 pixel page
    // at 204 x 98 passes and keeps its rows; the same page at 200 x 200 fails on the horizontal
    // value and is resampled.
    const int w = page.getWidth(), y = page.getYDpi();
    return page.getBpp() == 1 && page.getXDpi() == kFaxXDpi &&
           ((y >= 98 && y <= 119) || (y >= 196 && y <= 219)) &&
           (w == kFaxWidth || w == 2048 || w == 2432);
}

// Moves fax pages out of `pages`, so the caller's images may be empty afterwards.
int writeFaxPages(std::vector<CFaxImage>& pages, const char* target) {
    std::vector<CFaxImage> out;
    out.reserve(pages.size());
    for (auto& page : pages) {
        if (isFaxPage(page)) {
            // A page that came in as Group 4 or LZW is re-encoded as Group 3; its pixels,
            // resolution and text tags stay as they are.
            page.tags().compression = kCompressionGroup3;
            out.push_back(std::move(page));
        } else {
            CFaxImage fax = page.toFaxPage(kFaxYDpi);
            if (!fax.isValid())
                return FAXMAN_E_DAMAGED;
            out.push_back(std::move(fax));
        }
    }
    std::string error;
    return CFaxTiff::writePages(target, out, error) ? FAXMAN_OK : FAXMAN_E_WRITE;
}

// Ghostscript reads "%" in an output name as a format and a leading "|" as a pipe; the name is
// absolute (never "|") and its "%" are doubled.
std::string outputFileArg(const std::string& path) {
    std::string arg = "-sOutputFile=";
    for (char c : path) {
        arg += c;
        if (c == '%')
            arg += '%';
    }
    return arg;
}

int renderWithGhostscript(const char* source, const char* target) {
    std::error_code srcError, dstError;
    // Absolute paths keep a name that begins with "-" or "|" from being read as something other
    // than a file.
    const std::string src = std::filesystem::absolute(source, srcError).string();
    const std::string dst = std::filesystem::absolute(target, dstError).string();
    if (srcError || dstError)
        return FAXMAN_E_ARGS;
    fax::platform::PendingFile file(dst);
    if (!file.result())
        return FAXMAN_E_WRITE;
    file.close();  // the engine opens the path itself
    const std::string& temp = file.path();

    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = kEngineTimeoutMs;
    const fax::platform::SpawnResult run = fax::platform::startProcess(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=tiffg3", "-r204x196",
         kPageGeometry, "-dFIXEDMEDIA", "-dFitPage", outputFileArg(temp), "-f" + src},
        wait);
    // After a timeout the interpreter may still be running and writing to the pending path, so it
    // is killed before the result is judged.
    if (run.timedOut && run.pid > 0)
        ::kill(run.pid, SIGKILL);
    // Death by a signal counts as -1 and fails like a non-zero exit status.
    const int rc = run.exited ? run.exitCode : -1;
    std::vector<FaxTiffPageInfo> pages;
    std::string error;
    // A zero exit status is not enough: the output must also read back as a TIFF with at least one
    // page, all of them 1728 pixels wide at 204 dpi.
    bool ok = rc == 0 && CFaxTiff::readInfo(temp, pages, error) && !pages.empty();
    for (const auto& p : pages)
        ok = ok && p.width == kFaxWidth && p.xDpi == kFaxXDpi;
    if (!ok)
        return FAXMAN_E_ENGINE;
    return file.commit() ? FAXMAN_OK : FAXMAN_E_WRITE;
}

}  // namespace

long FaxRegisterApp(const char* /*printerName*/, void* /*window*/) {
    // The atomic increment returns the new value, so the first handle is 1 and two threads cannot
    // get the same one.
    return ++lastHandle;
}

int FaxSubscribe(long handle, unsigned long /*mask*/) {
    return handle > 0 && handle <= lastHandle.load() ? FAXMAN_OK : FAXMAN_E_HANDLE;
}

int FaxCreate(long handle, const char* source, const char* target, long flags) {
    if (handle <= 0 || handle > lastHandle.load())
        return FAXMAN_E_HANDLE;
    if (!source || !*source || !target || !*target || flags != 0)
        return FAXMAN_E_ARGS;
    std::string head;
    if (!readHead(source, head))
        return FAXMAN_E_OPEN;
    try {
        switch (kindOf(head)) {
            case Kind::Pdf:
            case Kind::PostScript:
                return renderWithGhostscript(source, target);
            case Kind::Tiff: {
                std::vector<CFaxImage> pages;
                std::string error;
                // A document to be made into fax pages, not yet fax pages.
                if (!CFaxTiff::readPages(source, pages, error, false))
                    return FAXMAN_E_DAMAGED;
                return writeFaxPages(pages, target);
            }
            // Whatever was not recognised is tried as an image. It becomes a one-page document, so
            // it shares the conversion and writing of TIFF pages.
            case Kind::Other: {
                CFaxImage image;
                std::string error;
                if (!image.load(source, error))
                    return FAXMAN_E_FORMAT;
                std::vector<CFaxImage> pages;
                pages.push_back(std::move(image));
                return writeFaxPages(pages, target);
            }
        }
    } catch (const std::exception&) {
        return FAXMAN_E_DAMAGED;  // out of memory on a huge page
    }
    return FAXMAN_E_FORMAT;
}
