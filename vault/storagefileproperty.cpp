/*
 * Replacing the offline block frees nothing; destruction deletes the last one.
 */
#include "vault/storagefileproperty.h"

CStorageFileProperty::~CStorageFileProperty() {
    // Deleting null does nothing.
    delete m_offline;
}

void CStorageFileProperty::setOffline(IFaxSendFileData::IOfflineFile* block) {
    m_offline = block;
}
