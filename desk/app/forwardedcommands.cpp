/*
 * Carries the switches of a start to the running client as lines of text. The sender turns its
 * arguments into a ForwardedCommands and that into lines; the receiver reads each line back on its
 * own, with no state kept from one to the next. percentEncode and percentDecode must stay
 * inverses, or a path with blanks arrives changed.
 */
#include "desk/app/forwardedcommands.h"

#include <filesystem>

#include "platform/commandswitches.h"

namespace {

// Works on the text alone: with "/home/u", "../a.tif" becomes "/home/a.tif" whether or not the
// file exists. Without a working directory the path stays relative.
std::string absolute(const std::string& path, const std::string& workingDirectory) {
    const std::filesystem::path p(path);
    if (p.is_absolute() || workingDirectory.empty())
        return path;
    return (std::filesystem::path(workingDirectory) / p).lexically_normal().string();
}

std::string percentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes of 0x80 and above pass through unchanged instead of counting as negative;
    // a line break in a name becomes %0A and cannot end the line early.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool percentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" at the very end gives an empty hex, not an exception, since substr accepts a start
        // equal to the size.
        const std::string hex = text.substr(i + 1, 2);
        if (hex.size() != 2 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            return false;
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return true;
}

}  // namespace

ForwardedCommands forwardedCommands(int argc, const char* const* argv,
                                    const std::string& workingDirectory) {
    ForwardedCommands out;
    CCommandSwitches switches;
    if (switches.parse(argc, argv) == 0)
        return out;
    out.hide = switches.valueOrDefault("-M", 0, "") == "1";
    if (const std::string file = switches.valueOrDefault("-A", 0, ""); !file.empty())
        out.attach = absolute(file, workingDirectory);
    if (const std::string file = switches.valueOrDefault("-S", 0, ""); !file.empty())
        out.printed = absolute(file, workingDirectory);
    return out;
}

std::vector<std::string> forwardedLines(const ForwardedCommands& commands) {
    std::vector<std::string> lines{"ACTIVATE"};
    if (commands.hide)
        lines.push_back("HIDE");
    if (commands.attach)
        lines.push_back("COPYDATA 0 " + percentEncode(*commands.attach));
    if (commands.printed)
        lines.push_back("COPYDATA 1 " + percentEncode(*commands.printed));
    lines.push_back("END");
    return lines;
}

bool readForwardedLine(const std::string& line, ForwardedLine& out) {
    out = ForwardedLine{};
    if (line == "ACTIVATE") {
        out.kind = ForwardedLine::ACTIVATE;
        return true;
    }
    if (line == "HIDE") {
        out.kind = ForwardedLine::HIDE;
        return true;
    }
    if (line == "END") {
        out.kind = ForwardedLine::END;
        return true;
    }
    for (int selector : {0, 1}) {
        const std::string prefix = "COPYDATA " + std::to_string(selector) + " ";
        // A prefix with nothing after it is refused. After a failed decode out.path may hold part
        // of the text, so use out only on true.
        if (line.starts_with(prefix) && line.size() > prefix.size() &&
            percentDecode(line.substr(prefix.size()), out.path)) {
            out.kind = ForwardedLine::COPYDATA;
            out.selector = selector;
            return true;
        }
    }
    return false;
}
