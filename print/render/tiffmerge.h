#pragma once
// Joins TIFF files page after page into one fax TIFF coded as CCITT Group 3 two-dimensional with
// fill bits, copying each page as libtiff's tiffcp does with "-c g3:2d:fill".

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
// each input the merge waits `pauseMs` milliseconds. The output is written beside its target
// and put in place only when every page was copied, so a failure leaves an earlier file as it
// was. Any thread; blocks for the pauses.
[[nodiscard]] int mergeTiffFiles(const std::vector<std::string>& args, int pauseMs);

}  // namespace fax::render
