#pragma once
// The byte store under a compound file: positioned reads and writes on one open file. The
// POSIX implementation is what compound files use; tests put a wrapper around it (see
// setFileIoWrapper) to make writes or reads fail at a chosen point.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace fax::cfb {

class FileIo {
public:
    virtual ~FileIo() = default;
    // Reads up to n bytes at offset; *got is the number read (short at the end of the file).
    // False on an I/O error.
    virtual bool readAt(std::uint64_t offset, void* buffer, std::size_t n, std::size_t* got) = 0;
    // Writes all n bytes at offset, growing the file as needed. False on an I/O error.
    [[nodiscard]] virtual bool writeAt(std::uint64_t offset, const void* data, std::size_t n) = 0;
    // Writes the pieces one after the other from offset, in one call where the store can (the
    // default writes them one by one). False on an I/O error.
    struct Piece {
        const void* data;
        std::size_t size;
    };
    [[nodiscard]] virtual bool writeGather(std::uint64_t offset, const Piece* pieces,
                                           std::size_t count);
    // Sets the file's length (grows with zero bytes). False on an I/O error.
    virtual bool setLength(std::uint64_t length) = 0;
    // The file's current length.
    virtual std::uint64_t length() = 0;
    // Waits until what was written is on the medium. False on an I/O error. The default has
    // nothing to wait for (a store in memory).
    virtual bool sync();
};

// Takes over an open descriptor (closed by the destructor).
std::unique_ptr<FileIo> makePosixFileIo(int fd);

// A file held in memory: *bytes is the file's content and must outlive the object.
std::unique_ptr<FileIo> makeMemoryFileIo(std::string* bytes);

// Tests only: every compound file opened or created afterwards reaches its bytes through
// wrapper(real io). An empty function removes the wrapper. Not for use while files are open.
using FileIoWrapper = std::function<std::unique_ptr<FileIo>(std::unique_ptr<FileIo>)>;
void setFileIoWrapper(FileIoWrapper wrapper);
std::unique_ptr<FileIo> wrapFileIo(std::unique_ptr<FileIo> io);

}  // namespace fax::cfb
