#pragma once
// Entry points of the archive library. An archive file is a zip holding one folder per archive
// folder ("received/", "outbox/", "done/") with its listing and page files, and the transfer
// log "log/xferfaxlog" (README, "Fax archive files"). UI thread, but for the work pageFileWork
// hands out.

#include <functional>
#include <string>

class IConfigFactory;
class IFaxFile;
class IFaxFolder;
class IFaxShell;

class FaxLedgerHelper {
public:
    FaxLedgerHelper() = delete;

    // A new root folder for the archive file at `path`, owned by the caller (deleting it
    // removes the files taken out of the archive). Its children 0 to 3 are the received,
    // outbox, finished and log folders (types 23 to 26). Null, with the reason in the last
    // error, when the file is no readable archive.
    static IFaxFolder* getFaxLedger(const std::string& path);
    // The work that takes a record of the archive under root out to its page file, so that a
    // large one is read beside the UI thread: made on the UI thread while the record lives, it
    // keeps no record and runs on any thread while root exists, giving the local file (empty
    // with the reason in the last error). Null when root is no archive root or the record no fax
    // of one of its folders.
    static std::function<std::string()> pageFileWork(IFaxFolder* root, IFaxFile* record);

    // The library's process-wide root, made by the first call (the arguments are kept by
    // nothing) and deleted by clearFactory. It holds no folders.
    static IFaxFolder* getFactoryFolder(IFaxShell* shell, IConfigFactory* config);
    static void clearFactory();
};
