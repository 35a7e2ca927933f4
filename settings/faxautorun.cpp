/*
 * Manages the desktop file that starts the client with the user's session. The file itself is the
 * only state: set writes it, query tries to open it and remove deletes it, and each gets its path
 * from entryPath. An empty path means there is no configuration directory, and all three then
 * answer false.
 */
#include "settings/faxautorun.h"

#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/safefile.h"

namespace {

// One argument of an Exec line: quoted, with the characters the format reserves escaped, and
// "%" doubled for field codes.
bool quoteExecArgument(const std::string& arg, std::string& out) {
    out.assign(1, '"');
    for (char c : arg) {
        // A line break would end the Exec line and start another key, so control characters are
        // refused, not escaped.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
        // "$" is written as two backslashes and "$": reading the file's string turns the two into
        // one, which then escapes the "$" inside the quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += "\\\\";
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return true;
}

}  // namespace

std::string CFaxAutoRun::entryPath() {
    const std::string base = fax::platform::configDir();
    return base.empty() ? std::string() : base + "/autostart/FaxDeskAutoRun.desktop";
}

bool CFaxAutoRun::query() {
    const std::string path = entryPath();
    if (path.empty())
        return false;
    std::ifstream in(path);
    return in.good();
}

bool CFaxAutoRun::set(const std::string& program, const std::string& argument) {
    const std::string path = entryPath();
    std::string quotedProgram, quotedArgument;
    if (path.empty() || !quoteExecArgument(program, quotedProgram) ||
        !quoteExecArgument(argument, quotedArgument))
        return false;
    std::error_code ec;
    // An error here is not examined, because without the folder saveFile fails and set answers
    // false.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=FaxDesk\n"
        "Exec=" +
        quotedProgram + " " + quotedArgument +
        "\n"
        "X-GNOME-Autostart-enabled=true\n";
    return static_cast<bool>(
        fax::platform::saveFile(path, entry, fax::platform::SaveMode{0644, true}));
}

bool CFaxAutoRun::remove() {
    const std::string path = entryPath();
    std::error_code ec;
    return !path.empty() && std::filesystem::remove(path, ec);
}
