#pragma once
// Resource texts of the server link.

#include <string>

namespace fax::host {

// String `id` with its first "%s" replaced by arg.
std::string formatText(unsigned id, const std::string& arg);

}  // namespace fax::host
