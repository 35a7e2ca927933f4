#pragma once
// Entry points of the libraries the client reaches whose deliverables are not part of this build
// yet: the local store and the archive library. The shell calls them only
// through this table; an entry left empty answers null (no root, no access, no printer), and the
// client runs without that part. A library that joins the build fills its entries once, before
// the main document is made.

#include <functional>
#include <string>

class IConfigFactory;
class IFaxFolder;
class IFaxShell;
class IServerFolderAccess;
class IStorageFolderAccess;

struct FaxLibraryLinks {
    // Local store (FaxVault).
    std::function<IFaxFolder*(IFaxShell*, IConfigFactory*)> vaultGetFactoryFolder;
    std::function<void()> vaultClearFactory;
    std::function<IStorageFolderAccess*()> vaultGetLocalAccess;
    std::function<void(IServerFolderAccess*)> vaultSetServerAccess;
    std::function<IFaxFolder*()> vaultGetDefaultInboxFolder;
    std::function<IFaxFolder*()> vaultGetDefaultFlowFolder;
    std::function<IFaxFolder*()> vaultGetDefaultSentFolder;
    std::function<IFaxFolder*()> vaultGetDefaultFailedFolder;
    std::function<IFaxFolder*()> vaultGetDefaultDraftFolder;
    std::function<int(int, const std::string&, const std::string&, const std::string&)>
        vaultSaveFromLocal;
    // Archive library (FaxLedger).
    std::function<IFaxFolder*(IFaxShell*, IConfigFactory*)> ledgerGetFactoryFolder;
    std::function<void()> ledgerClearFactory;
    // Told after each step of the client's start-up, from the resources to the folder watch
    // (the names are those of COrvexDeskApp::InitInstance, COrvexDeskDoc and InitFaxFactories).
    // Only watched (by tests); empty in the program.
    std::function<void(const char*)> startUpStep;
    // Told after each step of the roots' shut-down: "workers", "settings", "host", "vault",
    // "ledger". Only watched (by tests); empty in the program.
    std::function<void(const char*)> rootsClearedStep;
};

// The process-wide table; filled before the main document is made, read-only afterwards.
FaxLibraryLinks& faxLibraryLinks();
