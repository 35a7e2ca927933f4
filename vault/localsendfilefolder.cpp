/*
 * Stores outgoing jobs in two forms, as a copy made of texts or as an offline block, and follows
 * them until they are finished. CLocalSendFileFolder does the storing, rebuilding and resending;
 * the outbox, sent and failed folders add the actions that suit them. A job's progress comes in
 * through the outbox: doHandleFiles pairs local and server records, report compares each pair,
 * rewriteFrom updates the stored copy, and a finished job is moved to the sent or failed folder of
 * the same store.
 */
#include "vault/localsendfilefolder.h"

#include <memory>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "vault/localstoreroot.h"
#include "vault/storagefileproperty.h"

namespace {

// The two masks differ in one part: a copy carries the parameter line, an offline job carries its
// block instead.
constexpr std::uint32_t kCopyMask = CStorageFileProperty::MASK_RECORD |
                                    CStorageFileProperty::MASK_SERVER_TEXT |
                                    CStorageFileProperty::MASK_LINE;
// newFile needs no mask to tell the forms apart; it looks for the block.
constexpr std::uint32_t kOfflineMask = CStorageFileProperty::MASK_RECORD |
                                       CStorageFileProperty::MASK_SERVER_TEXT |
                                       CStorageFileProperty::MASK_OFFLINE;
// Sub-code bit of resend: drop the local copies once the server took the jobs.
constexpr int kResendDropsCopies = 4;

void badArgument(unsigned id) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, id, "");
}

}  // namespace

CLocalSendFileFolder::CLocalSendFileFolder(IFaxFolder* parent, ENUM_TYPE type,
                                           std::unique_ptr<CStorageAccess> storage,
                                           IFaxShell* shell, const std::string& path,
                                           const std::string& caption)
    : CLocalFileFolder(parent, type, std::move(storage), shell, path, caption) {}

int CLocalSendFileFolder::addFile(IFaxFile* record, const std::string& path) {
    // The getter tells the shared storeJob where to find the job's data; flow folders pass a
    // different one.
    return storeJob(record, path, &FaxFileHelper::getSendFileProperty, kCopyMask);
}

int CLocalSendFileFolder::saveOfflineFile(IFaxFile* record, IFaxSendFileData::IOfflineFile* block) {
    CStorageFileProperty property;
    // The property receives the block before anything is checked, so the early return below does
    // not leave it without an owner. Callers must not free it after a failure either.
    property.setOffline(block);
    IFaxSendFileData* data = record ? FaxFileHelper::getSendFileProperty(record) : nullptr;
    if (!data || !block) {
        badArgument(fax::strid::BAD_FILE_ARGUMENT);
        return 0;
    }
    property.setName(record->getLocalFileName());
    // A job without an attachment is stored with an empty path.
    property.setFilePath(data->getAttachFile() ? data->getAttachFile()->getDocumentPath() : "");
    property.setServerText(record->getServerIdentity());
    property.setMask(kOfflineMask);
    return storeFile(&property);
}

IFaxFile* CLocalSendFileFolder::newFile(CStorageFileProperty* property) {
    // The block is tested first because an offline job was stored without a parameter line, so
    // there would be nothing for the other parser to read.
    if (IFaxSendFileData::IOfflineFile* block = property->getOffline())
        return FaxFileHelper::ReadFromOfflineFile(this, property->getName(),
                                                  property->getServerText(), block);
    return FaxFileHelper::paraseLocalJobInfo(this, getConnectConfigs(), property);
}

unsigned CLocalSendFileFolder::subfolderActions() {
    IFaxFolder* parent = getParent();
    // A subfolder is recognised by a parent of its own type, such as a sent folder inside a sent
    // folder. A top folder, or one without a parent, offers just ACTION_ADD.
    return parent && parent->getType() == getType() ? SUBFOLDER_ACTIONS : ACTION_ADD;
}

// Shared by the sent and failed folders. Sub-codes 4 and 6 contain the bit that drops the copies,
// 3 does not. The copies stay when the server access reports failure, and the returned value is
// the server's result, whatever becomes of the deletion.
int CLocalSendFileFolder::resend(std::vector<IFaxFile*>* files, int subCode,
                                 const std::string& text, void* data) {
    bool handled = false;
    // If the server access does not take the action, the base class gets it unchanged and no copy
    // is deleted here.
    const int result = callServerAccess(files, FILE_RESEND, subCode, text, data, &handled);
    if (!handled)
        return CLocalFileFolder::doHandleFiles(files, FILE_RESEND, subCode, text, data);
    // -1 is the "no sub-code" of the callers, not a request to drop the copies.
    if (result && subCode >= 0 && (subCode & kResendDropsCopies))
        CLocalFileFolder::doHandleFiles(files, FILE_DELETE_PERMANENT, subCode, text, data);
    return result;
}

// ---- outbox ----

CLocalOutboxFolder::CLocalOutboxFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                       IFaxShell* shell, const std::string& path,
                                       const std::string& caption)
    : CLocalSendFileFolder(parent, TYPE_LOCAL_OUTBOX, std::move(storage), shell, path, caption) {
    // The outbox is flat: finished jobs leave it for other folders instead of being sorted into
    // subfolders.
    setAsLeaf();
}

int CLocalOutboxFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                      const std::string& text, void* data) {
    switch (action) {
        case FILE_RESUBMIT:
        case FILE_KILL:
        case FILE_SUSPEND:
        case FILE_RELEASE:
        case FILE_INTERRUPT:
        case FILE_MODIFY:
        case FILE_REFRESH: {
            bool handled = false;
            // A control that the server access handled but could not carry out returns its
            // failure; the base class steps in just for unhandled ones.
            const int result = callServerAccess(files, action, subCode, text, data, &handled);
            return handled ? result
                           : CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
        }
        case FILE_UPDATE_LOCAL: {
            // data must point to a vector of record pointers, as the cast cannot check it.
            auto* servers = static_cast<std::vector<IFaxFile*>*>(data);
            // Pairs are matched by index: lists of different lengths cannot be paired.
            if (!files || !servers || servers->size() != files->size()) {
                badArgument(fax::strid::BAD_FOLDER_ARGUMENT);
                return 0;
            }
            // One failed pair does not stop the rest: if the second of three fails, the third is
            // still processed and the call returns 0. Two empty lists count as success.
            int result = 1;
            for (std::size_t i = 0; i < files->size(); ++i)
                if (!report((*files)[i], (*servers)[i]))
                    result = 0;
            return result;
        }
        default:
            return CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
    }
}

// Writes the identity and parameter text of source into the entry called name. The two are
// separate so that a server record's data can go into a local copy that has another name.
int CLocalOutboxFolder::rewriteFrom(IFaxFile* source, const std::string& name) {
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(source);
    if (!data)
        return 0;
    CStorageFileProperty property;
    property.setName(name);
    property.setServerText(source->getServerIdentity());
    property.setLine(data->getRawText());
    property.setMask(kCopyMask);
    return updateFile(&property);
}

int CLocalOutboxFolder::report(IFaxFile* local, IFaxFile* server) {
    // A pair with neither side names no job, so it counts as failed.
    if (!local && !server)
        return 0;
    if (!server) {
        // setFailed works on the record object, and rewriteFrom reads its text from that object,
        // so the order matters. Without the second step the failure would not reach the store.
        if (!FaxFileHelper::setFailed(local,
                                      fax::platform::loadString(fax::strid::SERVER_JOB_GONE)))
            return 0;
        return rewriteFrom(local, local->getLocalFileName());
    }
    // Owns a record that is loaded here until the function returns; a record passed in by the
    // caller stays the caller's.
    std::unique_ptr<IFaxFile> loaded;
    if (!local) {
        loaded.reset(loadFile(server->getLocalFileName()));
        if (!loaded)
            return 0;
        local = loaded.get();
    }
    IFaxSendFileData* localData = FaxFileHelper::getSendFileProperty(local);
    IFaxSendFileData* serverData = FaxFileHelper::getSendFileProperty(server);
    if (!localData || !serverData)
        return 0;
    // Equal texts mean that the server has nothing new, so the report succeeds without a write or
    // a move.
    if (localData->getRawText() == serverData->getRawText())
        return 1;
    // The copy's own stream: the server record's name differs from it when the copy was kept
    // before the server's address was known.
    if (!rewriteFrom(server, local->getLocalFileName()))
        return 0;
    // Reached after a successful write; if the write fails, the job stays in the outbox and the
    // report returns 0.
    const int state = serverData->getState();
    if (state == IFaxSendFileData::STATE_DONE || state == IFaxSendFileData::STATE_FAILED) {
        // Jobs in any other state stay in the outbox, as does a finished one whose target folder
        // is not found; the report still returns 1. The target is cast to IFaxFolder because it
        // travels as an untyped pointer, and the receiver must get back the same pointer type that
        // went in.
        if (CLocalFileFolder* target = findStoreFolder(
                state == IFaxSendFileData::STATE_DONE ? TYPE_LOCAL_SENT : TYPE_LOCAL_FAILED))
            FaxFileHelper::handleFile(local, FILE_MOVE, -1, "", static_cast<IFaxFolder*>(target));
    }
    return 1;
}

// ---- sent and failed ----

CLocalSentFolder::CLocalSentFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                   IFaxShell* shell, const std::string& path,
                                   const std::string& caption)
    : CLocalSendFileFolder(parent, TYPE_LOCAL_SENT, std::move(storage), shell, path, caption) {}

IFaxFolder* CLocalSentFolder::createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                                const std::string& path,
                                                const std::string& caption) {
    // Creating the same class gives the child the same folder type, which subfolderActions relies
    // on to recognise it.
    return addChildFolder<CLocalSentFolder>(std::move(storage), path, caption);
}

int CLocalSentFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    // Resend is the one action that differs from the base class, since it needs the server and may
    // remove the local copies.
    if (action == FILE_RESEND)
        return resend(files, subCode, text, data);
    return CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
}

CLocalFailedFolder::CLocalFailedFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                       IFaxShell* shell, const std::string& path,
                                       const std::string& caption)
    : CLocalSendFileFolder(parent, TYPE_LOCAL_FAILED, std::move(storage), shell, path, caption) {}

IFaxFolder* CLocalFailedFolder::createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                                  const std::string& path,
                                                  const std::string& caption) {
    // As with the sent folder, the child keeps its parent's type and so gets the subfolder
    // actions.
    return addChildFolder<CLocalFailedFolder>(std::move(storage), path, caption);
}

int CLocalFailedFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                      const std::string& text, void* data) {
    // A failed job goes through the same resend as a sent one, so the sub-code decides here too
    // whether its copy is removed once the server has accepted it.
    if (action == FILE_RESEND)
        return resend(files, subCode, text, data);
    return CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
}
