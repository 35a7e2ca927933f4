/*
 * Stores files of a server's archive as plain records: addFile takes the listing line from the
 * record's normal-file data, fills a property with it and leaves storing and counting to the base
 * class. newFile goes the other way and parses a stored line back into a record. Subfolders are
 * made of the same class, so the whole branch follows one set of rules.
 */
#include "vault/localarchivefolder.h"

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "resources/stringids.h"
#include "vault/storagefileproperty.h"

namespace {

constexpr std::uint32_t kArchiveMask =
    CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_SERVER_TEXT |
    CStorageFileProperty::MASK_LINE | CStorageFileProperty::MASK_RECV_EXTRA;
constexpr unsigned kArchiveSubfolderActions = 0x63;  // no delete for good

}  // namespace

CLocalArchiveFolder::CLocalArchiveFolder(IFaxFolder* parent,
                                         std::unique_ptr<CStorageAccess> storage, IFaxShell* shell,
                                         const std::string& path, const std::string& caption)
    : CLocalFileFolder(parent, TYPE_LOCAL_ARCHIVE, std::move(storage), shell, path, caption) {}

unsigned CLocalArchiveFolder::doGetAction() {
    // Only a folder whose parent is an archive folder too gets this set; the top one just takes
    // new subfolders.
    return topOrSubfolderActions(kArchiveSubfolderActions);
}

IFaxFolder* CLocalArchiveFolder::createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                                   const std::string& path,
                                                   const std::string& caption) {
    return addChildFolder<CLocalArchiveFolder>(std::move(storage), path, caption);
}

int CLocalArchiveFolder::addFile(IFaxFile* record, const std::string& path) {
    IFaxNormalFileData* data = FaxFileHelper::getNormalFileProperty(record);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FILE_ARGUMENT, "");
        return 0;
    }
    CStorageFileProperty property;
    describeRecord(record, path, data->getRawLine(), &property);
    // describeRecord leaves the mask alone, so it has to be set before storeFile, which works out
    // the unread count from it.
    property.setMask(kArchiveMask);
    return storeFile(&property);
}

IFaxFile* CLocalArchiveFolder::newFile(CStorageFileProperty* property) {
    return FaxFileHelper::parseLocalJobLine(this, getConnectConfigs(), property);
}
