// Fax drafts and RTF from other writers: the draft file's body and attachment lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desk/compose/coxfile.h"
#include "desk/compose/draftrtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fax::rtf::ReadResult body = fax::rtf::read(bytes);
    if (body.consumed > size || body.document.paragraphs.empty())
        std::abort();
    const fax::cox::Draft draft = fax::cox::read(bytes);
    // What the reader made, written again, reads back to the same file, and the body never
    // holds the attachment marker.
    const std::string again = fax::cox::write(draft);
    const std::string rtf = fax::rtf::write(draft.body);
    if (rtf.find(fax::cox::kAttachmentMarker) != std::string::npos)
        std::abort();
    const fax::cox::Draft reread = fax::cox::read(again);
    if (fax::cox::write(reread) != again || reread.attachments.size() > draft.attachments.size())
        std::abort();
    return 0;
}
