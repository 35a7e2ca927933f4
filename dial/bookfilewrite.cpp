/*
 * Writes dial book files through the platform's pending-file save and turns the outcome into
 * CFaxDialPhysics book codes. CBookFileWriter leaves room for the header, appends the body with
 * Write, and fills the room in Commit, which can also hash the file before it replaces the target.
 * A failed step makes the later ones do nothing, and the code comes out of Commit, so Commit is
 * called even after a failed Write.
 */
#include "dial/bookfilewrite.h"

#include "dial/dialcrypto.h"
#include "dial/faxdialphysics.h"
#include "platform/safefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace fax::dial {

namespace {

std::uint32_t BookResult(const fax::platform::SaveResult& result) {
    using fax::platform::SaveStep;
    switch (result.failed) {
        case SaveStep::None:
            return CFaxDialPhysics::BOOK_SUCCESS;
        case SaveStep::Create:
            return CFaxDialPhysics::BOOK_CANNOT_CREATE;
        case SaveStep::Write:
            return CFaxDialPhysics::BOOK_WRITE_FAILED;
        case SaveStep::Replace:
            break;
    }
    return CFaxDialPhysics::BOOK_CANNOT_REPLACE;
}

// Writes all of the bytes at the offset; false with errno set on failure.
bool WriteAt(int fd, const unsigned char* data, std::size_t size, off_t offset) {
    // pwrite may write less than asked: if 60 of 100 bytes go out, the next round writes 40 at an
    // offset 60 higher. An interrupted call is simply repeated.
    while (size) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 sets no errno, and Commit stores errno as its error, where 0 would
            // read as success.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// SHA-256 of the file; false on a read error.
bool HashFile(const std::string& path, unsigned char* out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    CSha256Stream hash;
    std::vector<unsigned char> piece(BOOK_WRITE_PIECE);
    // Reading in pieces keeps memory use independent of the book's size; a read of 0 bytes is the
    // end of the file.
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.Add(piece.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    if (!hash.Ok())
        return false;
    hash.Finish(out);
    return true;
}

}  // namespace

// A new book is the user's alone; an existing one keeps its mode.
CBookFileWriter::CBookFileWriter(const char* target, std::size_t headerSize)
    : m_file(target), m_headerSize(headerSize) {
    // Body bytes start right after the header's room. With a header size of 0 this stays at the
    // start of the file.
    if (m_file.result() && ::lseek(m_file.fd(), static_cast<off_t>(headerSize), SEEK_SET) < 0)
        m_error = errno;
}

bool CBookFileWriter::Write(const unsigned char* data, std::size_t size) {
    return m_file.result() && !m_error &&
           m_file.write(std::string_view(reinterpret_cast<const char*>(data), size));
}

std::uint32_t CBookFileWriter::Commit(const unsigned char* header, unsigned char* fileHash) {
    // The header goes in last, so it may hold values known only once the body is written. With a
    // header size of 0 nothing is written.
    if (m_file.result() && !m_error && !WriteAt(m_file.fd(), header, m_headerSize, 0))
        m_error = errno;
    // Hashing has to follow the header write, or the digest would miss the final header.
    if (m_file.result() && !m_error && fileHash && !HashFile(m_file.path(), fileHash))
        m_error = errno;
    // A failure in the writer's own steps closes the file without committing it and is reported as
    // a write failure.
    if (m_file.result() && m_error) {
        m_file.close();
        return BookResult({fax::platform::SaveStep::Write, m_error});
    }
    return BookResult(m_file.result() ? m_file.commit() : m_file.result());
}

std::uint32_t WriteBookFile(std::size_t size, const char* target, const unsigned char* image) {
    CBookFileWriter file(target, 0);
    for (std::size_t done = 0; done < size;) {
        // An image of 150000 bytes goes out as 65535, 65535 and 18930.
        const std::size_t piece = std::min(size - done, BOOK_WRITE_PIECE);
        if (!file.Write(image + done, piece))
            break;
        done += piece;
    }
    return file.Commit(image, nullptr);
}

bool CopyFileWhole(const std::string& from, const std::string& to, std::string& error) {
    const fax::platform::SaveResult result = fax::platform::saveCopy(from, to);
    if (!result)
        error = std::strerror(result.error);
    return static_cast<bool>(result);
}

}  // namespace fax::dial
