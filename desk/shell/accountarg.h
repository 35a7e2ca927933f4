#pragma once
// The server account a FaxDesk command line may name:
//   -username=USER;password=PASSWORD;host=HOST;port=PORT   (or with an empty password)
// User, password and host run up to the next ";", the port up to the next blank.

#include <optional>
#include <string>

struct CommandLineAccount {
    std::string user;
    std::string password;
    std::string host;
    std::string port;
};

// The longest field the form accepts; a longer one makes the form unreadable.
inline constexpr std::size_t kMaxAccountField = 99;

// The account of the command line (its arguments joined by blanks); nothing when the line does
// not hold "-username", "host=" and "port=", or when the form cannot be read or names no user or
// no host.
std::optional<CommandLineAccount> parseCommandLineAccount(const std::string& commandLine);

// Removes every "password=" value from the process's own argument strings, so other users'
// process listings no longer show it. The strings are changed in place.
void scrubCommandLinePasswords(int argc, char** argv);
