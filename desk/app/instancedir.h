#pragma once
// Where the running client of a user can be found: the directory of its single-instance socket
// and lock file, the user's private runtime folder (platform/runtimedir.h).

#include <string>

#include "platform/runtimedir.h"

struct InstanceDirectory {
    std::string path;   // empty when there is no safe directory
    std::string error;  // why, for the user (also the last error)
};

// The private runtime folder of the places; a session's or system's folder that is not this
// user's alone is passed over, a folder of the user's own that is not is refused.
InstanceDirectory findInstanceDirectory(const fax::platform::RuntimePlaces& places);
