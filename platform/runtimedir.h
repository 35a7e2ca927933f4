#pragma once
// The user's private runtime folder: where the client's instance socket and lock, the print
// socket and spooled print jobs live. Only this user may enter it: a folder that another user
// made, or that others can open, is never used, whoever named it.

#include <string>

namespace fax::platform {

// The places tried, in order.
struct RuntimePlaces {
    std::string session;  // XDG_RUNTIME_DIR as set, empty when unset
    std::string system;   // the system's folder of the user, /run/user/UID
    std::string home;     // the user's home, empty when unknown
    std::string temp;     // the temporary folder, for a user whose home cannot hold the folder
};

// Below the home, the folder used when neither the session's nor the system's will do.
inline constexpr char kRuntimeInHome[] = ".cache/faxdesk-runtime";

// The places of this process: XDG_RUNTIME_DIR, /run/user/<effective uid>, homeDir() and /tmp.
RuntimePlaces runtimePlaces();

// Whether dir is a folder (not a link to one) of the effective user that no one else may
// enter; `why` gets the reason when it is not.
bool isPrivateDir(const std::string& dir, std::string* why = nullptr);

// The session's folder when it is an absolute private folder, else the system's when private,
// else the folder below the home, made (mode 0700, and its parent) when missing. Only when that
// cannot be made (no home, or one the user cannot write), "<temp>/faxdesk-<uid>", made the same
// way. Without a trailing "/". Empty, with the reason in `error`, when the folder chosen is not
// private (another user's, or open to others) or cannot be made.
std::string privateRuntimeDir(const RuntimePlaces& places, std::string* error = nullptr);

// privateRuntimeDir(runtimePlaces()).
std::string userRuntimeDir(std::string* error = nullptr);

}  // namespace fax::platform
