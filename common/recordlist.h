#pragma once
// The lists of server ids that the local store keeps per appliance queue (":id1:id2..."): the
// local store writes them, the server link reads them to skip records already copied.

#include <cstddef>
#include <string>
#include <string_view>

namespace fax {

// Whether `id` is one of the entries of a kept record list. Entries are compared whole, so
// "1.tif" is not taken for "11.tif"; an empty id counts as listed.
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

// The list with `id` appended unless it is listed, cut to its last `limit` characters; a cut
// never leaves part of an id at the front.
inline std::string recordListAdd(std::string list, std::string_view id, std::size_t limit) {
    if (recordListHas(list, id))
        return list;
    list += ':';
    list += id;
    if (list.size() > limit) {
        list.erase(0, list.size() - limit);
        if (list.front() != ':') {
            const std::size_t next = list.find(':');
            list.erase(0, next == std::string::npos ? list.size() : next);
        }
    }
    return list;
}

}  // namespace fax
