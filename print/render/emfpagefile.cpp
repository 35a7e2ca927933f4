/*
 * Has a separate program draw an EMF page and reads the result from its pipe, so a crash while
 * drawing does not take the caller down. drawEmfPageFile starts the program, and CPageReader
 * collects the reply through waitReadable, which watches the deadline and the stop callback. The
 * reply is a kind byte, then either a reason or five numbers and the pixels. Its sizes are checked
 * before memory is reserved for them. CDrawingProcess cleans up on early returns.
 */
#include "print/render/emfpagefile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "platform/paths.h"
#include "platform/process.h"

namespace fax::render {

namespace {

using Clock = std::chrono::steady_clock;

// The drawing program's output, read with one deadline for the whole page.
class CPageReader {
public:
    // Keeps a reference to `stopped`, so the callback must outlive the reader.
    CPageReader(int fd, Clock::time_point deadline, const std::function<bool()>& stopped)
        : fd_(fd), deadline_(deadline), stopped_(stopped) {}

    // Reads exactly `size` bytes; false at the end of the output, on a read error or late.
    bool read(void* to, size_t size) {
        auto* at = static_cast<uint8_t*>(to);
        // A pipe may deliver a page in many pieces, so reading goes on until the full size has
        // arrived.
        while (size > 0) {
            const ssize_t n = next(at, size);
            if (n <= 0)
                return false;
            at += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    // True when the output ends here.
    bool atEnd() {
        // Waits until the program closes its output or the deadline passes. A timeout or read
        // error gives -1 and so counts as not ended.
        uint8_t extra;
        return next(&extra, 1) == 0;
    }

    bool late() const { return late_; }
    bool wasStopped() const { return wasStopped_; }

private:
    ssize_t next(uint8_t* to, size_t size) {
        while (true) {
            // Waiting first keeps read() from blocking past the deadline. An interrupted read
            // waits again against the same deadline.
            const PipeWait waited = waitReadable(fd_, deadline_, stopped_);
            if (waited != PipeWait::Ready) {
                (waited == PipeWait::Stopped ? wasStopped_ : late_) = true;
                return -1;
            }
            const ssize_t n = ::read(fd_, to, size);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    int fd_;
    Clock::time_point deadline_;
    const std::function<bool()>& stopped_;
    bool late_ = false;
    bool wasStopped_ = false;
};

// The program and its pipe; a program that has not been waited for is killed.
struct CDrawingProcess {
    // The value -1 means nothing to clean up; reap() restores it so the destructor does not act on
    // a closed descriptor or a finished process.
    pid_t pid = -1;
    int fd = -1;
    ~CDrawingProcess() {
        if (fd >= 0)
            ::close(fd);
        // The test matters because kill() with -1 would signal every process the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            fax::platform::waitProcess(pid, -1);
        }
    }
};

// Standard resolution halves the fine line count, rounding down: 2201 fine lines must come with
// 1100 lines. The minimum of 2 keeps that half above zero.
bool validLayout(const FaxPageLayout& l, bool fine) {
    const bool knownWidth =
        l.width == 1728 || l.width == 2048 || l.width == 2432 || l.width == 1216;
    return knownWidth && l.fineLines >= 2 && l.fineLines <= kMaxFineLines &&
           l.lines == (fine ? l.fineLines : l.fineLines / 2) &&
           l.yDpi == (fine ? kFaxFineDpi : kFaxStandardDpi);
}

}  // namespace

// The time left is computed anew each round, so interruptions do not extend the deadline. A stop
// wins over data already waiting. A closed pipe counts as Ready, and the following read then
// reports the end; a poll error other than an interruption is returned as Late.
PipeWait waitReadable(int fd, Clock::time_point deadline, const std::function<bool()>& stopped) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (stopped && stopped())
            return PipeWait::Stopped;
        // With a stop callback the wait is cut into slices so that a stop is noticed soon; without
        // one a single poll covers all the time left.
        const int wait = stopped ? std::min<int>(static_cast<int>(left.count()), kStopCheckMs)
                                 : static_cast<int>(left.count());
        pollfd p{fd, POLLIN, 0};
        const int ready = left.count() > 0 ? ::poll(&p, 1, wait) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        // Only a slice ran out, not the deadline. With one slice or less remaining, the poll
        // covered all of it and the result is Late.
        if (ready == 0 && left.count() > kStopCheckMs && stopped)
            continue;
        return ready > 0 ? PipeWait::Ready : PipeWait::Late;
    }
}

// `layout` changes only on success, but `canvas` may hold a partial page after a failure.
bool drawEmfPageFile(const std::string& pagePath, bool fine, bool rotate, FaxPageLayout& layout,
                     std::vector<uint8_t>& canvas, std::string& error, int timeoutMs,
                     const std::function<bool()>& stopped) {
    const std::string program = fax::platform::installRoot() + "bin/FaxEmfPage";
    CDrawingProcess process;
    fax::platform::SpawnOptions options;
    options.outputFd = &process.fd;
    const auto started = fax::platform::startProcess(
        {program, pagePath, fine ? "1" : "0", rotate ? "1" : "0"}, options);
    if (!started.started) {
        error = "the page drawing program " + program + " cannot be started: " + started.error;
        return false;
    }
    process.pid = started.pid;
    // One deadline covers the reply and the program's exit together, so a slow trickle of bytes
    // cannot stretch the limit.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    CPageReader reader(process.fd, deadline, stopped);

    // Closes the pipe and waits for the program's end, until the deadline.
    auto reap = [&] {
        ::close(process.fd);
        process.fd = -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Time already used up becomes 0, not a negative value like the -1 the destructor passes.
        const auto ended = fax::platform::waitProcess(process.pid, std::max<int>(0, left.count()));
        process.pid = -1;
        return ended;
    };
    // What went wrong with the output: the program's own end tells more when it crashed.
    auto broken = [&](const char* what) {
        // A stop or timeout is reported first, without waiting for the program again; `process`
        // kills it on return.
        if (reader.wasStopped()) {
            error = "the conversion was stopped";
            return false;  // the program is killed with `process`
        }
        if (reader.late()) {
            error = "the page took too long to draw";
            return false;
        }
        const auto ended = reap();
        // Exit codes above 128 are read as 128 plus the signal number, so 139 is reported as
        // signal 11.
        if (ended.exited && ended.exitCode > 128)
            error = "the page drawing program crashed (signal " +
                    std::to_string(ended.exitCode - 128) + ")";
        else
            error = what;
        return false;
    };

    char kind = 0;
    if (!reader.read(&kind, 1))
        return broken("the page drawing program sent nothing");
    if (kind == 'E') {
        uint32_t length = 0;
        std::string reason;
        // The length is checked before the resize, so a damaged reply cannot ask for a huge
        // string.
        if (!reader.read(&length, sizeof length) || length > kEmfPageMaxReason)
            return broken("the page drawing program sent a damaged reason");
        reason.resize(length);
        if (!reader.read(reason.data(), length))
            return broken("the page drawing program sent a damaged reason");
        error = reason.empty() ? "the page cannot be drawn" : reason;
        return false;
    }
    // The numbers arrive as raw 32-bit integers in this machine's byte order, in the sequence in
    // which they are assigned below.
    int32_t fields[5] = {};
    if (kind != 'P' || !reader.read(fields, sizeof fields))
        return broken("the page drawing program sent a damaged page");
    FaxPageLayout got;
    got.turned = fields[0] != 0;
    got.width = fields[1];
    got.fineLines = fields[2];
    got.lines = fields[3];
    got.yDpi = fields[4];
    // Has to precede the resize: only known widths and a bounded line count may decide how much
    // memory is taken.
    if ((fields[0] != 0 && fields[0] != 1) || !validLayout(got, fine))
        return broken("the page drawing program sent a damaged page");
    // The canvas has the fine line count even for standard resolution: 1728 by 2200 takes 3801600
    // bytes although `lines` is 1100.
    canvas.resize(static_cast<size_t>(got.width) * static_cast<size_t>(got.fineLines));
    // Even one byte beyond the canvas means the two sides disagree on the format, so the page is
    // refused.
    if (!reader.read(canvas.data(), canvas.size()) || !reader.atEnd())
        return broken("the page drawing program sent a damaged page");

    const auto ended = reap();
    // A complete canvas is not enough; the program must also exit with 0 before the page is
    // accepted.
    if (!ended.exited || ended.exitCode != 0) {
        error = ended.timedOut ? "the page took too long to draw"
                               : "the page drawing program did not end well";
        return false;
    }
    layout = got;
    return true;
}

}  // namespace fax::render
