#pragma once
// Texts of the server link: the lists of ids that the local store keeps, and the appliance's
// reply to a submission.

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

}  // namespace fax::host
