#pragma once
// The server account a FaxDesk command line may name:
//   -username=USER;password=PASSWORD;host=HOST;port=PORT   (or with an empty password)
// The form is read field by field from its first "-username" like a scanf format: user,
// password and host run up to the next ";", the port up to the next blank (leading blanks
// skipped); the reading stops at the first part that does not match, and the fields it did not
// reach stay empty.

#include <cstddef>
#include <optional>
#include <string>

struct CommandLineAccount {
    std::string user;
    std::string password;
    std::string host;
    std::string port;
};

// The longest field the form accepts; a longer one makes the whole form unreadable.
inline constexpr std::size_t kMaxAccountField = 99;

// The account of the command line (its arguments joined by blanks); nothing when the line does
// not hold "-username", "host=" and "port=" or a field is too long. A form read only in part
// still gives an account (with the fields it did not reach empty).
std::optional<CommandLineAccount> parseCommandLineAccount(const std::string& commandLine);

// Removes the password of the account form from the process's own argument strings (those
// after the program name), so other users' process listings no longer show it. Nothing else is
// touched; the strings are changed in place.
void scrubCommandLinePasswords(int argc, char** argv);
