#pragma once
// Where the running program, the installation, the user's documents and configuration are, and
// who the user is. Every answer is computed from the environment on each call (cheap), except the
// program path, which the kernel gives once.

#include <string>

namespace fax::platform {

// Absolute path of the running program's file (/proc/self/exe); empty when it cannot be read.
std::string programPath();

// The installation root: the parent of the program's directory, ending with "/". Empty when the
// program path is unknown.
std::string installRoot();

// The user's documents folder without a trailing "/": XDG_DOCUMENTS_DIR when it is an absolute
// path, else the entry of user-dirs.dirs, else ~/Documents. Empty when no home is known.
std::string documentsDir();

// The user's configuration folder without a trailing "/": XDG_CONFIG_HOME when absolute, else
// ~/.config. Empty when no home is known.
std::string configDir();

// The user's home folder: HOME, else the password database entry. Empty when neither is known.
std::string homeDir();

// Name of the user the process runs for (real user id); empty when it has no name.
std::string userName();

// Tests only: replace the program path (and with it the install root) or the install root
// alone. An empty text removes the replacement. Not for use while other threads ask.
void setProgramPathOverride(const std::string& path);
void setInstallRootOverride(const std::string& root);

}  // namespace fax::platform
