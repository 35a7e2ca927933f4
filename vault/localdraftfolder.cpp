/*
 * Keeps drafts that come in as files: an import without a record name builds a property from the
 * path, stores it and announces the changed content, while one with a name goes to the base class,
 * which rewrites an existing record. newFile parses the stored line back into a record; records
 * offered through addFile are refused.
 */
#include "vault/localdraftfolder.h"

#include <mutex>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "ifaxshell.h"
#include "resources/stringids.h"
#include "vault/storagefileproperty.h"

namespace {

constexpr std::uint32_t kDraftMask =
    CStorageFileProperty::MASK_RECORD | CStorageFileProperty::MASK_LINE;

}  // namespace

CLocalDraftFolder::CLocalDraftFolder(IFaxFolder* parent, std::unique_ptr<CStorageAccess> storage,
                                     IFaxShell* shell, const std::string& path,
                                     const std::string& caption)
    : CLocalFileFolder(parent, TYPE_LOCAL_DRAFT, std::move(storage), shell, path, caption) {}

unsigned CLocalDraftFolder::doGetAction() {
    return topOrSubfolderActions(SUBFOLDER_ACTIONS);
}

IFaxFolder* CLocalDraftFolder::createChildFolder(std::unique_ptr<CStorageAccess> storage,
                                                 const std::string& path,
                                                 const std::string& caption) {
    return addChildFolder<CLocalDraftFolder>(std::move(storage), path, caption);
}

int CLocalDraftFolder::addFile(IFaxFile*, const std::string&) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::UNSUPPORTED_FILE_ACTION,
                                 "");
    return 0;
}

IFaxFile* CLocalDraftFolder::newFile(CStorageFileProperty* property) {
    return FaxFileHelper::parseLocalJobLine(this, getConnectConfigs(), property);
}

int CLocalDraftFolder::importFile(const std::string& name, const std::string& path) {
    if (!name.empty())
        return CLocalFileFolder::importFile(name, path);
    // Both separators count, so out\a.tif and out/a.tif give a.tif; a path without one is taken
    // whole.
    const std::size_t slash = path.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    CStorageFileProperty property;
    // The line begins with the full file name; should storeFile shorten the name, it cuts the same
    // characters out of this line.
    property.setLine(trashLine(fileName));
    property.setFilePath(path);
    property.setName(fileName);
    property.setMask(kDraftMask);
    if (!storeFile(&property))
        return 0;
    raiseEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED, this);
    return 1;
}
