#pragma once
// Starts a program with an argument vector (no shell), its standard streams on /dev/null, and
// waits for it.

#include <string>
#include <vector>

// argv[0] is looked up in PATH. Returns the exit status, or -1 when the program could not be
// started or did not exit normally.
int runProgram(const std::vector<std::string>& argv);
