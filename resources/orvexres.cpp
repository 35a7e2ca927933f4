#include "resources/orvexres.h"

#include <algorithm>
#include <iterator>

#include "orvexres_strings.inc"  // generated: kStrings[], sorted by id

namespace {
struct Entry {
    unsigned id;
    const char* text;
};
constexpr Entry kTable[] = {ORVEXRES_STRINGS};
}  // namespace

extern "C" const char* OrvexRes_GetString(unsigned id) {
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, unsigned v) { return e.id < v; });
    return it != std::end(kTable) && it->id == id ? it->text : nullptr;
}

extern "C" std::size_t OrvexRes_GetStringCount() {
    return std::size(kTable);
}

extern "C" unsigned OrvexRes_GetStringId(std::size_t index) {
    return index < std::size(kTable) ? kTable[index].id : 0;
}
