#pragma once
// What a FaxDesk command line asks of the running client: "-M 1" hides its window, "-A file"
// hands it a file for the send sheet, "-S file" a printed job. Relative paths are made absolute
// against the directory the command was given in, before they leave this process.

#include <optional>
#include <string>
#include <vector>

struct ForwardedCommands {
    bool hide = false;
    std::optional<std::string> attach;   // "-A", sent with selector 0
    std::optional<std::string> printed;  // "-S", sent with selector 1
};

ForwardedCommands forwardedCommands(int argc, const char* const* argv,
                                    const std::string& workingDirectory);

// The lines a second instance sends to the first, and their reading: "HIDE", "COPYDATA 0 path",
// "COPYDATA 1 path", each path percent-encoded; "ACTIVATE" first, "END" last.
std::vector<std::string> forwardedLines(const ForwardedCommands& commands);
// One line back into its parts; false for a line that is none of them.
struct ForwardedLine {
    enum Kind { ACTIVATE, HIDE, COPYDATA, END } kind = END;
    int selector = 0;
    std::string path;
};
bool readForwardedLine(const std::string& line, ForwardedLine& out);
