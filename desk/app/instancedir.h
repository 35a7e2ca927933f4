#pragma once
// Where the running client of a user can be found: the directory of its single-instance socket
// and lock file. The session's runtime directory when there is one; otherwise a directory of
// this user's own under the temporary directory, which nobody else may have made or opened.

#include <string>

struct InstanceDirectory {
    std::string path;   // empty when there is no safe directory
    std::string error;  // why, for the user (also the last error)
};

// runtimeDir: XDG_RUNTIME_DIR (null or empty when unset); tempDir: the temporary directory.
// The private directory "<tempDir>/OrvexDeskApp-<uid>" is made with mode 0700 when missing; an
// existing one must be a directory (not a link) owned by this user with no rights for others.
InstanceDirectory findInstanceDirectory(const char* runtimeDir, const std::string& tempDir);
