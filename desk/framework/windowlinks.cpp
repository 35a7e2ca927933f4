/*
 * Keeps the table in a function-local static, built empty on first use.
 */
#include "desk/framework/windowlinks.h"

FaxWindowLinks& faxWindowLinks() {
    static FaxWindowLinks links;
    return links;
}
