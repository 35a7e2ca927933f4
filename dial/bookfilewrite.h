#pragma once
// Puts a finished book file image on disk through the safe save (platform/safefile.h), so the
// target is either the old book or the new one, never a partial file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/safefile.h"

namespace fax::dial {

// A book file written piece by piece through the safe save: room for the header first, the body
// after it, the header put in its room at the end.
class CBookFileWriter {
public:
    CBookFileWriter(const char* target, std::size_t headerSize);

    // False once creating or writing failed.
    bool Ok() const { return m_file.result() && !m_error; }
    // Appends body bytes; false once anything failed.
    bool Write(const unsigned char* data, std::size_t size);
    // Puts the header in its room and replaces the target; the result as WriteBookFile's. With
    // fileHash, the SHA-256 of the whole file written (32 bytes) goes there.
    std::uint32_t Commit(const unsigned char* header, unsigned char* fileHash);

private:
    fax::platform::PendingFile m_file;
    std::size_t m_headerSize;
    int m_error = 0;  // a failure of this writer's own steps
};

// 1 written and in place; 6 the temporary file cannot be created; 8 writing or flushing failed;
// 19 the temporary file could not replace the target. On failure the target is untouched and the
// temporary file is removed. The new file keeps the permission bits of the book it replaces.
std::uint32_t WriteBookFile(std::size_t size, const char* target, const unsigned char* image);

constexpr std::size_t BOOK_WRITE_PIECE = 65535;

// Copies a file through the safe save, so the target is replaced whole or not at all. False with
// the reason in error.
[[nodiscard]] bool CopyFileWhole(const std::string& from, const std::string& to,
                                 std::string& error);

}  // namespace fax::dial
