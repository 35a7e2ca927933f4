#pragma once
// Puts a finished book file image on disk through the safe save (platform/safefile.h), so the
// target is either the old book or the new one, never a partial file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fax::dial {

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
