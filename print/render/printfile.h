#pragma once
// Printing documents through the programs that can print them: CUPS itself for PDF, images and
// text (its filters make PDF of them for the fax queues), LibreOffice without a window for
// office documents and web pages when it is installed. User-interface thread.

#include <string>

// Prints `file` on `printer`; an empty printer means the second fax printer of string 2332 when
// CUPS knows it, else the first, else the whole string. False, with the reason in the last error,
// when nothing could print it.
bool printFileByType(const std::string& file, const std::string& printer);

// The LibreOffice program ("soffice" in PATH, or LibreOffice's own folder); empty when it is not
// installed.
std::string officeProgram();
