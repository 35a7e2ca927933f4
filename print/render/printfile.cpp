#include "print/render/printfile.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "common/faxerrorhelper.h"
#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

constexpr int kOfficeTimeoutMs = 5 * 60 * 1000;

bool printerExists(const std::string& name) {
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest)
        return false;
    cupsFreeDests(1, dest);
    return true;
}

std::string lowerExtension(const std::string& file) {
    std::string ext = fs::path(file).extension().string();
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
    const int job = cupsPrintFile(printer.c_str(), file.c_str(),
                                  fs::path(file).filename().string().c_str(), 0, nullptr);
    if (job == 0) {
        FaxErrorHelper::setException(
            FaxErrorHelper::FAX_FAILED,
            fax::platform::formatString(fax::strid::ATTACHMENT_PRINT_FAILED, {file}),
            cupsLastErrorString());
        return false;
    }
    return true;
}

// LibreOffice prints the document on the printer and ends; it keeps its settings in a private
// folder, so a LibreOffice the user has open does not take the job.
bool printWithOffice(const std::string& file, const std::string& printer, unsigned missingId) {
    const std::string office = officeProgram();
    if (office.empty()) {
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

}  // namespace

std::string officeProgram() {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (!dir.empty() && ::access((dir + "/soffice").c_str(), X_OK) == 0)
                return dir + "/soffice";
    }
    const char* own = "/usr/lib/libreoffice/program/soffice";
    return ::access(own, X_OK) == 0 ? own : "";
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
    if (isOneOf(ext, {".doc", ".docx", ".xls", ".xlsx", ".htm", ".html", ".odt", ".ods", ".rtf",
                      ".ppt", ".pptx", ".odp"})) {
        const unsigned missing = ext == ".doc"   ? fax::strid::WORD_START_FAILED
                                 : ext == ".xls" ? fax::strid::EXCEL_START_FAILED
                                                 : 0u;
        return printWithOffice(file, target, missing);
    }
    return printWithCups(file, target);
}
