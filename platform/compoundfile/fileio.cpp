#include "platform/compoundfile/fileio.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace fax::cfb {

namespace {

class PosixFileIo final : public FileIo {
public:
    explicit PosixFileIo(int fd) : fd_(fd) {}
    ~PosixFileIo() override { ::close(fd_); }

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
        const auto* in = static_cast<const unsigned char*>(data);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t w = ::pwrite(fd_, in + done, n - done, static_cast<off_t>(offset + done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    }

    bool setLength(std::uint64_t length) override {
        return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
    }

    std::uint64_t length() override {
        const off_t end = ::lseek(fd_, 0, SEEK_END);
        return end < 0 ? 0 : static_cast<std::uint64_t>(end);
    }

private:
    int fd_;
};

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
    static constexpr std::uint64_t kLimit = 1ull << 30;
    std::string* bytes_;
};

FileIoWrapper& wrapperSlot() {
    static FileIoWrapper wrapper;
    return wrapper;
}

}  // namespace

std::unique_ptr<FileIo> makeMemoryFileIo(std::string* bytes) {
    return std::make_unique<MemoryFileIo>(bytes);
}

std::unique_ptr<FileIo> makePosixFileIo(int fd) {
    return std::make_unique<PosixFileIo>(fd);
}

void setFileIoWrapper(FileIoWrapper wrapper) {
    wrapperSlot() = std::move(wrapper);
}

std::unique_ptr<FileIo> wrapFileIo(std::unique_ptr<FileIo> io) {
    if (wrapperSlot())
        return wrapperSlot()(std::move(io));
    return io;
}

}  // namespace fax::cfb
