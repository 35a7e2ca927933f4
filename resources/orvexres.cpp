/*
 * Serves texts and binary resources from constant tables built into the library. Texts are found
 * by binary search on their id, other resources by a linear scan on kind and id. Nothing is
 * changed after loading, so calls need no order or locking.
 */
#include "resources/orvexres.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "orvexres_data.inc"     // generated: ORVEXRES_DATA, sorted by kind and id
#include "orvexres_strings.inc"  // generated: kStrings[], sorted by id

namespace {
struct Entry {
    unsigned id;
    const char* text;
};
constexpr Entry kTable[] = {ORVEXRES_STRINGS};

struct DataEntry {
    const char* kind;
    unsigned id;
    const unsigned char* bytes;
    std::size_t size;
};
constexpr DataEntry kData[] = {ORVEXRES_DATA};
}  // namespace

extern "C" const char* OrvexRes_GetString(unsigned id) {
    // Finds the first id not below the one asked for: with 10 and 20, asking for 15 lands on 20,
    // and the comparison then gives null.
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, unsigned v) { return e.id < v; });
    return it != std::end(kTable) && it->id == id ? it->text : nullptr;
}

extern "C" std::size_t OrvexRes_GetStringCount() {
    return std::size(kTable);
}

extern "C" unsigned OrvexRes_GetStringId(std::size_t index) {
    // 0 marks an index past the end; the table generator accepts no id 0.
    return index < std::size(kTable) ? kTable[index].id : 0;
}

extern "C" const unsigned char* OrvexRes_GetData(const char* kind, unsigned id, std::size_t* size) {
    if (!kind)
        return nullptr;
    for (const DataEntry& e : kData) {
        if (e.id == id && std::strcmp(e.kind, kind) == 0) {
            // `size` may be null, and is left unchanged when nothing matches.
            if (size)
                *size = e.size;
            return e.bytes;
        }
    }
    return nullptr;
}
