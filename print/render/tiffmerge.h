#pragma once
// Joins TIFF files page after page into one fax TIFF coded as CCITT Group 3 two-dimensional with
// fill bits, copying each page as libtiff's tiffcp does with "-c g3:2d:fill".

#include <chrono>
#include <string>
#include <vector>

namespace fax::render {

enum : int {
    kMergeOk = 0,
    kMergeCannotCreate = -2,  // the output cannot be created or put in place
    kMergeCannotOpen = -3,    // an input cannot be opened, or its directory list is malformed
    kMergeCopyFailed = 1,     // a directory could not be copied or written
};

// `args`: the input paths in order, then the output path. An input may name its directories
// after the path ("a.tif,0,2": directories 0 and 2); a plain path takes all of them. Before
// reading an input the merge waits until it is written (waitUntilWritten, settling for
// kSettle), at most `waitMs` milliseconds for each (0: inputs are read as they are); one still
// being written then counts as not opened. The output is written beside its target and put in
// place only when every page was copied, so a failure leaves an earlier file as it was. Any
// thread; blocks while it waits.
[[nodiscard]] int mergeTiffFiles(const std::vector<std::string>& args, int waitMs);

// How long a file's size and time must stay the same to count as written where the system
// cannot tell whether a writer still has it open.
inline constexpr std::chrono::milliseconds kSettle{200};

// Waits until nothing writes the file any more: no process has it open for writing (asked of
// the system unless `askWriters` is false; a file of another owner or on a file system that
// cannot tell is not asked), else its size and modification time have stayed the same for
// `settle`. True once it is written, also at once for a path that cannot be opened (reading it
// fails later); false when it is still being written after `limit`, or once the calling
// thread's work is asked to stop (common/workstop.h).
bool waitUntilWritten(const std::string& path, std::chrono::milliseconds limit,
                      std::chrono::milliseconds settle, bool askWriters = true);

}  // namespace fax::render
