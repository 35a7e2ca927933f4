#pragma once
// Texts of the server link: the lists of ids that the local store keeps, and the appliance's
// replies to a submission and to the start of a download.

#include <string>
#include <string_view>

#include "common/recordlist.h"
#include "platform/text.h"

namespace fax::host {

using fax::recordListHas;

// The job number of a "Job %d submitted" reply; 0 when the reply does not read so.
inline int submittedJob(const std::string& reply) {
    int job = 0;
    // The whole text must read so, not just its number.
    return fax::text::scanText(reply, "Job %d submitted", {&job}).complete ? job : 0;
}

// The size a download's opening reply announces ("... for fax1.tif (12345 bytes)."); -1 when
// the reply names none.
inline long long announcedBytes(std::string_view reply) {
    const std::size_t end = reply.rfind(" bytes)");
    if (end == std::string_view::npos)
        return -1;
    const std::size_t open = reply.rfind('(', end);
    if (open == std::string_view::npos || open + 1 == end || end - open > 19)
        return -1;
    long long value = 0;
    for (std::size_t i = open + 1; i < end; ++i) {
        if (reply[i] < '0' || reply[i] > '9')
            return -1;
        value = value * 10 + (reply[i] - '0');
    }
    return value;
}

}  // namespace fax::host
