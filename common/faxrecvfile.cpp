/*
 * Turns received faxes into records from three sources: a line of a server listing, a stored
 * record and a TIFF file on disk. All three end in a tab-separated line that CFaxRecvFileData
 * parses, so the other methods read their texts from one data object. The permitted actions are
 * computed on request from the receiving state, the kind of record and the account's rights.
 */
#include "common/internal/faxrecvfile.h"

#include <filesystem>

#include "common/internal/archivedfaxline.h"
#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "platform/text.h"

using fax::text::replaceAll;

CFaxRecvFile::CFaxRecvFile(IFaxFolder* folder, CFileServerProperty* identity,
                           CFaxRecvFileData* data)
    : CFaxCoreFile(folder, ORIGIN_RECEIVED, identity), m_data(data) {}

CFaxRecvFile::~CFaxRecvFile() = default;

std::string CFaxRecvFile::getLocalLine() {
    CFaxRecvFileData& d = *m_data;
    // Empty fields still get their TAB, so a column keeps its position. The last one uses the same
    // "*" that parseListLine reads as still receiving.
    const std::string texts[] = {d.getFileName(),
                                 d.getSubAddress(),
                                 d.getRecvDuration(),
                                 d.getCallerName(),
                                 d.getCallerNumber(),
                                 d.getOwner(),
                                 getOwnerName(),
                                 d.getPages(),
                                 d.getSender(),
                                 d.getRecvTime(),
                                 d.isReceiving() ? "*" : ""};
    std::string line;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (i)
            line += '\t';
        line += texts[i];
    }
    return line;
}

IFaxFile::PHONE_DATA* CFaxRecvFile::newPhoneData() {
    auto* phone = new PHONE_DATA;
    phone->name = m_data->getCallerName();
    phone->number = m_data->getCallerNumber();
    // The sender stands in for both texts only when both are empty; a caller with just a name or
    // just a number keeps the other one blank.
    if (phone->name.empty() && phone->number.empty())
        phone->name = phone->number = m_data->getSender();
    return phone;
}

std::string CFaxRecvFile::getDataOwner() {
    return m_data->getOwner();
}

unsigned CFaxRecvFile::doGetAction() {
    // A fax that is still arriving offers no action, whatever the account may do.
    if (m_data->isReceiving())
        return 0;
    unsigned mask = 0x200000 | 0x800 | 0x1000 | 0x400000 | 0x40000 | 0x1000000;
    const bool server = isServerRecord();
    // A local record gets exactly one of 0x80000 (unread) and 0x100000 (not unread), so marking it
    // must go through the status this reads.
    if (server)
        mask |= 0x800000;
    else
        mask |= 0x2000 | 0x4000 | 0x8000 | 0x10000 |
                ((getStatus() & STATUS_UNREAD) ? 0x80000 : 0x100000);
    // Rights only add bits. 0x10000 is already set for a local record, so the delete right matters
    // for server records alone; without an account the mask stays as built above.
    if (IFaxConnectConfig* account = getConnectConfig()) {
        const std::string owner = m_data->getOwner();
        if (account->hasRightOn(IFaxConnectConfig::RIGHT_DISTRIBUTE_RECEIVED, owner))
            mask |= 0x400;
        if (server && account->hasRightOn(IFaxConnectConfig::RIGHT_DELETE_RECEIVED, owner))
            mask |= 0x10000;
    }
    return mask;
}

IFaxFile* CFaxRecvFile::fromListLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                     IFaxUser* users, const std::string& line) {
    // A line without a TAB or without a file name is no line of the receive listing.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos || fax::text::trim(std::string_view(line).substr(0, tab)).empty())
        return nullptr;
    auto* data = CFaxRecvFileData::parseListLine(line);
    auto* identity = newServerIdentity(account, users, data->getFileName(), data->getOwner());
    return keepIfVisible(new CFaxRecvFile(folder, identity, data));
}

IFaxFile* CFaxRecvFile::fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                    IFaxFile::IStorageProperty* stored) {
    if (!stored)
        return nullptr;
    auto* data = CFaxRecvFileData::parseListLine(stored->getLine());
    data->setMemo(stored->getRecvExtra());
    const std::string forward = stored->getRecvNote();
    data->setForwardText(forward);
    auto* identity =
        new CFileServerProperty(stored->getServerText(), accounts, data->getFileName());
    auto* record = new CFaxRecvFile(folder, identity, data);
    if (stored->isUnread())
        record->addStatus(STATUS_UNREAD);
    // A note of nothing but white space does not count as handed on, though it is still stored as
    // the forward text above.
    if (!fax::text::trim(forward).empty())
        record->addStatus(STATUS_HANDED_ON);
    return keepIfVisible(record);
}

IFaxFile* CFaxRecvFile::fromArchiveFile(IFaxFolder* folder, const std::string& tiffPath, int utf8) {
    // The line is made from the file's own fax parameters; its texts come back as UTF-8
    // whatever the flag says.
    (void)utf8;
    const std::string line = makeArchivedFaxLine(tiffPath);
    // Both kinds of slash end a directory; a path without one is taken whole as the file name.
    const std::size_t slash = tiffPath.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? tiffPath : tiffPath.substr(slash + 1);
    // There is no server behind this record, so its text is empty and its account null. The cast
    // picks the constructor that takes an account, since a bare nullptr would not say which
    // pointer type is meant.
    auto* identity =
        new CFileServerProperty(std::string(), static_cast<IFaxConnectConfig*>(nullptr), fileName);
    auto* data = CFaxRecvFileData::parseListLine(line);

    // The memo of "…/recvq/faxNNN.tif" is kept as "…/memo/rNNN".
    std::string memoPath = tiffPath;
    // The inner call runs first: "recvq/fax00012.tif" becomes "memo/fax00012.tif", then
    // "memo/r00012.tif", then "memo/r00012".
    memoPath =
        replaceAll(replaceAll(replaceAll(memoPath, "recvq", "memo"), "fax", "r"), ".tif", "");
    std::string memo;
    std::error_code error;
    // A missing memo is an ordinary case: the form with an error code returns false without
    // throwing. The else branch also drops any text a failed read may have left.
    if (std::filesystem::is_regular_file(memoPath, error) &&
        fax::records::readTextFile(memoPath, memo))
        memo = replaceAll(memo, "memo:", "");
    else
        memo.clear();
    data->setMemo(memo);
    return keepIfVisible(new CFaxRecvFile(folder, identity, data));
}
