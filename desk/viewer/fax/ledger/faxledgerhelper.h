#pragma once
// Entry points of the archive library. An archive file is a zip holding one folder per archive
// folder ("received/", "outbox/", "done/") with its listing and page files, and the transfer
// log "log/xferfaxlog" (README, "Fax archive files"). UI thread.

#include <string>

class IConfigFactory;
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

    // The library's process-wide root, made by the first call (the arguments are kept by
    // nothing) and deleted by clearFactory. It holds no folders.
    static IFaxFolder* getFactoryFolder(IFaxShell* shell, IConfigFactory* config);
    static void clearFactory();
};
