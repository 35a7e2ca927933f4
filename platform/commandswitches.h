#pragma once
// Switches of a command line, each with the plain arguments that follow it, in order. Keys are
// stored upper-cased ("-a" becomes "-A") and looked up exactly, so callers name switches in
// upper case. Used by FaxDesk, the job notifier and the first-run installer.

#include <map>
#include <string>
#include <vector>

class CCommandSwitches {
public:
    // Reads elements 1 to count-1 (element 0, the program, is skipped); an argument before the
    // first switch is dropped; a repeated switch keeps collecting into its first entry.
    // Returns the number of distinct switches.
    int parse(int count, const char* const* elements);
    // At least two characters, "-" first and no decimal digit second: -12 is an argument.
    static bool looksLikeSwitch(const std::string& text);
    bool contains(const std::string& name) const;
    // Throws std::out_of_range when the switch or the argument is missing.
    std::string valueAt(const std::string& name, int index) const;
    // valueAt, or the default when it has nothing there. Never throws.
    std::string valueOrDefault(const std::string& name, int index,
                               const std::string& defaultText) const;
    // -1 for an absent switch, else its number of arguments.
    int valueCount(const std::string& name) const;

private:
    std::map<std::string, std::vector<std::string>> m_switches;
};
