#pragma once
// The job notifier: handles one printed job and ends. The printer's CUPS queue option
// "NotifyType" picks the road: 1 the save dialog, 2 the file handed to the running client as it
// is, any other value (or none) a spool file converted to fax TIFF first and then handed over.
// The hand-over goes over the print socket of the user's client; when no client listens, the
// program named by the queue option "Application" is started (once per run) and the notifier
// tries again after a pause.

#include <functional>
#include <optional>
#include <string>

// What the save dialog gave: OK with its fields, or cancel.
struct SaveJobChoice {
    bool ok = false;
    std::string folder;
    std::string name;
    bool openAfterSaving = false;
    bool makePdf = false;
};

class CFaxJobNotifyApp {
public:
    // The roads of a job, picked by the queue option "NotifyType".
    enum class JobRoad {
        ConvertAndHandOver,  // any value but 1 and 2, or none
        SaveDialog,          // 1
        HandOverAsItIs,      // 2
    };
    static JobRoad roadOf(int notifyType);

    CFaxJobNotifyApp();

    // Runs the job named on the command line ("-S" printer file). Returns 0.
    int InitInstance(int argc, const char* const* argv);
    void ExitInstance();

    void HandlePrintJob(int argc, const char* const* argv);
    // 1 save dialog, 2 hand over unchanged, else convert and hand over; 1 when the printer is
    // not known to CUPS, 0 when its value is missing or not a number.
    int ReadNotifyType(const std::string& printer);
    // The program of option "Application" (the text before the first blank, at most 255
    // bytes); false when the option is missing or shorter than 4 bytes.
    bool ReadPrinterApplication(const std::string& printer, std::string& program);
    bool StartPrinterApplication(const std::string& printer);
    [[nodiscard]] bool SaveJobAs(const std::string& file);
    // One message over the print socket (a kPrintPipe... type). A missing listener with
    // `retryAllowed` starts the printer's program (once per run), waits and tries once more; the
    // counter, shared by the messages of a job, limits the waits to two. True when the message
    // was sent, at the first try or the second.
    bool SendJobToClient(int type, const std::string& path, const std::string& printer,
                         int& retryCounter, bool retryAllowed);

    // The trace file: the name of the socket last tried (in the user's runtime folder).
    static std::string traceFilePath();
    // The TIFF saved for a name: "folder/name" when it ends in ".tif" (any case), else with
    // ".tif" added; and the PDF: "folder/name", with ".pdf" added unless the name holds ".pdf".
    static std::string saveTiffTarget(const std::string& folder, const std::string& name);
    static std::string savePdfTarget(const std::string& folder, const std::string& name);

    // What the notifier asks of the system. The program keeps the defaults (CUPS queue
    // options, posix_spawn, the Qt save dialog, the programs beside the notifier); tests put
    // their own in.
    std::function<std::optional<std::string>(const std::string& printer, const std::string& option)>
        readPrinterOption;
    std::function<bool(const std::string& program)> startProgram;
    // Opens a saved file with the desktop's program for it.
    std::function<bool(const std::string& file)> openFile;
    std::function<SaveJobChoice()> showSaveDialog;
    // The wait for a starting client (10 seconds).
    std::function<void()> pause;

private:
    bool m_applicationStarted = false;
};
