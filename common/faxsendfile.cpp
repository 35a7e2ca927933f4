/*
 * Builds send-job records from listing lines, parameter texts, stored records, queue files,
 * offline blocks, option sets or an existing fax, and works out which actions a record permits. A
 * factory first gets a CFaxSendFileData filled in, then pairs it with an identity and a folder in
 * a new record that owns the data. Records of existing jobs go through keepIfVisible when they are
 * created; new jobs skip it and have no folder. Resend and forward share finishNewJob, which
 * attaches the opened document. The origin given at construction later influences the action mask.
 * A null result means that no record could be made.
 */
#include "common/internal/faxsendfile.h"

#include <ctime>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxrecordtext.h"
#include "ifaxconnectconfig.h"
#include "platform/text.h"

namespace {
// Single bits, so that doGetAction can combine them. kActOpen and kActReadParams are also passed
// to FaxFileHelper::handleFile as the operation to run.
constexpr unsigned kActOpen = 0x400000, kActMail = 0x1000, kActProperties = 0x1000000,
                   kActAddContact = 0x40000, kActSaveLocal = 0x800000, kActDelete = 0x8000,
                   kActDeleteForever = 0x10000, kActMove = 0x2000, kActCopy = 0x4000,
                   kActReadParams = 0x80, kActCancel = 0x2, kActRelease = 0x8, kActResubmit = 0x1,
                   kActInterrupt = 0x10, kActSuspend = 0x4, kActSendNow = 0x20, kActResend = 0x40;
// Indexes of "SUSPENDED" and "ACTIVE" in the state name table of the data class; both sides have
// to change together.
constexpr int kStateSuspended = 1, kStateActive = 6;

// Makes the record of a server's job (none without data) and applies the visibility rule.
IFaxFile* makeServerRecord(IFaxFolder* folder, IFaxConnectConfig* account, IFaxUser* users,
                           CFaxSendFileData* data) {
    // The list parser returns null for a line that is not a job, for example one with too few
    // fields.
    if (!data)
        return nullptr;
    auto* identity = CFaxCoreFile::newServerIdentity(
        account, users, std::to_string(data->getJobId()), data->getOwner());
    return CFaxCoreFile::keepIfVisible(
        new CFaxSendFile(folder, CFaxCoreFile::ORIGIN_SERVER_SEND, identity, data));
}
}  // namespace

CFaxSendFile::CFaxSendFile(IFaxFolder* folder, int origin, CFileServerProperty* identity,
                           CFaxSendFileData* data)
    : CFaxCoreFile(folder, origin, identity), m_data(data) {}

CFaxSendFile::~CFaxSendFile() = default;

// The line carries the owner text of the job and the owner name of the record side by side; the
// data knows only the first, so the second is passed in.
std::string CFaxSendFile::getLocalLine() {
    return m_data->makeLocalLine(getOwnerName());
}

IFaxFile::PHONE_DATA* CFaxSendFile::newPhoneData() {
    auto* phone = new PHONE_DATA;
    // Only the first destination is shown. Without one, the new object goes back with its fields
    // as constructed.
    if (m_data->getDestCount() > 0) {
        IFaxSendFileData::DEST_DATA dest;
        m_data->getDest(0, &dest);
        phone->name = dest.receiver.empty() ? dest.number : dest.receiver;
        phone->number = dest.number;
    }
    return phone;
}

std::string CFaxSendFile::getDataOwner() {
    return m_data->getOwner();
}

unsigned CFaxSendFile::doGetAction() {
    unsigned mask = kActOpen | kActMail | kActProperties | kActAddContact;
    const int type = getFolderType();
    // A server record gets its delete bits further down, where rights are checked; a local one may
    // be deleted without asking an account, but not moved or copied out of the outbox.
    if (isServerRecord()) {
        mask |= kActSaveLocal;
    } else {
        mask |= kActDelete | kActDeleteForever;
        if (type != IFaxFolder::TYPE_LOCAL_OUTBOX)
            mask |= kActMove | kActCopy;
    }
    IFaxConnectConfig* account = getConnectConfig();
    const std::string owner = m_data->getOwner();
    switch (type) {
        case IFaxFolder::TYPE_LOCAL_OUTBOX:
        case IFaxFolder::TYPE_SERVER_OUTBOX: {
            if (getOrigin() != ORIGIN_OFFLINE_SEND)
                mask |= kActReadParams;
            // Without an account there are no rights to ask for, so the mask stays as built so
            // far.
            if (!account)
                break;
            const bool right = account->hasRightOn(IFaxConnectConfig::RIGHT_MAINTAIN_SEND, owner);
            const int state = m_data->getState();
            if (right)
                mask |= kActCancel;
            // With the right, state 1 ends as cancel, release, resubmit and send now; state 6 as
            // cancel and interrupt; state 2 as cancel, suspend and send now; state 0 as cancel
            // alone.
            if (state == kStateSuspended && right)
                mask |= kActRelease | kActResubmit;
            else if (state == kStateActive && right)
                mask |= kActInterrupt;
            else if (state != 0 && right)
                mask |= kActSuspend;
            if (state != 0 && state != kStateActive && right)
                mask |= kActSendNow;
            break;
        }
        case IFaxFolder::TYPE_LOCAL_SENT:
        case IFaxFolder::TYPE_LOCAL_FAILED:
            if (account && (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                            account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW)))
                mask |= kActResend;
            break;
        case IFaxFolder::TYPE_SERVER_SENT:
            if (!account)
                break;
            // This right is asked for the job's owner, while resending below creates a new job and
            // so needs one of the two create rights instead.
            if (account->hasRightOn(IFaxConnectConfig::RIGHT_DELETE_SEND, owner))
                mask |= kActDeleteForever;
            if (account->hasRight(IFaxConnectConfig::RIGHT_CREATE_SEND) ||
                account->hasRight(IFaxConnectConfig::RIGHT_CREATE_FLOW))
                mask |= kActResend;
            break;
        default:
            break;
    }
    return mask;
}

IFaxFile* CFaxSendFile::fromListLine(IFaxFolder* folder, IFaxConnectConfig* account,
                                     IFaxUser* users, const std::string& line) {
    return makeServerRecord(folder, account, users, CFaxSendFileData::parseListLine(nullptr, line));
}

IFaxFile* CFaxSendFile::fromParamText(IFaxFolder* folder, IFaxFile* existing,
                                      IFaxConnectConfig* account, IFaxUser* users,
                                      const std::string& text) {
    // Refreshes the record in place, so pointers to it stay valid and the same pointer is
    // returned. A record of another class gives null.
    if (existing) {
        auto* record = dynamic_cast<CFaxSendFile*>(existing);
        if (!record)
            return nullptr;
        CFaxSendFileData::parseParamText(record->m_data.get(), text);
        // State and owner may have changed with the parse, and the action mask depends on both.
        record->resetAction();
        return record;
    }
    return makeServerRecord(folder, account, users,
                            CFaxSendFileData::parseParamText(nullptr, text));
}

IFaxFile* CFaxSendFile::fromStorage(IFaxFolder* folder, IFaxConnectConfigVector* accounts,
                                    IFaxFile::IStorageProperty* stored) {
    if (!stored)
        return nullptr;
    // Given null data, parseParamText makes a new object and returns it, so the job number can be
    // read without a check.
    auto* data = CFaxSendFileData::parseParamText(nullptr, stored->getLine());
    auto* identity = new CFileServerProperty(stored->getServerText(), accounts,
                                             std::to_string(data->getJobId()));
    auto* record = new CFaxSendFile(folder, ORIGIN_SERVER_SEND, identity, data);
    if (stored->isUnread())
        record->addStatus(STATUS_UNREAD);
    return keepIfVisible(record);
}

IFaxFile* CFaxSendFile::fromQueueFile(IFaxFolder* folder, const std::string& path, int utf8) {
    std::vector<std::string> lines;
    if (!fax::records::readLines(path, 2048, lines))
        return nullptr;
    std::string text;
    for (const std::string& line : lines) {
        // Joins with a newline between lines and none at the end. Empty lines at the start vanish,
        // because the text is still empty when the next line arrives.
        if (!text.empty())
            text += '\n';
        text += utf8 ? line : fax::records::fromSystemBytes(line);
    }
    auto* data = CFaxSendFileData::parseQueueFile(nullptr, text);
    std::string id;
    // The id is the rest of the line after the first "::". With the mark at 10 and the line end at
    // 17, the five characters 12 to 16 are taken and trimmed. Without a mark the job number serves
    // as id.
    const std::size_t mark = text.find("::");
    if (mark != std::string::npos) {
        const std::size_t end = text.find('\n', mark);
        id = fax::text::trim(std::string_view(text).substr(
            mark + 2, end == std::string::npos ? std::string::npos : end - mark - 2));
    } else {
        id = std::to_string(data->getJobId());
    }
    auto* identity =
        new CFileServerProperty(std::string(), static_cast<IFaxConnectConfig*>(nullptr), id);
    auto* record = new CFaxSendFile(folder, ORIGIN_SERVER_SEND, identity, data);
    record->setOwnerName(data->getOwner());
    return keepIfVisible(record);
}

IFaxFile* CFaxSendFile::fromOffline(IFaxFolder* folder, const std::string& id,
                                    const std::string& identityText,
                                    IFaxSendFileData::IOfflineFile* block) {
    // readOffline reads at fixed offsets and gets no length, so the exact block size has to be
    // checked here.
    if (!block || !block->getData() || block->getSize() != CFaxSendFileData::kOfflineSize)
        return nullptr;
    auto* data = new CFaxSendFileData;
    data->readOffline(block->getData());
    auto* identity =
        new CFileServerProperty(identityText, static_cast<IFaxConnectConfig*>(nullptr), id);
    auto* record = new CFaxSendFile(folder, ORIGIN_OFFLINE_SEND, identity, data);
    return keepIfVisible(record);
}

std::string CFaxSendFile::newJobId() {
    // Local time to the second: 5 March 2024, 14:07:09 gives "20240305140709.tif".
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char id[64];
    std::strftime(id, sizeof id, "%Y%m%d%H%M%S.tif", &tm);
    return id;
}

IFaxFile* CFaxSendFile::newFromOptions(IFaxOptionConfig::CFaxSendOptionData* options) {
    if (!options)
        return nullptr;
    auto* data = new CFaxSendFileData;
    data->setNewJobDefaults();
    data->setCover(options->coverWanted != 0);
    data->setCoverPage(options->coverPage);
    data->setNotifyAddr(options->notifyAddress);
    data->setFaxNumber(options->senderFaxNumber);
    data->setSender(options->sender);
    data->setFromCompany(options->senderCompany);
    data->setFromLocation(options->senderLocation);
    data->setFromVoice(options->senderVoiceNumber);
    // The option word has no place in the attachment list: of its operations only the fine
    // flag takes a number, and that comes from the fine choice below.
    data->setKillTime(static_cast<std::int64_t>(options->killTime) * 3600);
    data->setMaxDials(options->maxDials);
    data->setMaxTries(options->maxTries);
    data->setNotify(options->notify);
    data->setPageChop(options->pageChop);
    data->attach().setFine(options->fine);
    data->setPriorityClass(0);
    data->setSendTime(options->sendTime);
    data->setJobTag(options->jobTag);
    auto* identity = new CFileServerProperty(std::string(),
                                             static_cast<IFaxConnectConfig*>(nullptr), newJobId());
    return new CFaxSendFile(nullptr, ORIGIN_NEW_SEND, identity, data);
}

IFaxFile* CFaxSendFile::newResend(CFaxCoreFile* source, CFaxSendFileData* sourceData,
                                  IFaxOptionConfig::CFaxSendOptionData* options) {
    // sourceData has to be the data of source itself: handleFile is given only the source, yet
    // sourceData is read again afterwards for the full text.
    if (!source || !sourceData)
        return nullptr;
    // Only a listing line is known: read the job's parameters first.
    if (sourceData->getForm() == 0 &&
        !FaxFileHelper::handleFile(source, kActReadParams, -1, std::string(), nullptr))
        return nullptr;
    // Parsing the raw text again gives the new job data of its own, so the changes below leave the
    // source as it was.
    auto* data = CFaxSendFileData::parseParamText(nullptr, sourceData->getRawText());
    data->setTagline(std::string());
    // The parse has already made a destination from the text; it goes, so that only the split ones
    // are added.
    data->clearDests();
    IFaxSendFileData::DEST_DATA first;
    if (sourceData->getDestCount() > 0)
        sourceData->getDest(0, &first);
    if (!first.number.empty()) {
        // A destination may hold several, each field joined with ";".
        const auto& fields = CFaxSendFileData::kDestFields;
        std::vector<std::vector<std::string>> lists;
        for (CFaxSendFileData::DestField field : fields)
            lists.push_back(fax::records::splitList(first.*field, ';'));
        // The first list sets the number of destinations. Lists of "100;200", "A;B" and "X" give
        // (100, A, X) and (200, B, empty); entries beyond the first list's length are dropped.
        for (std::size_t i = 0; i < lists[0].size(); ++i) {
            IFaxSendFileData::DEST_DATA dest;
            for (std::size_t k = 0; k < lists.size(); ++k)
                if (i < lists[k].size())
                    dest.*fields[k] = lists[k][i];
            data->addDest(dest);
        }
    }
    return finishNewJob(source, data, options);
}

IFaxFile* CFaxSendFile::newForward(CFaxCoreFile* source,
                                   IFaxOptionConfig::CFaxSendOptionData* options) {
    if (!source)
        return nullptr;
    // Even an empty text leaves one destination with blank fields after parsing, hence clearDests
    // below.
    auto* data = CFaxSendFileData::parseParamText(nullptr, std::string());
    data->setTagline(std::string());
    data->clearDests();
    return finishNewJob(source, data, options);
}

IFaxFile* CFaxSendFile::finishNewJob(CFaxCoreFile* source, CFaxSendFileData* data,
                                     IFaxOptionConfig::CFaxSendOptionData* options) {
    // Held from the start, so that each early return frees the data; release() passes it to the
    // record at the very end.
    std::unique_ptr<CFaxSendFileData> owned(data);
    std::vector<std::string> paths;
    if (!FaxFileHelper::handleFile(source, kActOpen, -1, std::string(), &paths) || paths.empty())
        return nullptr;
    // The parse may have listed documents on the server from the source's text; they must go, or
    // the new job would name them beside the file added next.
    data->attach().clear();
    if (!data->attach().addFaxFile(paths.front()))
        return nullptr;
    // Zero means send now; otherwise a resend would keep the send time of the old job.
    data->setSendTime(0);
    // Options hold hours and the job seconds: 48 becomes 172800. Without options the parsed kill
    // time stays.
    if (options)
        data->setKillTime(static_cast<std::int64_t>(options->killTime) * 3600);
    return new CFaxSendFile(nullptr, ORIGIN_NEW_SEND, source->newIdentityFor(newJobId()),
                            owned.release());
}
