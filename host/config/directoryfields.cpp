/*
 * Text checks around the address-book commands: outgoing fields are screened before a command is
 * joined, and the new entry's id is cut out of the reply.
 */
#include "host/config/directoryfields.h"

#include "common/faxerrorhelper.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fax::config {

bool fieldsFit(std::initializer_list<std::string_view> fields, const char* breakers) {
    for (const std::string_view field : fields)
        if (field.find_first_of(breakers) != std::string_view::npos) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::ADD_USER_FAILED,
                                         "");
            return false;
        }
    return true;
}

int bracketedId(const std::string& reply) {
    const std::size_t open = reply.find('[');
    if (open == std::string::npos || open == 0)
        return 0;
    const std::size_t close = reply.find(']', open);
    if (close == std::string::npos)
        return 0;
    // "added [42]" has its brackets at 6 and 9, so substr(7, 2) gives "42".
    return fax::text::toInt(reply.substr(open + 1, close - open - 1));
}

}  // namespace fax::config
