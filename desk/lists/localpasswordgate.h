#pragma once
// The local access password in front of the local record folders. The main document supplies
// the stored password, the one entered in this session, the question to the user and the match
// of a typed password with the stored entry; until it does, no password is set.

#include <functional>
#include <string>

struct LocalPasswordLinks {
    std::function<std::string()> getLocalPassword;    // stored entry; empty when none is set
    std::function<std::string()> getEnteredPassword;  // entered in this session
    std::function<std::string()> askLocalPassword;    // empty when cancelled
    // A typed password against the stored entry; plain equality when empty.
    std::function<bool(const std::string& typed, const std::string& stored)> matches;
};

// The process-wide links; UI thread.
LocalPasswordLinks& localPasswordLinks();

// True when a local record folder may be listed: no password is set, the session's password
// matches, or the user now types one that matches (blanks around it ignored). Asks at most once.
bool unlockLocalFolders();
