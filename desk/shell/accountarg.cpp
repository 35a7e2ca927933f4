#include "desk/shell/accountarg.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Reads "key" and then a field up to a stop character (or the end); false when the key is not
// there or the field is longer than the form allows.
bool readField(std::string_view& rest, std::string_view key, std::string_view stops,
               bool mayBeEmpty, std::string& field) {
    if (!rest.starts_with(key))
        return false;
    rest.remove_prefix(key.size());
    const auto end = std::min(rest.find_first_of(stops), rest.size());
    if ((end == 0 && !mayBeEmpty) || end > kMaxAccountField)
        return false;
    field.assign(rest.substr(0, end));
    rest.remove_prefix(end);
    return true;
}

}  // namespace

std::optional<CommandLineAccount> parseCommandLineAccount(const std::string& commandLine) {
    const auto start = commandLine.find("-username");
    if (start == std::string::npos || commandLine.find("host=") == std::string::npos ||
        commandLine.find("port=") == std::string::npos)
        return std::nullopt;
    std::string_view rest(commandLine);
    rest.remove_prefix(start);
    const bool emptyPassword = rest.find(";password=;") != std::string_view::npos;

    CommandLineAccount account;
    if (!readField(rest, "-username=", ";", false, account.user) ||
        !readField(rest, ";password=", ";", emptyPassword, account.password) ||
        !readField(rest, ";host=", ";", false, account.host) ||
        !readField(rest, ";port=", " \t\r\n", false, account.port))
        return std::nullopt;
    if (emptyPassword)
        account.password.clear();
    return account;
}

void scrubCommandLinePasswords(int argc, char** argv) {
    constexpr std::string_view kKey = "password=";
    for (int i = 0; i < argc; ++i) {
        if (!argv || !argv[i])
            continue;
        char* arg = argv[i];
        for (char* at = std::strstr(arg, kKey.data()); at; at = std::strstr(at, kKey.data())) {
            char* value = at + kKey.size();
            char* end = value;
            while (*end && *end != ';')
                ++end;
            // Shift the rest over the value and clear what is left at the end.
            const std::size_t tail = std::strlen(end);
            std::memmove(value, end, tail + 1);
            std::memset(value + tail, 0, static_cast<std::size_t>(end - value));
            at = value;
        }
    }
}
