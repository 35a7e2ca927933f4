#pragma once
// The fax draft file (".cox"): the draft's rich text as RTF, then one line per attachment,
// "\n" marker path "\n", appended directly after the RTF's closing brace. Plain C++ without Qt;
// any thread.

#include <string>
#include <string_view>
#include <vector>

#include "desk/compose/draftrtf.h"

namespace fax::cox {

inline constexpr std::string_view kAttachmentMarker = "ATTACHMENT&PRE--";

struct Draft {
    rtf::Document body;
    std::vector<std::string> attachments;  // full paths, in the draft's order
};

// The attachment lines of the paths, in order. A path cannot hold a line break in this format:
// carriage returns and line feeds are left out of it.
std::string attachmentLines(const std::vector<std::string>& paths);
// Every line of the file that holds the marker anywhere gives an attachment: the rest of the
// line after the marker, without its line break. Lines of any length are read whole.
std::vector<std::string> readAttachments(std::string_view file);

// The file's bytes.
std::string write(const Draft& draft);
// Any bytes: the RTF body (read up to its closing brace) and the attachment lines.
Draft read(std::string_view file);

// The file at path through the safe save; false with the last error set when it cannot be
// written (the old file then stays as it was).
bool saveFile(const std::string& path, const Draft& draft);
// False with the last error set when the file cannot be read; the draft is then left empty.
bool loadFile(const std::string& path, Draft& draft);

}  // namespace fax::cox
