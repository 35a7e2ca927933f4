/*
 * Stores forwarded jobs and rebuilds them as records: addFile writes through the base class's
 * storeJob, and newFile turns a stored property back into a record. Actions on a list of records
 * enter at doHandleFiles, those on a single record at doHandleFile. What neither takes itself goes
 * on to CLocalFileFolder.
 */
#include "vault/localflowfolder.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "resources/stringids.h"
#include "vault/localstoreroot.h"
#include "vault/storagefileproperty.h"

namespace {

constexpr std::uint32_t kFlowMask =
    CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_SERVER_TEXT |
    CStorageFileProperty::MASK_LINE | CStorageFileProperty::MASK_UNREAD;

}  // namespace

CLocalFlowFolder::CLocalFlowFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                   IFaxShell* shell, const std::string& path,
                                   const std::string& caption)
    : CLocalFileFolder(parent, TYPE_LOCAL_FLOW, std::move(storage), shell, path, caption) {
    // A leaf takes no subfolders, which is why this class has no createChildFolder of its own.
    setAsLeaf();
}

int CLocalFlowFolder::doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                                    const std::string& text, void* data) {
    if (action == FILE_RESEND_NEW) {
        bool handled = false;
        // The handled flag, not the result, decides about the fallback: a handled call that
        // returns 0 is a failure to pass on, and the base class must not run the action a second
        // time.
        const int result = callServerAccess(files, action, subCode, text, data, &handled);
        if (handled)
            return result;
    }
    return CLocalFileFolder::doHandleFiles(files, action, subCode, text, data);
}

int CLocalFlowFolder::doHandleFile(IFaxFile* record, unsigned action, int subCode,
                                   const std::string& text, void* data) {
    switch (action) {
        case FILE_MARK_READ:
            return setFileRead(record, 1);
        case FILE_MARK_UNREAD:
            return setFileRead(record, 0);
        default:
            return CLocalFileFolder::doHandleFile(record, action, subCode, text, data);
    }
}

int CLocalFlowFolder::addFile(IFaxFile* record, const std::string& path) {
    // storeJob is shared with the send folders; the getter passed here makes it read the flow
    // job's send data.
    return storeJob(record, path, &FaxFileHelper::getFlowFileSendProperty, kFlowMask);
}

IFaxFile* CLocalFlowFolder::newFile(CStorageFileProperty* property) {
    return FaxFileHelper::paraseLocalJobInfo(this, getConnectConfigs(), property);
}
