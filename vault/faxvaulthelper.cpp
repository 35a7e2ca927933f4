/*
 * Keeps one local store root behind static entry points: the first call that brings both a shell
 * and a configuration builds it, and the others pass their work on to it or, while there is none,
 * do nothing and answer null or 0. The chooser for missing files is handed over at construction,
 * so setting it later does not reach a root that exists. No lock guards the root pointer, so the
 * calls belong on one thread.
 */
#include "vault/faxvaulthelper.h"

#include <mutex>

#include "common/faxerrorhelper.h"
#include "vault/faxvault.h"
#include "vault/storagefactory.h"

namespace {

CStorageFactory* g_root = nullptr;
FaxVaultHelper::LocateFile g_locate;

IFaxFolder* defaultFolder(CFaxVault::SLOT slot) {
    return g_root ? g_root->getDefaultFolder(slot) : nullptr;
}

}  // namespace

IFaxFolder* FaxVaultHelper::getFactoryFolder(IFaxShell* shell, IConfigFactory* config) {
    // A failed construction leaves the pointer null, so the next call with both arguments tries
    // again.
    if (!g_root && shell && config)
        g_root = fax::catchToLastError(
            FaxErrorHelper::FAX_FAILED,
            [&] { return new CStorageFactory(shell, config, g_locate); },
            static_cast<CStorageFactory*>(nullptr));
    return g_root;
}

IStorageFolderAccess* FaxVaultHelper::getLocalAccess() {
    return g_root;
}

void FaxVaultHelper::setServerAccess(IServerFolderAccess* access) {
    if (g_root)
        g_root->setServerAccess(access);
}

void FaxVaultHelper::clearFactory() {
    delete g_root;
    g_root = nullptr;
}

void FaxVaultHelper::setLocateFile(LocateFile locate) {
    g_locate = std::move(locate);
}

IFaxFolder* FaxVaultHelper::getDefaultInboxFolder() {
    return g_root ? g_root->getDefaultInboxFolder() : nullptr;
}

IFaxFolder* FaxVaultHelper::getDefaultFlowFolder() {
    return defaultFolder(CFaxVault::SLOT_FLOW);
}

IFaxFolder* FaxVaultHelper::getDefaultSentFolder() {
    return defaultFolder(CFaxVault::SLOT_SENT);
}

IFaxFolder* FaxVaultHelper::getDefaultSentFailFolder() {
    return defaultFolder(CFaxVault::SLOT_FAILED);
}

IFaxFolder* FaxVaultHelper::getDefaultDraftFolder() {
    return defaultFolder(CFaxVault::SLOT_DRAFT);
}

int FaxVaultHelper::saveFromLocal(int folderKind, const std::string& folderPath,
                                  const std::string& name, const std::string& file) {
    if (!g_root)
        return 0;
    return fax::catchToLastError(FaxErrorHelper::FAX_FAILED, [&] {
        return g_root->saveFromLocal(folderKind, folderPath, name, file);
    });
}
