/*
 * Holds one shared set of password callbacks and decides from them whether local folders may be
 * listed, asking the user only as a last resort.
 */
#include "desk/lists/localpasswordgate.h"

#include "platform/text.h"

LocalPasswordLinks& localPasswordLinks() {
    static LocalPasswordLinks links;
    return links;
}

bool unlockLocalFolders() {
    const LocalPasswordLinks& links = localPasswordLinks();
    const std::string stored =
        links.getLocalPassword ? fax::text::trim(links.getLocalPassword()) : std::string();
    if (stored.empty())
        return true;
    auto matches = [&](const std::string& typed) {
        return links.matches ? links.matches(typed, stored) : typed == stored;
    };
    if (links.getEnteredPassword && matches(links.getEnteredPassword()))
        return true;
    const std::string typed =
        links.askLocalPassword ? fax::text::trim(links.askLocalPassword()) : std::string();
    // A cancelled question arrives as an empty string, which plain equality refuses since stored
    // is not empty here.
    return matches(typed);
}
