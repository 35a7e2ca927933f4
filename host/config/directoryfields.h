#pragma once
// What the appliance's address-book and user commands share: fields checked before they are
// joined into a command, and the id a reply to an addition names.

#include <initializer_list>
#include <string>
#include <string_view>

namespace fax::config {

// The reply code of the appliance's user and contact listings.
inline constexpr int kListReply = 217;
// Characters that would end a field or the command: refused in what is sent (contacts join
// their fields with ":" and send groups in double quotes).
inline constexpr const char* kFieldBreakers = ":\"\r\n";

// False (string 1360 as the last error) when a field holds one of the breakers.
bool fieldsFit(std::initializer_list<std::string_view> fields, const char* breakers);

// The number between the first "[" (not the reply's first character) and the next "]"; 0 when
// there is none.
int bracketedId(const std::string& reply);

}  // namespace fax::config
