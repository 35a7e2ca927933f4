/*
 * Puts positioned reads and writes, length and sync behind one interface, over either a POSIX
 * descriptor or a string in memory. The make functions build the objects, and wrapFileIo passes
 * one through a process-wide wrapper when one is set. Failures come back as false, with no error
 * code. The descriptor version follows the file's length itself, so its write paths and setLength
 * must keep that value right or mark it unknown.
 */
#include "platform/compoundfile/fileio.h"

#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace fax::cfb {

namespace {

// Owns the descriptor and closes it on destruction.
class PosixFileIo final : public FileIo {
public:
    explicit PosixFileIo(int fd) : fd_(fd) {}
    ~PosixFileIo() override { ::close(fd_); }

    // Repeats pread until n bytes are in or the file ends, so true with *got below n means the end
    // was reached. On false *got is left unset.
    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return false;
            if (r == 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        *got = done;
        return true;
    }

    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        const Piece piece{data, n};
        return writeGather(offset, &piece, 1);
    }

    bool writeGather(std::uint64_t offset, const Piece* pieces, std::size_t count) override {
        std::vector<iovec> vec;
        vec.reserve(count);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Empty pieces are dropped because a pwritev of nothing but empty pieces returns 0,
            // which is taken as a failure below.
            if (pieces[i].size == 0)
                continue;
            vec.push_back({const_cast<void*>(pieces[i].data), pieces[i].size});
            total += pieces[i].size;
        }
        // Short writes resume where they stopped.
        std::size_t first = 0;
        std::uint64_t at = offset;
        while (first < vec.size()) {
            // One call takes at most IOV_MAX pieces; the rest go out in later rounds.
            const int n = static_cast<int>(std::min<std::size_t>(vec.size() - first, IOV_MAX));
            const ssize_t w = ::pwritev(fd_, vec.data() + first, n, static_cast<off_t>(at));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                lengthKnown_ = false;  // a part may have reached the file
                return false;
            }
            at += static_cast<std::uint64_t>(w);
            auto left = static_cast<std::size_t>(w);
            // Pieces of 512, 512 and 100 bytes with w = 700: the first is dropped, left becomes
            // 188, and the second resumes at its byte 188 with 324 to go.
            while (first < vec.size() && left >= vec[first].iov_len)
                left -= vec[first++].iov_len;
            if (left > 0) {
                vec[first].iov_base = static_cast<unsigned char*>(vec[first].iov_base) + left;
                vec[first].iov_len -= left;
            }
        }
        // A write can only extend the file. An unknown length stays unknown, and length() asks for
        // it when needed.
        if (lengthKnown_)
            length_ = std::max(length_, offset + total);
        return true;
    }

    bool setLength(std::uint64_t length) override {
        // After a failed ftruncate the length counts as unknown, so the value stored next is not
        // used.
        lengthKnown_ = ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
        length_ = length;
        return lengthKnown_;
    }

    bool sync() override {
        for (;;) {
            if (::fdatasync(fd_) == 0)
                return true;
            if (errno != EINTR)
                return false;
        }
    }

    // Only this object writes the file (it is opened for exclusive use): its length is asked
    // of the system once and then followed.
    std::uint64_t length() override {
        if (!lengthKnown_) {
            // Moving the descriptor's position disturbs nothing, as pread and pwritev take their
            // own offsets. A failed lseek gives 0 and is tried again on the next call.
            const off_t end = ::lseek(fd_, 0, SEEK_END);
            if (end < 0)
                return 0;
            length_ = static_cast<std::uint64_t>(end);
            lengthKnown_ = true;
        }
        return length_;
    }

private:
    int fd_;
    std::uint64_t length_ = 0;
    bool lengthKnown_ = false;
};

// Works on the caller's string without owning it, so the string must outlive this object. Gathered
// writes and sync use the base class versions.
class MemoryFileIo final : public FileIo {
public:
    explicit MemoryFileIo(std::string* bytes) : bytes_(bytes) {}

    bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) override {
        *got = offset >= bytes_->size() ? 0 : std::min<std::uint64_t>(n, bytes_->size() - offset);
        if (*got)
            bytes_->copy(static_cast<char*>(buffer), *got, offset);
        return true;
    }
    bool writeAt(std::uint64_t offset, const void* data, std::size_t n) override {
        if (offset + n > kLimit)
            return false;
        // Growing comes first because replace throws when offset lies past the end. Any gap is
        // filled with zero bytes.
        if (bytes_->size() < offset + n)
            bytes_->resize(offset + n);
        bytes_->replace(offset, n, static_cast<const char*>(data), n);
        return true;
    }
    bool setLength(std::uint64_t length) override {
        if (length > kLimit)
            return false;
        bytes_->resize(length);
        return true;
    }
    std::uint64_t length() override { return bytes_->size(); }

private:
    // 1 GiB; a length of exactly this much is still accepted.
    static constexpr std::uint64_t kLimit = 1ull << 30;
    std::string* bytes_;
};

// A function-local static is built on first use, so a wrapper can be set even during static
// initialization.
FileIoWrapper& wrapperSlot() {
    static FileIoWrapper wrapper;
    return wrapper;
}

}  // namespace

// Fallback with one writeAt per piece; when one fails, the pieces before it stay written.
bool FileIo::writeGather(std::uint64_t offset, const Piece* pieces, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (pieces[i].size > 0 && !writeAt(offset, pieces[i].data, pieces[i].size))
            return false;
        offset += pieces[i].size;
    }
    return true;
}

bool FileIo::sync() {
    return true;
}

std::unique_ptr<FileIo> makeMemoryFileIo(std::string* bytes) {
    return std::make_unique<MemoryFileIo>(bytes);
}

std::unique_ptr<FileIo> makePosixFileIo(int fd) {
    return std::make_unique<PosixFileIo>(fd);
}

void setFileIoWrapper(FileIoWrapper wrapper) {
    wrapperSlot() = std::move(wrapper);
}

// Ownership goes to the wrapper, and whatever it returns takes the place of io.
std::unique_ptr<FileIo> wrapFileIo(std::unique_ptr<FileIo> io) {
    if (wrapperSlot())
        return wrapperSlot()(std::move(io));
    return io;
}

}  // namespace fax::cfb
