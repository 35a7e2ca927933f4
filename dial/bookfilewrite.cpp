#include "dial/bookfilewrite.h"

#include "dial/faxdialphysics.h"
#include "platform/safefile.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace fax::dial {

std::uint32_t WriteBookFile(std::size_t size, const char* target, const unsigned char* image) {
    using fax::platform::SaveStep;
    // A new book is the user's alone; an existing one keeps its mode.
    fax::platform::PendingFile file(target);
    for (std::size_t done = 0; file.result() && done < size;) {
        const std::size_t piece = std::min(size - done, BOOK_WRITE_PIECE);
        if (!file.write(std::string_view(reinterpret_cast<const char*>(image) + done, piece)))
            break;
        done += piece;
    }
    const fax::platform::SaveResult result = file.result() ? file.commit() : file.result();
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

bool CopyFileWhole(const std::string& from, const std::string& to, std::string& error) {
    const fax::platform::SaveResult result = fax::platform::saveCopy(from, to);
    if (!result)
        error = std::strerror(result.error);
    return static_cast<bool>(result);
}

}  // namespace fax::dial
