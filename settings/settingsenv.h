#pragma once
// What FaxSettings needs of the rest of the system, in one place: resource texts, status
// translation and the user's message box.

#include <string>
#include <vector>

class IFaxShell;

namespace fax::settings {

std::string loadString(unsigned id);
// A list split at the separator, each piece trimmed; empty pieces are kept unless dropEmpty.
std::vector<std::string> splitList(const std::string& text, char separator, bool dropEmpty = false);
std::string translateServerStatus(const std::string& state);
std::string translatePortStatus(const std::string& state);
// The shell's message box (no help context); 0 without a shell.
int showMessage(IFaxShell* shell, const std::string& text, int seconds, unsigned style);

}  // namespace fax::settings
