#pragma once
// Texts of the server link: blank trimming, the lists of ids that the local store keeps, and
// the appliance's reply to a submission.

#include <cstdio>
#include <string>
#include <string_view>

namespace fax::host {

// Blanks (space, tab, CR, LF) removed at both ends.
inline std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Whether `id` is one of the entries of a kept record list (":id1:id2..."). Entries are
// compared whole, so "1.tif" is not taken for "11.tif"; an empty id counts as listed.
inline bool recordListHas(std::string_view list, std::string_view id) {
    if (id.empty())
        return true;
    for (std::size_t at = list.find(id); at != std::string_view::npos; at = list.find(id, at + 1)) {
        const std::size_t end = at + id.size();
        if ((at == 0 || list[at - 1] == ':') && (end == list.size() || list[end] == ':'))
            return true;
    }
    return false;
}

// The job number of a "Job %d submitted" reply; 0 when the reply does not read so.
inline int submittedJob(const std::string& reply) {
    int job = 0;
    int matched = 0;  // the whole text, not just its number
    if (std::sscanf(reply.c_str(), "Job %d submitted%n", &job, &matched) != 1 || matched == 0)
        return 0;
    return job;
}

}  // namespace fax::host
