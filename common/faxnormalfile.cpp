/*
 * Builds file records from tab-separated lines, taken from a server listing or from a stored
 * record, and works out which actions their folder permits. Both factories parse the line into a
 * data object, make an identity for it and return what keepIfVisible gives back for the new
 * record. The origin chosen there also decides how the data class treats the modification time.
 */
#include "common/internal/faxnormalfile.h"

#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "platform/text.h"

CFaxNormalFile::CFaxNormalFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                               CFaxNormalFileData* data)
    : CFaxCoreFile(folder, origin, identity), m_data(data) {}

CFaxNormalFile::~CFaxNormalFile() = default;

std::string CFaxNormalFile::getLocalLine() {
    // Name, size, time, owner, owner's name: not the column order parseListLine reads, so this
    // text cannot be fed back to it.
    return m_data->getFileName() + '\t' + m_data->getFileSize() + '\t' + m_data->getModifyTime() +
           '\t' + m_data->getOwner() + '\t' + getOwnerName();
}

std::string CFaxNormalFile::getDataOwner() {
    return m_data->getOwner();
}

unsigned CFaxNormalFile::doGetAction() {
    // The folder type alone decides, except in the server archive, where a missing account or
    // missing archive right leaves no action at all.
    switch (getFolderType()) {
        case IFaxFolder::TYPE_LOCAL_TRASH:
            return 0x10000 | 0x20000;
        case IFaxFolder::TYPE_LOCAL_DRAFT:
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
            return 0x8000 | 0x10000 | 0x400000 | 0x4000 | 0x2000;
        case IFaxFolder::TYPE_SERVER_ARCHIVE: {
            IFaxConnectConfig* account = getConnectConfig();
            return account && account->hasRight(IFaxConnectConfig::RIGHT_ARCHIVE)
                       ? 0x10000 | 0x800000 | 0x400000
                       : 0;
        }
        default:
            return 0;
    }
}

IFaxFile* CFaxNormalFile::fromListLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                       IFaxUser* users, const std::string& line) {
    const std::string text = fax::text::trim(line);
    if (text.empty())
        return nullptr;
    // The identity below takes its file name and owner from the parsed data, so parsing comes
    // first.
    auto* data = CFaxNormalFileData::parseListLine(text, ORIGIN_ARCHIVE_FILE);
    auto* identity = newServerIdentity(account, users, data->getFileName(), data->getOwner());
    return keepIfVisible(new CFaxNormalFile(folder, ORIGIN_ARCHIVE_FILE, identity, data));
}

IFaxFile* CFaxNormalFile::fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                      IFaxFile::IStorageProperty* stored) {
    if (!stored)
        return nullptr;
    // A null folder counts as not being the archive, so the record becomes a local document and
    // its time text is kept unchanged.
    const bool archive = folder && folder->getType() == IFaxFolder::TYPE_LOCAL_ARCHIVE;
    const int origin = archive ? ORIGIN_ARCHIVE_FILE : ORIGIN_LOCAL_DOCUMENT;
    auto* data = CFaxNormalFileData::parseListLine(stored->getLine(), origin);
    data->setMemo(stored->getRecvExtra());
    // An archive record is identified by the file name in its line, a local document by the name
    // it was stored under.
    const std::string id = archive ? data->getFileName() : stored->getName();
    auto* identity = new CFileServerProperty(stored->getServerText(), accounts, id);
    auto* record = new CFaxNormalFile(folder, origin, identity, data);
    if (stored->isUnread())
        record->addStatus(STATUS_UNREAD);
    return keepIfVisible(record);
}
