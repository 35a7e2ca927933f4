#pragma once
// Printing documents through the programs that can print them: CUPS itself for PDF, images and
// text (its filters make PDF of them for the fax queues), LibreOffice without a window for
// office documents and web pages when it is installed. User-interface thread.

#include <string>
#include <utility>
#include <vector>

class IFaxShell;

// The user's default printer (the user's lpoptions, LPDEST/PRINTER, else the server's default)
// into `buffer` of `length` characters: on success `length` becomes the name's length plus one.
// False without a default, or when the buffer is missing or too small (`length` then becomes
// the size needed).
bool getDefaultPrinterName(char* buffer, unsigned long& length);
// Makes `name` the default printer of the calling user (the user's own lpoptions file; the
// server's default is never changed). False for a null or unknown name or a failed save.
bool setDefaultPrinterName(const char* name);

// Appends every printer queue, local and remote, by name. False when the print system did not
// answer or cannot be loaded (names then holds what was listed). Any thread.
bool listPrinterNames(std::vector<std::string>& names);

// What a print dialog or a print job needs of a printer.
struct PrinterDevice {
    std::string driver;  // make and model
    std::string name;
    std::string port;                                          // device URI
    std::vector<std::pair<std::string, std::string>> options;  // its default options
};
// False when `device` is null or the printer is unknown or cannot be read.
bool getPrinterDevice(const std::string& printer, PrinterDevice* device);

// The fax printer of string 2332 that takes jobs: the first, else the second, else the whole
// string as it stands.
std::string chooseFaxPrinter();

// Prints `file` on the first fax printer of string 2332 that exists (else the second, else the
// whole string): through CUPS when it can print the type, else by opening the file in the
// desktop's program for it. Failures show their message with an OK button through `shell` (when
// there is one) and in the last error.
bool printByShellVerb(const std::string& file, IFaxShell* shell);

// Whether the desktop names a program for the file's type (the program printByShellVerb opens a
// type CUPS cannot print in).
bool hasPrintProgram(const std::string& file);

// The desktop entry id ("name.desktop") of the default program for a MIME type; empty when the
// desktop names none.
std::string defaultDesktopEntry(const std::string& mimeType);

// The full path of desktop entry `id` in the user's and the system's data folders
// (XDG_DATA_HOME, XDG_DATA_DIRS; a "-" of the id may stand for a sub-folder); empty when absent.
std::string findDesktopEntry(const std::string& id);

// The argument vector of a desktop file's Exec line (its [Desktop Entry] group), started with no
// file: field codes are removed, quotes and escapes undone. Empty when the text has no Exec line,
// the entry is hidden, or the line is malformed (an open quote, an unknown field code).
std::vector<std::string> desktopEntryCommand(const std::string& entryText);

// The desktop's word processor (the default program for rich text) as an argument vector that
// starts it with no file; empty when there is none.
std::vector<std::string> wordProcessorCommand();

// Prints `file` on `printer`; an empty printer means the second fax printer of string 2332 when
// CUPS knows it, else the first, else the whole string. False, with the reason in the last error,
// when nothing could print it.
bool printFileByType(const std::string& file, const std::string& printer);

// True when printFileByType has a program for the file's type: CUPS for PDF, PostScript, text
// and images, LibreOffice (when installed) for office documents and web pages.
bool canPrintFileByType(const std::string& file);

// The LibreOffice program ("soffice" in PATH, or LibreOffice's own folder); empty when it is not
// installed.
std::string officeProgram();
