/*
 * Builds a display text from a string resource by copying it and putting the arguments in place of
 * its fields.
 */
#include "host/link/refreshtext.h"

#include "platform/resourcechain.h"

namespace fax::host {

std::string formatTextArgs(unsigned id, std::initializer_list<std::string> args) {
    const std::string pattern = fax::platform::loadString(id);
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign before any other letter, or at the very end, is copied as ordinary text.
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
            if (next != args.end())
                out += *next++;
            ++i;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

}  // namespace fax::host
