/*
 * Takes one print job, named on the command line by printer and file, and either saves it through
 * a dialog or passes it to the client over a per-user, per-printer socket. The queue's own options
 * choose the road and name the client program to start. Options, program start, file opening and
 * waiting go through replaceable function members, which the constructor fills with the real ones.
 * On the converting road one retry counter runs through all messages of the job, so the total wait
 * is bounded. Failures show on stderr only, since the exit code is 0 in each case.
 */
#include "print/jobnotify/faxjobnotifyapp.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/commandswitches.h"
#include "platform/paths.h"
#include "platform/printpipe/printpipe.h"
#include "platform/process.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "print/render/spooltotiff.h"

namespace {

// Option values are cut to this many bytes before they are interpreted.
constexpr std::size_t kPrinterDataBytes = 260;
constexpr std::size_t kProgramBytes = 255;

// An option of the printer's CUPS queue: its default options and the user's own
// (lpoptions). Nothing when CUPS does not know the printer.
std::optional<std::string> cupsPrinterOption(const std::string& printer,
                                             const std::string& option) {
    // An unknown printer gives nothing, a known printer without the option gives an empty string.
    // ReadNotifyType relies on that difference.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest)
        return std::nullopt;
    const char* value = cupsGetOption(option.c_str(), dest->num_options, dest->options);
    // The value points into the destination's option list, so it is copied before cupsFreeDests
    // releases that list.
    std::string result = value ? value : "";
    cupsFreeDests(1, dest);
    return result;
}

// Started without waiting; the notifier runs as the user, in the user's session.
bool startDetached(const std::string& program) {
    const fax::platform::SpawnResult result = fax::platform::startProcess({program});
    if (!result.started)
        std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), result.error.c_str());
    return result.started;
}

bool openWithDesktop(const std::string& file) {
    return fax::platform::startProcess({"xdg-open", file}).started;
}

std::string programDir() {
    const std::string self = fax::platform::programPath();
    return self.empty() ? std::string() : std::filesystem::path(self).parent_path().string();
}

}  // namespace

// The save dialog is not set here, and SaveJobAs checks for that. The ten-second pause is the unit
// of waiting in SendJobToClient.
CFaxJobNotifyApp::CFaxJobNotifyApp()
    : readPrinterOption(cupsPrinterOption),
      startProgram(startDetached),
      openFile(openWithDesktop),
      pause([] { std::this_thread::sleep_for(std::chrono::seconds(10)); }) {}

int CFaxJobNotifyApp::InitInstance(int argc, const char* const* argv) {
    HandlePrintJob(argc, argv);
    return 0;
}

void CFaxJobNotifyApp::ExitInstance() {}

std::string CFaxJobNotifyApp::traceFilePath() {
    const std::string dir = fax::platform::userRuntimeDir();
    return dir.empty() ? std::string() : dir + "/pipe.txt";
}

// A printer unknown to CUPS counts as type 1, which roadOf maps to the save dialog.
int CFaxJobNotifyApp::ReadNotifyType(const std::string& printer) {
    const std::optional<std::string> value = readPrinterOption(printer, "NotifyType");
    if (!value)
        return 1;
    return fax::text::toInt(value->substr(0, kPrinterDataBytes));
}

// Fails on a missing value or one under four bytes, leaving `program` untouched. The length is
// tested before trimming, so four blanks still return true with an empty program;
// StartPrinterApplication tests for that.
bool CFaxJobNotifyApp::ReadPrinterApplication(const std::string& printer, std::string& program) {
    std::optional<std::string> value = readPrinterOption(printer, "Application");
    if (!value || value->size() < 4)
        return false;
    std::string text = fax::text::trim(value->substr(0, kPrinterDataBytes));
    // The program alone: arguments after it are dropped.
    if (const auto blank = text.find_first_of(" \t"); blank != std::string::npos)
        text.resize(blank);
    program = std::string(fax::text::cutUtf8(text, kProgramBytes));
    return true;
}

bool CFaxJobNotifyApp::StartPrinterApplication(const std::string& printer) {
    std::string program;
    if (!ReadPrinterApplication(printer, program) || program.empty())
        return false;
    return startProgram(program);
}

// Sends one message and, when no client listens and a retry is allowed, starts the client, pauses
// and tries once more. `retryCounter` belongs to the caller and counts the pauses over all
// messages of a job.
bool CFaxJobNotifyApp::SendJobToClient(int type, const std::string& path,
                                       const std::string& printer, int& retryCounter,
                                       bool retryAllowed) {
    // Two waits spent: no more waiting, but every message is still tried once.
    if (retryCounter > 1)
        retryAllowed = false;
    const std::string user = fax::platform::userName();
    const fax::platform::PRINT_PIPE_DATA data =
        fax::platform::makePrintPipeData(type, path, printer);
    const std::string socket = fax::platform::printPipeSocketPath(user, printer);
    const std::string trace = traceFilePath();
    if (socket.empty())
        return false;
    // The trace only names the pipe for a person looking into a hand-over; the hand-over does
    // not read it, so a failed write does not stop it.
    static_cast<void>(fax::platform::saveFile(trace, fax::platform::printPipeName(user, printer)));
    std::string error;
    switch (fax::platform::sendPrintPipeMessage(socket, data, &error)) {
        case fax::platform::PrintPipeSend::Sent:
            return true;
        case fax::platform::PrintPipeSend::NoInstance:
            if (!retryAllowed)
                return false;
            // The flag is set even when the start failed, so later messages only wait and do not
            // start the client again.
            if (!m_applicationStarted) {
                StartPrinterApplication(printer);
                m_applicationStarted = true;
            }
            pause();
            static_cast<void>(
                fax::platform::saveFile(trace, fax::platform::printPipeName(user, printer)));
            ++retryCounter;
            // Passing false here keeps the recursion one level deep: the second attempt returns
            // its result whatever it is.
            return SendJobToClient(type, path, printer, retryCounter, false);
        case fax::platform::PrintPipeSend::WriteFailed:
            std::fprintf(stderr, "WriteFile failed: %s\n", error.c_str());
            return false;
        case fax::platform::PrintPipeSend::Refused:
            std::fprintf(stderr, "print socket: %s\n", error.c_str());
            return false;
    }
    return false;
}

void CFaxJobNotifyApp::HandlePrintJob(int argc, const char* const* argv) {
    CCommandSwitches switches;
    if (switches.parse(argc, argv) == 0)
        return;
    // "-S" carries the printer first and the job file second; a missing one becomes an empty
    // string.
    const std::string printer = switches.valueOrDefault("-S", 0, "");
    const std::string file = switches.valueOrDefault("-S", 1, "");
    const JobRoad road = roadOf(ReadNotifyType(printer));
    if (road == JobRoad::SaveDialog) {
        if (!SaveJobAs(file))
            std::fprintf(stderr, "the print job was not saved\n");
        return;
    }
    int counter = 0;
    // One attempt only on this road: with retries off, a client that is not running is neither
    // started nor waited for.
    if (road == JobRoad::HandOverAsItIs) {
        SendJobToClient(fax::platform::kPrintPipeFileReady, file, printer, counter, false);
        return;
    }
    if (file.empty() || printer.empty())
        return;
    std::string error;
    std::string path = printedJobPageFile(file, error);
    int32_t last = fax::platform::kPrintPipeFileReady;
    if (path.empty()) {
        // The client is told of the job as it is, and tells its user.
        std::fprintf(stderr, "%s\n", error.c_str());
        path = file;
        last = fax::platform::kPrintPipeFileFailed;
    }
    // Erases one slash per round until no pair is left: "a///b" becomes "a//b", then "a/b".
    for (std::size_t at; (at = path.find("//")) != std::string::npos;)
        path.erase(at, 1);
    // Two probes give a client that has to be started its waits before the file goes.
    for (int type : {fax::platform::kPrintPipeProbe, fax::platform::kPrintPipeProbe, last})
        SendJobToClient(type, path, printer, counter, true);
}

// Any value other than 1 and 2, such as 0 or a negative number, takes the converting road.
CFaxJobNotifyApp::JobRoad CFaxJobNotifyApp::roadOf(int notifyType) {
    switch (notifyType) {
        case 1:
            return JobRoad::SaveDialog;
        case 2:
            return JobRoad::HandOverAsItIs;
        default:
            return JobRoad::ConvertAndHandOver;
    }
}

// The suffix test ignores case: "page" becomes "page.tif", while "PAGE.TIF" stays as it is.
std::string CFaxJobNotifyApp::saveTiffTarget(const std::string& folder, const std::string& name) {
    return folder + "/" + name + (fax::text::endsWithNoCase(name, ".tif") ? "" : ".tif");
}

std::string CFaxJobNotifyApp::savePdfTarget(const std::string& folder, const std::string& name) {
    return folder + "/" + name + (name.find(".pdf") != std::string::npos ? "" : ".pdf");
}

// True only when the chosen file was made. Cancelling the dialog deletes the job and returns
// false.
bool CFaxJobNotifyApp::SaveJobAs(const std::string& file) {
    if (!showSaveDialog) {
        std::fprintf(stderr, "no save dialog (no display, or built without one); %s is kept\n",
                     file.c_str());
        return false;
    }
    const SaveJobChoice choice = showSaveDialog();
    std::error_code ec;
    if (!choice.ok) {
        std::filesystem::remove(file, ec);
        return false;
    }
    // The ending decides how the TIFF is made: a spool file is converted, anything else is taken
    // as ready and copied.
    const bool spool = fax::text::endsWithNoCase(file, "spl");
    auto makeTiff = [&](const std::string& target) {
        // The error code overload reports a failed copy as false instead of throwing. The source
        // file stays in place, unlike a converted spool file.
        if (!spool)
            return std::filesystem::copy_file(
                file, target, std::filesystem::copy_options::overwrite_existing, ec);
        int pages = 0;
        // The job is kept when it could not be converted.
        const bool made = convertSpoolToTiff(file, target, true, false, pages);
        if (made)
            std::filesystem::remove(file, ec);
        return made;
    };
    if (choice.makePdf) {
        // This TIFF is only the input for faxpdfgen; the user's result is the PDF beside it.
        const std::string tiff = choice.folder + "/" + choice.name + ".tif";
        const std::string pdf = savePdfTarget(choice.folder, choice.name);
        bool made = makeTiff(tiff);
        if (made) {
            fax::platform::SpawnOptions wait;
            // Waiting is needed because the exit code decides success and the TIFF is removed
            // right after the run.
            wait.wait = true;
            const auto run = fax::platform::startProcess(
                {programDir() + "/faxpdfgen", "/i", tiff, "/e", pdf, "/jq", "100", "/jr"}, wait);
            made = run.started && run.exited && run.exitCode == 0;
            if (!made)
                std::fprintf(stderr, "faxpdfgen failed for %s\n", pdf.c_str());
        }
        if (made && choice.openAfterSaving)
            openFile(pdf);
        std::filesystem::remove(tiff, ec);
        return made;
    }
    const std::string target = saveTiffTarget(choice.folder, choice.name);
    const bool made = makeTiff(target);
    if (made && choice.openAfterSaving)
        openFile(target);
    return made;
}
