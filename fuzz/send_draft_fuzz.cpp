// Send drafts from anywhere (they are mailed and copied): the ".dox" file's keys and lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "desk/compose/senddraftfile.h"
#include "fuzz/fuzzfiles.h"

namespace {

bool same(const fax::dox::SendDraft& a, const fax::dox::SendDraft& b) {
    return fax::dox::destinationsText(a.destinations) ==
               fax::dox::destinationsText(b.destinations) &&
           a.attachments == b.attachments && a.comments == b.comments && a.isFlow == b.isFlow &&
           a.isStamped == b.isStamped && a.stampedFile == b.stampedFile &&
           a.flowReceiverUid == b.flowReceiverUid && a.flowReceiverLogin == b.flowReceiverLogin &&
           a.flowReceiverGecos == b.flowReceiverGecos && a.flowTagline == b.flowTagline &&
           a.flowJobinfo == b.flowJobinfo;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = (fuzz::workDir() / "draft.dox").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The first write makes the text canonical (quotes, line breaks, bytes that are not GBK);
    // from then on what is written reads back the same.
    const fax::dox::SendDraft first = fax::dox::loadFile(path);
    if (!fax::dox::saveFile(path, first))
        return 0;
    const fax::dox::SendDraft second = fax::dox::loadFile(path);
    if (!fax::dox::saveFile(path, second) || !same(second, fax::dox::loadFile(path)))
        std::abort();
    return 0;
}
