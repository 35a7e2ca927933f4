#pragma once
// Resource texts with their "%s" and "%d" fields filled in order.

#include <initializer_list>
#include <string>

namespace fax::host {

// String `id` with each "%s" or "%d" replaced by the next argument; fields without an
// argument stay empty.
std::string formatTextArgs(unsigned id, std::initializer_list<std::string> args);

}  // namespace fax::host
