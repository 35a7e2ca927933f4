#pragma once
// The client's start with the user's session: the run entry "FaxDeskAutoRun", kept as the
// desktop autostart file "$XDG_CONFIG_HOME/autostart/FaxDeskAutoRun.desktop".

#include <string>

class CFaxAutoRun {
public:
    CFaxAutoRun() = delete;

    // True when the entry exists and can be read.
    static bool query();
    // Writes the entry starting program with one argument; false when it cannot be written
    // or the program path cannot be expressed (control characters).
    static bool set(const std::string& program, const std::string& argument);
    // Removes the entry; false when there was none.
    static bool remove();
    static std::string entryPath();
};
