#include "print/render/pdfpages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/faxraster/faximage.h"
#include "platform/process.h"
#include "platform/text.h"
#include "print/render/emfpagefile.h"
#include "print/render/faxpagewriter.h"

namespace fax::render {

namespace {
constexpr size_t kReadPiece = 1 << 20;

// n pixels stretched over m: pixel i of the m takes the n's pixels lo[i] to hi[i] (exclusive, at
// least one), and every one of the n lands on at least one of the m.
struct Spans {
    std::vector<int> lo, hi;
};

Spans stretch(int n, int m) {
    Spans spans;
    spans.lo.resize(static_cast<size_t>(m));
    spans.hi.resize(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        spans.lo[i] = static_cast<int>(static_cast<int64_t>(i) * n / m);
        spans.hi[i] =
            std::max(spans.lo[i] + 1, static_cast<int>(static_cast<int64_t>(i + 1) * n / m));
    }
    return spans;
}

// Where each of the n pixels lands: on pixels first[s] to end[s] (exclusive) of the m.
struct Landing {
    std::vector<int> first, end;
};

Landing landing(int n, int m) {
    const Spans spans = stretch(n, m);
    Landing at;
    at.first.assign(static_cast<size_t>(n), m);
    at.end.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < m; ++i) {
        for (int s = spans.lo[i]; s < spans.hi[i]; ++s) {
            at.first[s] = std::min(at.first[s], i);
            at.end[s] = i + 1;
        }
    }
    return at;
}
}  // namespace

CPdfPages::~CPdfPages() {
    if (fd_ >= 0)
        ::close(fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        fax::platform::waitProcess(pid_, -1);
    }
}

bool CPdfPages::isPdf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    return in.read(head, sizeof head) && std::memcmp(head, "%PDF-", 5) == 0;
}

bool CPdfPages::start(const std::string& path, std::string& error, int timeoutMs,
                      std::function<bool()> stopped) {
    std::error_code ec;
    const std::string source = std::filesystem::absolute(path, ec).string();
    if (ec) {
        error = path + ": " + ec.message();
        return false;
    }
    fax::platform::SpawnOptions options;
    options.outputFd = &fd_;
    // The pages go to stdout; Ghostscript's own messages to stderr.
    const auto started = fax::platform::startProcess(
        {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sstdout=%stderr", "-sDEVICE=pbmraw",
         "-r204x196", "-sOutputFile=-", "-f" + source},
        options);
    if (!started.started) {
        error = "Ghostscript cannot be started: " + started.error;
        return false;
    }
    pid_ = started.pid;
    // Room for about two pages, so that Ghostscript draws on while a page is written.
    ::fcntl(fd_, F_SETPIPE_SZ, 1 << 20);
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    stopped_ = std::move(stopped);
    return true;
}

bool CPdfPages::fill(size_t want, std::string& error) {
    if (taken_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
    }
    while (buffer_.size() < want) {
        const PipeWait waited = waitReadable(fd_, deadline_, stopped_);
        if (waited != PipeWait::Ready) {
            error = waited == PipeWait::Stopped ? "the conversion was stopped"
                                                : "Ghostscript took too long";
            return false;
        }
        const size_t at = buffer_.size();
        buffer_.resize(at + std::max(kReadPiece, want));
        const ssize_t n = ::read(fd_, buffer_.data() + at, buffer_.size() - at);
        buffer_.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // end of output
    }
    return true;
}

// A header token of the page: skips blanks and comment lines, at most 20 characters.
bool CPdfPages::token(std::string& out, std::string& error) {
    out.clear();
    while (true) {
        if (!fill(1, error))
            return false;
        const char c = static_cast<char>(buffer_[taken_]);
        if (c == '#') {
            while (fill(1, error) && buffer_[taken_] != '\n')
                ++taken_;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++taken_;
            if (!out.empty())
                return true;
            continue;
        }
        if (out.size() >= 20) {
            error = "Ghostscript's page header is damaged";
            return false;
        }
        out += c;
        ++taken_;
    }
}

bool CPdfPages::next(std::string& error) {
    std::string magic, w, h;
    if (!token(magic, error))
        return false;  // no further page
    std::optional<std::uint64_t> width, height;
    if (magic != "P4" || !token(w, error) || !token(h, error) ||
        !(width = fax::text::readDigits(w, 6)) || !(height = fax::text::readDigits(h, 6))) {
        if (error.empty())
            error = "Ghostscript's page header is damaged";
        return false;
    }
    width_ = static_cast<int>(*width);
    height_ = static_cast<int>(*height);
    const uint64_t pixels = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
    if (width_ <= 0 || height_ <= 0 || pixels > CFaxImage::kMaxBilevelPixels) {
        error = "Ghostscript drew a page of a size that is refused";
        return false;
    }
    const size_t bytes = static_cast<size_t>((width_ + 7) / 8) * static_cast<size_t>(height_);
    if (!fill(bytes, error)) {
        if (error.empty())
            error = "Ghostscript's page is cut short";
        return false;
    }
    bits_.assign(buffer_.begin() + static_cast<std::ptrdiff_t>(taken_),
                 buffer_.begin() + static_cast<std::ptrdiff_t>(taken_ + bytes));
    taken_ += bytes;
    return true;
}

void CPdfPages::draw(std::vector<uint8_t>& canvas, int width, int lines, bool turned) const {
    const size_t outBytes = faxRowBytes(width);
    canvas.assign(outBytes * static_cast<size_t>(lines), 0);
    const size_t rowBytes = static_cast<size_t>((width_ + 7) / 8);
    const auto ink = [&](int sx, int sy) {
        return (bits_[rowBytes * static_cast<size_t>(sy) + static_cast<size_t>(sx >> 3)] &
                (0x80u >> (sx & 7))) != 0;
    };
    const auto mark = [](uint8_t* out, int from, int to) {
        for (int x = from; x < to; ++x)
            out[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
    };
    const Landing along = landing(turned ? height_ : width_, width);
    // Every canvas line takes the ink of all the page lines that land on it, so that a line
    // one pixel thick survives shrinking; a line that repeats its predecessor's is copied.
    const Spans across = stretch(turned ? width_ : height_, lines);
    for (int y = 0; y < lines; ++y) {
        uint8_t* out = canvas.data() + outBytes * static_cast<size_t>(y);
        if (y > 0 && across.lo[y] == across.lo[y - 1] && across.hi[y] == across.hi[y - 1]) {
            std::memcpy(out, out - outBytes, outBytes);
            continue;
        }
        if (!turned) {
            // A page is mostly paper, so only the source's ink is visited.
            for (int sy = across.lo[y]; sy < across.hi[y]; ++sy) {
                const uint8_t* in = bits_.data() + rowBytes * static_cast<size_t>(sy);
                for (size_t b = 0; b < rowBytes; ++b) {
                    if (!in[b])
                        continue;
                    const int sx0 = static_cast<int>(b * 8);
                    for (int sx = sx0; sx < std::min(width_, sx0 + 8); ++sx) {
                        if (ink(sx, sy))
                            mark(out, along.first[sx], along.end[sx]);
                    }
                }
            }
            continue;
        }
        // A quarter turn clockwise: the page's top edge along the canvas's right edge, its left
        // edge along the top; page columns land on canvas lines, page lines on canvas columns
        // counted from the right.
        for (int sx = across.lo[y]; sx < across.hi[y]; ++sx) {
            for (int sy = 0; sy < height_; ++sy) {
                if (ink(sx, sy))
                    mark(out, width - along.end[sy], width - along.first[sy]);
            }
        }
    }
}

bool CPdfPages::finish(std::string& error) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ <= 0)
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    const auto ended = fax::platform::waitProcess(pid_, std::max<int>(0, left.count()));
    pid_ = -1;
    if (!ended.exited || ended.exitCode != 0) {
        error = ended.timedOut ? "Ghostscript took too long"
                               : "Ghostscript could not draw the document";
        return false;
    }
    return true;
}

}  // namespace fax::render
