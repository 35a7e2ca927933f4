/*
 * Prints files on a fax printer and looks up printers, desktop entries and the programs that can
 * print a file. printFileByType chooses between LibreOffice and CUPS by the extension alone;
 * printByShellVerb first wants a desktop program for the type, then tries CUPS and falls back to
 * xdg-open. Calls into CUPS go through cupsApi, which is null when the library cannot be used, and
 * the lookups then find no printer. The text FAX_PRINTER_NAMES can hold several names parted by
 * "|", and its readers differ in which name they try first.
 */
#include "print/render/printfile.h"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/faxerrorhelper.h"
#include "framework.h"
#include "ifaxshell.h"
#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/systemlibrary.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

// The calling thread waits for LibreOffice for at most this long: 300000 ms, five minutes.
constexpr int kOfficeTimeoutMs = 5 * 60 * 1000;

// CUPS and the libraries it needs are loaded when a file is first printed or a printer looked
// up, not with every program that holds this library.
struct CupsApi {
    cups_dest_t* (*getNamedDest)(http_t* http, const char* name, const char* instance);
    int (*getDests)(http_t* http, cups_dest_t** dests);
    void (*freeDests)(int count, cups_dest_t* dests);
    int (*printFile)(const char* printer, const char* file, const char* title, int optionCount,
                     cups_option_t* options);
    const char* (*lastErrorString)();
    ipp_status_t (*lastError)();
};

const fax::platform::LibraryFunctions<CupsApi>& cupsFunctions() {
    // A static local is made once, by the first call, even when several threads call at the same
    // time, so all users share one table and one failure text.
    static const fax::platform::LibraryFunctions<CupsApi> functions(
        "libcups.so.2", [](fax::platform::SystemLibrary& library, CupsApi& fn) {
            return library.resolve("cupsGetNamedDest", fn.getNamedDest) &&
                   library.resolve("cupsGetDests2", fn.getDests) &&
                   library.resolve("cupsFreeDests", fn.freeDests) &&
                   library.resolve("cupsPrintFile", fn.printFile) &&
                   library.resolve("cupsLastErrorString", fn.lastErrorString) &&
                   library.resolve("cupsLastError", fn.lastError);
        });
    return functions;
}

// Null when the library or one of its functions is missing.
const CupsApi* cupsApi() {
    return cupsFunctions().get();
}

// The destination of that name (the default one for null) for cupsFreeDests; null when there
// is none or no CUPS library.
cups_dest_t* namedDest(const char* name) {
    const CupsApi* api = cupsApi();
    return api ? api->getNamedDest(CUPS_HTTP_DEFAULT, name, nullptr) : nullptr;
}

// The job number of the file printed on the printer; 0 with the reason in why.
int printFileWithCups(const std::string& printer, const std::string& file, std::string& why) {
    const CupsApi* api = cupsApi();
    if (!api) {
        why = cupsFunctions().failure();
        return 0;
    }
    // The job's title is the file name without its folder. CUPS answers 0 for a failed job; when
    // it has no error text either, `why` keeps what it held.
    const int job = api->printFile(printer.c_str(), file.c_str(),
                                   fs::path(file).filename().string().c_str(), 0, nullptr);
    if (job == 0)
        if (const char* text = api->lastErrorString())
            why = text;
    return job;
}

bool printerExists(const std::string& name) {
    cups_dest_t* dest = namedDest(name.c_str());
    if (!dest)
        return false;
    // A destination was found, so the library is loaded and cupsApi() is not null here.
    // cupsGetNamedDest gives a single destination that the caller owns, hence the count of 1.
    cupsApi()->freeDests(1, dest);
    return true;
}

std::string lowerExtension(const std::string& file) {
    std::string ext = fs::path(file).extension().string();
    // tolower is undefined for negative values, so each char is made unsigned first. "Fax.TIF"
    // gives ".tif", "a.tar.gz" gives ".gz", and ".profile" gives an empty text because a leading
    // dot starts no extension.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

bool isOneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
        if (ext == e)
            return true;
    return false;
}

// An empty printer: the pipe's fax printer when CUPS knows it, else the engine's, else the text.
std::string faxPrinter(const std::string& printer) {
    if (!printer.empty())
        return printer;
    const std::string names = fax::platform::loadString(fax::strid::FAX_PRINTER_NAMES);
    const auto bar = names.find('|');
    // A text without a mark, or with nothing before it, is used whole and CUPS is not asked.
    if (bar == std::string::npos || bar == 0)
        return names;
    const std::string first = names.substr(0, bar), second = names.substr(bar + 1);
    if (printerExists(second))
        return second;
    if (printerExists(first))
        return first;
    return names;
}

bool printWithCups(const std::string& file, const std::string& printer) {
    std::string why;
    if (printFileWithCups(printer, file, why) == 0) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::ATTACHMENT_PRINT_FAILED, {file}), why);
        return false;
    }
    return true;
}

// LibreOffice prints the document on the printer and ends; it keeps its settings in a private
// folder, so a LibreOffice the user has open does not take the job.
bool printWithOffice(const std::string& file, const std::string& printer, unsigned missingId) {
    const std::string office = officeProgram();
    if (office.empty()) {
        // A missingId of 0 means that the type has no message of its own, and the general one is
        // used.
        if (missingId)
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, missingId, file);
        else
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED,
                fax::platform::formatString(fax::strid::ATTACHMENT_NO_PRINT_PROGRAM, {file}), "");
        return false;
    }
    std::string dir = fax::platform::userRuntimeDir();
    if (dir.empty())
        return false;
    dir += "/faxoffice";
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = kOfficeTimeoutMs;
    // --pt takes the printer's name first and the document after it, so these two have to stay
    // last and in this order.
    const auto run =
        fax::platform::startProcess({office, "--headless", "--norestore", "--nologo",
                                     "-env:UserInstallation=file://" + dir, "--pt", printer, file},
                                    wait);
    if (!run.exited || run.exitCode != 0) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::ATTACHMENT_PRINT_FAILED, {file}), run.error);
        return false;
    }
    return true;
}

// What `xdg-mime query <what> <subject>` answers, trimmed; empty when it fails.
std::string xdgMimeQuery(const std::string& what, const std::string& subject) {
    // Blocks for at most 30 seconds. `subject` is a path for "filetype" and a MIME type for
    // "default"; a failed query looks the same to the caller as one without an answer.
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = 30000;
    std::string answer;
    wait.output = &answer;
    const auto run = fax::platform::startProcess({"xdg-mime", "query", what, subject}, wait);
    return run.exited && run.exitCode == 0 ? std::string(fax::text::trim(answer)) : std::string();
}

// The desktop's program for the file's type (its desktop entry); empty when there is none.
std::string desktopProgramFor(const std::string& file) {
    // Two queries in a row: the file gives a MIME type such as application/pdf, and the type gives
    // the id of a desktop entry. The result is that id, not a path; findDesktopEntry turns an id
    // into a path.
    const std::string type = xdgMimeQuery("filetype", file);
    return type.empty() ? std::string() : defaultDesktopEntry(type);
}

// Desktop entry `id` below `folder`: the file of that name, or a sub-folder named up to one of
// its dashes holding the rest.
std::string entryIn(const fs::path& folder, std::string_view id) {
    std::error_code ec;
    if (fs::is_regular_file(folder / id, ec))
        return (folder / id).string();
    // For "kde-org-app.desktop" the folder "kde" is searched for "org-app.desktop", which in turn
    // may lead to "kde/org/app.desktop", and then "kde-org" for "app.desktop". A dash at position
    // 0 is passed over, since the part before it is empty and would name this same folder again.
    // Errors land in `ec` and count as not found.
    for (auto dash = id.find('-'); dash != std::string_view::npos; dash = id.find('-', dash + 1)) {
        const fs::path sub = folder / id.substr(0, dash);
        if (dash > 0 && fs::is_directory(sub, ec))
            if (std::string found = entryIn(sub, id.substr(dash + 1)); !found.empty())
                return found;
    }
    return {};
}

// Undoes the escapes of a desktop file's string value (\s \n \t \r \\); other escapes are
// kept as written.
std::string unescapeDesktopValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        // Both characters of an escape are consumed together, so a doubled backslash before an "s"
        // becomes one backslash and an "s", not a blank. This has to run before splitExec, which
        // undoes a second layer of escapes inside quotes: "a\\$b" in the file becomes "a\$b" here
        // and a$b there.
        switch (value[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += '\\';
                out += value[i];
        }
    }
    return out;
}

// Splits an unescaped Exec value into arguments and removes its field codes; nullopt when it is
// malformed.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
    static constexpr std::string_view kFieldCodes = "fFuUickdDnNvm";
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;    // something of the current argument was read
    bool literal = false;  // it holds more than field codes
    const auto finish = [&] {
        // An argument made only of field codes disappears: `edit %U` gives just "edit". One with
        // other text keeps that text: `--file=%f` gives "--file=". In a run of blanks nothing was
        // read since the last call, so no empty arguments arise.
        if (inArg && literal)
            args.push_back(arg);
        arg.clear();
        inArg = literal = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
        } else if (c == '"') {
            inArg = literal = true;  // even "" is an argument
            // Quotes do not end an argument; the quoted part joins what touches it, so a"b c"d is
            // the single argument "ab cd".
            for (++i;; ++i) {
                if (i == exec.size())
                    return std::nullopt;  // the quote never closes
                const char q = exec[i];
                if (q == '"')
                    break;
                // Inside quotes a backslash escapes only the quote, the backtick, the dollar sign
                // and itself; before another character it is kept as text. Taking the second
                // character here keeps an escaped quote from ending the quoted part.
                if (q == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                    arg += exec[++i];
                } else if (q == '%') {
                    // Field codes have no place in quotes; "%%" is a percent sign.
                    if (i + 1 == exec.size() || exec[i + 1] != '%')
                        return std::nullopt;
                    arg += exec[++i];
                } else {
                    arg += q;
                }
            }
        } else if (c == '%') {
            // A percent sign at the end, or one before a letter outside kFieldCodes, makes the
            // whole command malformed. `50%%` gives "50%".
            if (i + 1 == exec.size())
                return std::nullopt;
            const char code = exec[++i];
            inArg = true;
            if (code == '%') {
                arg += '%';
                literal = true;
            } else if (kFieldCodes.find(code) == std::string_view::npos) {
                return std::nullopt;
            }
        } else {
            arg += c;
            inArg = literal = true;
        }
    }
    // The last argument has no blank after it, so it is closed here. An empty value gives an empty
    // list, not nullopt.
    finish();
    return args;
}

bool failWithMessage(IFaxShell* shell, unsigned id, const std::string& file,
                     const std::string& detail) {
    // The error is set whether or not there is a shell to show it. `detail` goes only into the
    // error; the user sees the text with the file name. The false result lets callers return this
    // call directly.
    const std::string text = fax::platform::formatString(id, {file});
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, text, detail);
    if (shell)
        shell->showMessage(text.c_str(), 0, MB_OK, -1);
    return false;
}

}  // namespace

bool getDefaultPrinterName(char* buffer, unsigned long& length) {
    cups_dest_t* dest = namedDest(nullptr);
    if (!dest)
        return false;
    // Copied because the name belongs to the destination, which is freed next.
    const std::string name = dest->name;
    cupsApi()->freeDests(1, dest);
    const unsigned long needed = name.size() + 1;
    // The length counts the closing zero: "Fax" needs 4, so a length of 3 gives false with length
    // set to 4. A null buffer asks for the size in the same way. Without a default printer the
    // result is false too, but length stays as it was, which is how a caller can tell the two
    // apart.
    if (!buffer || length < needed) {
        length = needed;
        return false;
    }
    std::copy(name.c_str(), name.c_str() + needed, buffer);
    length = needed;
    return true;
}

bool setDefaultPrinterName(const char* name) {
    // An unknown printer is refused before the options file is touched.
    if (!name || !*name || !printerExists(name))
        return false;
    const std::string home = fax::platform::homeDir();
    if (home.empty())
        return false;
    // CUPS's per-user options file: "Dest" and "Default" lines, the default's word is moved.
    const fs::path folder = fs::path(home) / ".cups";
    const fs::path file = folder / "lpoptions";
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string text;
    bool found = false;
    std::ifstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, dest;
        words >> kind >> dest;
        if (fax::text::equalsNoCase(kind, "Default") || fax::text::equalsNoCase(kind, "Dest")) {
            // The whole word is compared, so an instance such as "Fax/draft" is not taken for
            // "Fax" and becomes a "Dest" line.
            const bool chosen = dest == name;
            found = found || chosen;
            // Only the first word changes; the options after it stay. Choosing Fax turns "Default
            // Office a=1" into "Dest Office a=1" and "Dest Fax b=2" into "Default Fax b=2", which
            // leaves no other printer marked as the default.
            line = (chosen ? "Default" : "Dest") + line.substr(kind.size());
        }
        text += line + "\n";
    }
    // A printer without a line of its own gets one without options. A file that does not exist yet
    // gives no lines, so this becomes its only content.
    if (!found)
        text += std::string("Default ") + name + "\n";
    return static_cast<bool>(fax::platform::saveFile(file.string(), text, {0644, true}));
}

// Names are added to those already in the list. True with nothing added means that there are no
// printers to name; false means that CUPS could not be loaded or asked.
bool listPrinterNames(std::vector<std::string>& names) {
    const CupsApi* api = cupsApi();
    if (!api)
        return false;
    cups_dest_t* dests = nullptr;
    const int count = api->getDests(CUPS_HTTP_DEFAULT, &dests);
    // Instances of a queue ("queue/instance") are the same printer.
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance)
            names.emplace_back(dests[i].name);
    api->freeDests(count, dests);
    // A server without queues answers "not found".
    const ipp_status_t status = api->lastError();
    // IPP's success codes run up to IPP_STATUS_OK_EVENTS_COMPLETE. The status is needed because a
    // count of 0 alone does not tell an empty server from a failed request.
    return count > 0 || status <= IPP_STATUS_OK_EVENTS_COMPLETE ||
           status == IPP_STATUS_ERROR_NOT_FOUND;
}

bool getPrinterDevice(const std::string& printer, PrinterDevice* device) {
    if (!device || printer.empty())
        return false;
    cups_dest_t* dest = namedDest(printer.c_str());
    if (!dest)
        return false;
    // Gathered in a local object, so that the caller's device is unchanged on failure. The strings
    // are copies, since freeing the destination releases the originals.
    PrinterDevice found;
    found.name = dest->name;
    for (int i = 0; i < dest->num_options; ++i) {
        const std::string option = dest->options[i].name;
        const std::string value = dest->options[i].value;
        if (option == "printer-make-and-model")
            found.driver = value;
        else if (option == "device-uri")
            found.port = value;
        // The driver and the port are listed among the options as well; chooseFaxPrinter reads its
        // option from this list.
        found.options.emplace_back(option, value);
    }
    cupsApi()->freeDests(1, dest);
    *device = std::move(found);
    return true;
}

std::string chooseFaxPrinter() {
    const auto opens = [](const std::string& name) {
        PrinterDevice device;
        if (!getPrinterDevice(name, &device))
            return false;
        for (const auto& [option, value] : device.options)
            if (option == "printer-is-accepting-jobs")
                return value == "true";
        // A queue that does not state the option counts as open.
        return true;
    };
    const std::string names = fax::platform::loadString(fax::strid::FAX_PRINTER_NAMES);
    const auto bar = names.find('|');
    if (bar == std::string::npos || bar == 0)
        return names;
    const auto end = names.find('|', bar + 1);
    const std::string first = names.substr(0, bar);
    // "A|B|C" has marks at 1 and 3, so one character is taken from 2: "B". Without a second mark,
    // npos as the length takes the rest of the text.
    const std::string second =
        names.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
    // The first name goes before the second here, the reverse of faxPrinter. When neither printer
    // is open the whole text comes back, marks included.
    return opens(first) ? first : opens(second) ? second : names;
}

bool printByShellVerb(const std::string& file, IFaxShell* shell) {
    const std::string names = fax::platform::loadString(fax::strid::FAX_PRINTER_NAMES);
    std::string printer = names;
    if (const auto bar = names.find('|'); bar != std::string::npos && bar > 0) {
        const std::string first = names.substr(0, bar), second = names.substr(bar + 1);
        // The first name is preferred here too, but existence is enough; whether the queue accepts
        // jobs is not asked.
        printer = printerExists(first) ? first : printerExists(second) ? second : names;
    }
    std::error_code ec;
    const fs::path folder = fs::path(file).parent_path();
    // The folder is checked before the file, so that a missing folder gets its own message. A bare
    // file name has no folder part and is looked for in the current directory.
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return failWithMessage(shell, fax::strid::ATTACHMENT_FOLDER_MISSING, file, "");
    if (::access(file.c_str(), R_OK) != 0)
        return failWithMessage(shell, fax::strid::ATTACHMENT_MISSING, file, "");
    const std::string program = desktopProgramFor(file);
    // A type without a desktop program ends here, before CUPS is tried.
    if (program.empty())
        return failWithMessage(shell, fax::strid::ATTACHMENT_NO_PRINT_PROGRAM, file, "");
    // To the printer through CUPS; a type it cannot print opens in its program.
    std::string why;
    if (printFileWithCups(printer, file, why) != 0)
        return true;
    // From here on, true means that xdg-open ended well, not that a job was printed.
    fax::platform::SpawnOptions wait;
    wait.wait = true;
    wait.timeoutMs = 30000;
    const auto run = fax::platform::startProcess({"xdg-open", file}, wait);
    if (run.exited && run.exitCode == 0)
        return true;
    // The detail holds both reasons, that of CUPS first and that of xdg-open after it.
    return failWithMessage(shell, fax::strid::ATTACHMENT_PRINT_FAILED, file,
                           why + "; " + (run.error.empty() ? "xdg-open failed" : run.error));
}

std::string defaultDesktopEntry(const std::string& mimeType) {
    return xdgMimeQuery("default", mimeType);
}

std::string findDesktopEntry(const std::string& id) {
    // Ids are plain file names: a slash or a leading dot could lead out of the applications
    // folders. An empty id, as defaultDesktopEntry gives for a type without a program, finds
    // nothing.
    if (id.empty() || id.find('/') != std::string::npos || id.starts_with("."))
        return {};
    // The order matters: the user's folder comes first, so an entry there is found before a system
    // one with the same id.
    std::vector<std::string> dirs;
    const char* home = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and .local/share in the home folder takes its place.
    if (home && *home == '/')
        dirs.emplace_back(home);
    else if (const std::string user = fax::platform::homeDir(); !user.empty())
        dirs.push_back(user + "/.local/share");
    const char* system = std::getenv("XDG_DATA_DIRS");
    // An empty XDG_DATA_DIRS counts as unset. Relative folders in the list are skipped.
    std::stringstream list(system && *system ? system : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(list, dir, ':');)
        if (dir.starts_with("/"))
            dirs.push_back(dir);
    for (const std::string& dir : dirs) {
        if (std::string found = entryIn(fs::path(dir) / "applications", id); !found.empty())
            return found;
    }
    return {};
}

std::vector<std::string> desktopEntryCommand(const std::string& entryText) {
    std::istringstream lines(entryText);
    bool inEntry = false;
    std::string exec;
    bool hasExec = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string text = fax::text::trim(line);
        if (text.empty() || text.starts_with("#"))
            continue;
        if (text.starts_with("[")) {
            // Other groups, such as "[Desktop Action new]", can have Exec lines of their own,
            // which must not be taken for the entry's.
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        // The first equals sign parts key and value, so "Exec=env A=1 edit" keeps "env A=1 edit"
        // whole.
        const auto equals = text.find('=');
        if (!inEntry || equals == std::string::npos)
            continue;
        const std::string key = fax::text::trim(text.substr(0, equals));
        const std::string value = fax::text::trim(text.substr(equals + 1));
        // A hidden entry counts as deleted. The line may come after Exec, which is why the command
        // is split only once all lines are read.
        if (key == "Hidden" && value == "true")
            return {};
        if (key == "Exec" && !hasExec) {
            exec = value;
            hasExec = true;
        }
    }
    // A missing Exec and a malformed one both give an empty list.
    auto args = splitExec(unescapeDesktopValue(exec));
    return args ? std::move(*args) : std::vector<std::string>();
}

std::vector<std::string> wordProcessorCommand() {
    const std::string path = findDesktopEntry(defaultDesktopEntry("application/rtf"));
    if (path.empty())
        return {};
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // The stream is false when the entry could not be opened, and the command is then empty.
    return file ? desktopEntryCommand(text.str()) : std::vector<std::string>();
}

bool hasPrintProgram(const std::string& file) {
    // Runs xdg-mime up to twice with a limit of 30 seconds each, so this can block for about a
    // minute.
    return !desktopProgramFor(file).empty();
}

std::string officeProgram() {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        // Folders are tried in the order of PATH and the first executable soffice wins; the fixed
        // path below serves only when none has it. An empty part of PATH is skipped.
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && ::access((dir + "/soffice").c_str(), X_OK) == 0)
                return dir + "/soffice";
    }
    const char* own = "/usr/lib/libreoffice/program/soffice";
    return ::access(own, X_OK) == 0 ? own : "";
}

namespace {

// The types CUPS prints with its own filters, and those LibreOffice prints.
const std::initializer_list<const char*> kCupsTypes = {".pdf",  ".ps",  ".txt", ".text", ".jpg",
                                                       ".jpeg", ".png", ".gif", ".tif",  ".tiff",
                                                       ".bmp",  ".pnm", ".pbm", ".pgm",  ".ppm"};
// Entries need their dot and lower case, the form lowerExtension gives. No type stands in both
// lists; one that did would go to LibreOffice in printFileByType.
const std::initializer_list<const char*> kOfficeTypes = {".doc", ".docx", ".xls",  ".xlsx",
                                                         ".htm", ".html", ".odt",  ".ods",
                                                         ".rtf", ".ppt",  ".pptx", ".odp"};

}  // namespace

// Judged by the name alone: neither the file nor a printer is looked at, and for the first list
// CUPS itself is not asked for.
bool canPrintFileByType(const std::string& file) {
    const std::string ext = lowerExtension(file);
    if (isOneOf(ext, kCupsTypes))
        return true;
    return isOneOf(ext, kOfficeTypes) && !officeProgram().empty();
}

bool printFileByType(const std::string& file, const std::string& printer) {
    if (::access(file.c_str(), R_OK) != 0) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::ATTACHMENT_MISSING, {file}), "");
        return false;
    }
    const std::string ext = lowerExtension(file);
    const std::string target = faxPrinter(printer);
    if (isOneOf(ext, kOfficeTypes)) {
        // Only these two types have a message of their own for a missing LibreOffice; ".docx", for
        // example, gives 0 and so the general one.
        const unsigned missing = ext == ".doc"   ? fax::strid::WORD_START_FAILED
                                 : ext == ".xls" ? fax::strid::EXCEL_START_FAILED
                                                 : 0u;
        return printWithOffice(file, target, missing);
    }
    // Types in neither list go to CUPS as well, which may refuse them. True means here that CUPS
    // took the job, and for LibreOffice that it ended with code 0.
    return printWithCups(file, target);
}
