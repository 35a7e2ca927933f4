/*
 * Builds flow job records from a listing line, parameter text, local storage or a send job being
 * forwarded, and works out which actions a record allows. A factory first fills a
 * CFaxFlowFileData, then joins it with an identity in a record that keeps the data from then on.
 * Server and stored records pass through keepIfVisible before they are returned, a new forward
 * does not.
 */
#include "common/internal/faxflowfile.h"

#include <ctime>

#include "ifaxconnectconfig.h"

namespace {

IFaxFile* makeServerRecord(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                           CFaxFlowFileData* data) {
    // CFaxFlowFileData::parseListLine gives null for a line it rejects, and that becomes a null
    // record here.
    if (!data)
        return nullptr;
    auto* identity = CFaxCoreFile::newServerIdentity(
        account, users, std::to_string(data->getJobId()), data->CFaxSendFileData::getOwner());
    return CFaxCoreFile::keepIfVisible(
        new CFaxFlowFile(folder, CFaxCoreFile::ORIGIN_FLOW, identity, data));
}
}  // namespace

CFaxFlowFile::CFaxFlowFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                           CFaxFlowFileData* data)
    : CFaxCoreFile(folder, origin, identity), m_data(data) {}

CFaxFlowFile::~CFaxFlowFile() = default;

std::string CFaxFlowFile::getDataOwner() {
    return m_data->CFaxSendFileData::getOwner();
}

unsigned CFaxFlowFile::doGetAction() {
    // Starts with the bit common to flow records and adds others by origin and account rights. Bit
    // 0x10000 needs RIGHT_DELETE_FLOW over the owner on a server record, while a local one has it
    // without a right. An unread local record without the forward right gives 0x498000; once read,
    // 0x80000 gives way to 0x100000 and the mask is 0x518000.
    unsigned mask = 0x400000;
    IFaxConnectConfig* account = getConnectConfig();
    const std::string owner = getDataOwner();
    if (isServerRecord()) {
        mask |= 0x800000;
        if (account && account->hasRightOn(IFaxConnectConfig::RIGHT_DELETE_FLOW, owner))
            mask |= 0x10000;
    } else {
        mask |= 0x8000 | 0x10000 | ((getStatus() & STATUS_UNREAD) ? 0x80000 : 0x100000);
    }
    if (account && account->hasRightOn(IFaxConnectConfig::RIGHT_FORWARD_FLOW, owner))
        mask |= 0x200;
    return mask;
}

IFaxFile* CFaxFlowFile::fromListLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                     IFaxUser* users, const std::string& line) {
    return makeServerRecord(folder, account, users, CFaxFlowFileData::parseListLine(nullptr, line));
}

IFaxFile* CFaxFlowFile::fromParamText(IFaxFolder* folder, IFaxFile* existing,
                                      IFaxConnectConfig* account, IFaxUser* users,
                                      const std::string& text) {
    if (existing) {
        auto* record = dynamic_cast<CFaxFlowFile*>(existing);
        // A record of another kind is refused before the text is parsed, so it stays unchanged.
        if (!record)
            return nullptr;
        CFaxFlowFileData::parseParamText(record->m_data.get(), text);
        // The action mask depends on the owner, which the new text may change, so the reset must
        // follow the parse.
        record->resetAction();
        return record;
    }
    return makeServerRecord(folder, account, users,
                            CFaxFlowFileData::parseParamText(nullptr, text));
}

IFaxFile* CFaxFlowFile::fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                    IFaxFile::IStorageProperty* stored) {
    if (!stored)
        return nullptr;
    // Given no record, parseParamText makes one and returns it, so the result needs no null test,
    // unlike that of parseListLine.
    auto* data = CFaxFlowFileData::parseParamText(nullptr, stored->getLine());
    auto* identity = new CFileServerProperty(stored->getServerText(), accounts,
                                             std::to_string(data->getJobId()));
    auto* record = new CFaxFlowFile(folder, ORIGIN_FLOW, identity, data);
    if (stored->isUnread())
        record->addStatus(STATUS_UNREAD);
    return keepIfVisible(record);
}

IFaxFile* CFaxFlowFile::newForward(CFaxCoreFile* source, CFaxSendFileData* sourceData,
                                   const IFaxFlowFileData::DEST_DATA* to) {
    if (!source || !sourceData || !to)
        return nullptr;
    auto data = std::make_unique<CFaxFlowFileData>();
    // Everything the offline block carries is copied; a path that does not fit is left out
    // and the items of the source's list are copied below instead.
    CFaxSendFileData::CFaxOfflineData block;
    sourceData->writeOffline(block.getData(), false);
    data->readOffline(block.getData());
    CFaxSendAttachFile& attach = data->attach();
    // An item without a file is dropped.
    if (attach.getFirstFile().empty())
        attach.clear();
    data->setForwarder(sourceData->getSender());
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char forwardTime[32];
    // The format holds no ';', which getFlowText uses to separate its fields.
    std::strftime(forwardTime, sizeof forwardTime, "%Y.%m.%d %H:%M", &tm);
    // Must come after the clear above, because an empty first file is the sign that the items
    // still have to be copied. When nothing can be copied there is nothing to forward, and the
    // unique_ptr frees the data.
    if (attach.getFirstFile().empty() && !attach.copyItems(sourceData->attach()))
        return nullptr;
    data->setForwardFields(forwardTime, *to);
    data->mergeDests();
    return new CFaxFlowFile(nullptr, ORIGIN_NEW_FLOW, source->newIdentityFor(source->getServerId()),
                            data.release());
}
