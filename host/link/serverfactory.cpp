/*
 * Keeps the list of fax servers as child nodes, one CFaxHost for each configured account, and
 * directs work to them. Adding, removing and moving a server changes the nodes and the account
 * list together. Actions on records either become new send jobs or are grouped by account and
 * passed to the matching node. A send first builds a record, which then goes to the send sheet or
 * straight to a node's submit(). Refreshes run on a thread pool that is made on first use and has
 * to be gone before the nodes are.
 */
#include "host/link/serverfactory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/faxlibutils.h"
#include "common/folderevents.h"
#include "host/link/faxhost.h"
#include "host/link/hosttext.h"
#include "host/link/serverfinder.h"
#include "host/link/serverfolderfactory.h"
#include "host/link/thtargetsuper.h"
#include "iconfigfactory.h"
#include "ifaxfile.h"
#include "ifaxrecvfiledata.h"
#include "ifaxruleconfig.h"
#include "ifaxshell.h"
#include "istoragefolderaccess.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr int kNoServerMessageSeconds = 5;

}  // namespace

// The configuration may be null. Both pointers taken from it are then null too, so no nodes are
// made on expanding, and sendDocument() and sendBegin() return 0.
CServerFactory::CServerFactory(IFaxShell* shell, IConfigFactory* config,
                               CServerFolderFactory* folderFactory)
    : CFaxDataFolder(shell, nullptr, TYPE_SERVER_LIST,
                     fax::platform::loadString(fax::strid::SERVER_LIST_CAPTION),
                     fax::strid::SERVER_LIST_CAPTION),
      m_accounts(config ? config->getConnectConfigs() : nullptr),
      m_options(config ? config->getOptionConfig() : nullptr),
      m_factory(folderFactory) {
    // A factory passed in stays the caller's and must outlive this list. Without one, a default is
    // made and owned here; makeNode() uses m_factory in both cases.
    if (!m_factory) {
        m_ownFactory = std::make_unique<CServerFolderFactory>();
        m_factory = m_ownFactory.get();
    }
}

CServerFactory::~CServerFactory() {
    // A destructor body runs before members and base classes are destroyed, so the jobs end while
    // the list of nodes is still whole.
    m_finder.reset();
    m_pool.reset();  // waits until no job uses the nodes any more
}

int CServerFactory::isCatgory(ENUM_CATGORY category) {
    return category == CATGORY_SERVER ? 1 : 0;
}

unsigned CServerFactory::doGetAction() {
    return ACTION_ADD;
}

// Serves both onExpanding() and ACTION_ADD, so a server added later is set up just like one read
// from the configuration.
CFaxHost* CServerFactory::makeNode(IFaxConnectConfig* account) {
    auto* connection = new CServerConnection(getFaxShell(), account);
    connection->setOptionConfig(m_options);
    auto* node = new CFaxHost(this, connection, m_factory);
    addChild(node);
    return node;
}

// Makes the nodes in the order of the accounts and skips null entries. Having no configuration or
// no accounts is not an error: the list stays empty and the result is still 1.
int CServerFactory::onExpanding(int) {
    const int count = m_accounts ? m_accounts->count() : 0;
    for (int i = 0; i < count; ++i)
        if (IFaxConnectConfig* account = m_accounts->item(i))
            makeNode(account);
    return 1;
}

// Returns a snapshot of plain pointers that the tree goes on owning. Children of another type are
// left out. Don't keep the result across removeServer(), which deletes a node.
std::vector<CFaxHost*> CServerFactory::getServerNodes() {
    std::vector<CFaxHost*> nodes;
    const int count = getChildCount();
    for (int i = 0; i < count; ++i)
        if (auto* node = dynamic_cast<CFaxHost*>(getChild(static_cast<unsigned>(i))))
            nodes.push_back(node);
    return nodes;
}

bool CServerFactory::hasServerNode() {
    return !getServerNodes().empty();
}

// Zero before the first refresh has made the pool, and again after stopWorkers().
int CServerFactory::getSendRecvThreadSize() {
    return m_pool ? m_pool->getThreadCount() : 0;
}

int CServerFactory::doHandleFolder(unsigned action, int subCode, const std::string& text,
                                   void* data) {
    switch (action) {
        case ACTION_ADD: {
            // The caller passes an ADD_SERVER through the untyped pointer: first is the account to
            // add, and second receives the new node. The cast checks nothing, so the action and
            // the type behind data must agree.
            auto* request = static_cast<ADD_SERVER*>(data);
            if (!request || !request->first || !m_accounts) {
                FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                             fax::strid::BAD_FOLDER_ARGUMENT, "");
                return 0;
            }
            // Nodes are made for the accounts first, so the new one is not made twice.
            getChildCount();
            IFaxConnectConfig* account = m_accounts->add(request->first);
            if (!account)
                return 0;
            request->second = makeNode(account);
            return 1;
        }
        case ACTION_SEND_RECEIVE:
            // For this action subCode carries the refresh flags and data the rules, which must be
            // an IFaxRuleConfigVector or null.
            return queueRefresh(static_cast<unsigned>(subCode), data);
        default:
            return CFaxDataFolder::doHandleFolder(action, subCode, text, data);
    }
}

int CServerFactory::removeServer(CFaxHost* node) {
    if (!node)
        return 0;
    // The pointer is looked up among the present children before it is used, so a node that is not
    // in this list gives 0 and changes nothing.
    const std::vector<CFaxHost*> nodes = getServerNodes();
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end())
        return 0;
    // The order matters. The account is fetched while the node still exists, its listener is
    // cleared so nothing is reported during the deletion, and the account itself goes last because
    // the node refers to it until then.
    IFaxConnectConfig* account = node->getAccount();
    account->setStatusListener(nullptr);
    deleteChild(node, 0);
    if (m_accounts)
        m_accounts->remove(account);
    return 1;
}

int CServerFactory::moveServer(CFaxHost* node, bool up) {
    // The tree is changed first. If the swap is refused, the configuration is left alone, so both
    // keep the same order.
    if (!node || !swapChild(node, up ? 1 : 0))
        return 0;
    if (m_accounts)
        m_accounts->move(node->getAccount(), up);
    return 1;
}

// Climbs from the given folder to the nearest TYPE_SERVER folder, and the given one counts as
// well. A server's inbox therefore leads to its server, while a folder outside the server category
// gives null at once.
CFaxHost* CServerFactory::findServerNode(IFaxFolder* folder) {
    if (!folder || !folder->isCatgory(CATGORY_SERVER))
        return nullptr;
    for (IFaxFolder* f = folder; f; f = f->getParent())
        if (f->getType() == TYPE_SERVER)
            return dynamic_cast<CFaxHost*>(f);
    return nullptr;
}

// Records whose origin is ORIGIN_NEW_FLOW or lower, or that have no folder type, give null without
// a search. For the others the first node whose account matches wins.
CFaxHost* CServerFactory::findNodeForRecord(IFaxFile* record) {
    if (!record || record->getOrigin() <= IFaxFile::ORIGIN_NEW_FLOW ||
        record->getFolderType() == TYPE_NONE)
        return nullptr;
    for (CFaxHost* node : getServerNodes())
        if (FaxFileHelper::isSameConnect(record, node->getAccount()))
            return node;
    return nullptr;
}

// The finder is made on the first call and stays owned here, so callers must not delete it.
CServerFinder* CServerFactory::getFinder() {
    if (!m_finder)
        m_finder = std::make_unique<CServerFinder>();
    return m_finder.get();
}

void CServerFactory::stopWorkers() {
    // Set before the pool goes, so that queueRefresh() refuses new work instead of making another
    // pool. Nothing here clears it again.
    m_workersStopped = true;
    m_pool.reset();
}

int CServerFactory::queueRefresh(unsigned flags, void* rules) {
    if (m_workersStopped) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, 1372u, "");
        return 0;
    }
    if (!m_pool)
        m_pool = std::make_unique<CThPool>();
    auto job = std::make_unique<CThTargetSuper>(getFaxShell(), this, flags,
                                                static_cast<IFaxRuleConfigVector*>(rules));
    // Ownership of the job passes to the thread only when there is one; otherwise release() is not
    // reached and the unique_ptr frees the job.
    if (CThread* thread = m_pool->getThread())
        thread->start(job.release());
    return 1;
}

int CServerFactory::handleFiles(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                                unsigned action, int subCode, const std::string& text, void* data) {
    if (!files) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    // Resending, replying and mailing need no node for the record's own server, so they are
    // settled before the grouping. FILE_RESEND_EDITED with a subCode other than 0 or 1 goes on to
    // the nodes.
    if (action == FILE_RESEND_NEW)
        return resendRecords(localFolder, files, text);
    if (action == FILE_RESEND_EDITED && subCode == 0)
        return resendRecords(localFolder, files, text);
    if (action == FILE_RESEND_EDITED && subCode == 1)
        return replyByFax(localFolder, files, text);
    if (action == FILE_MAIL)
        return mailRecords(localFolder, files, text);

    std::vector<IFaxFile*> remaining(*files);
    // Each round takes the first record and all others of the same account, so a node gets its
    // records in one call. Records of accounts A, B, A, C become the groups A A, then B, then C.
    // The list loses at least one record a round, which ends the loop.
    while (!remaining.empty()) {
        std::vector<IFaxFile*> group{remaining.front()};
        std::vector<IFaxFile*> rest;
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            if (FaxFileHelper::isSameConnect(remaining[i], group.front()))
                group.push_back(remaining[i]);
            else
                rest.push_back(remaining[i]);
        }
        remaining.swap(rest);
        // One record can stand for the whole group, since the others were matched against it.
        CFaxHost* node = findNodeForRecord(group.front());
        if (!node) {
            std::string name;
            if (IFaxFile* first = group.front()) {
                // The message names the record by its local file, or by its server id when it has
                // no local file name.
                name = first->getLocalFileName();
                if (name.empty())
                    name = first->getServerId();
            }
            FaxErrorHelper::setException(
                FaxErrorHelper::FAX_FAILED, fax::platform::loadString(fax::strid::FILE_FAILED),
                fax::platform::formatString(fax::strid::FILE_GONE_ON_SERVER, {name}));
            return 0;
        }
        // The first group that fails ends the call with 0. Groups before it have already been
        // handled and are not undone, so 0 does not mean that nothing happened.
        if (!node->handleLocalFiles(localFolder, &group, action, subCode, text, data))
            return 0;
    }
    return 1;
}

void CServerFactory::showNoServer() {
    if (IFaxShell* shell = getFaxShell())
        shell->showMessage(fax::platform::loadString(fax::strid::NO_SERVER_CONFIGURED).c_str(),
                           kNoServerMessageSeconds, 0, -1);
}

// Builds the record that both sendDocument() and sendBegin() start from. The caller's options win
// over the configured ones. The result is a plain pointer that the caller must own, or null on
// failure, when nothing is left to free.
IFaxFile* CServerFactory::makeSendRecord(const std::string& document,
                                         IFaxOptionConfig::CFaxSendOptionData* options,
                                         std::vector<IFaxSendFileData::DEST_DATA>* dests) {
    IFaxOptionConfig::CFaxSendOptionData clientOptions;
    if (!options && m_options)
        m_options->getSendOptionData(clientOptions);
    IFaxFile* record = FaxFileHelper::initToSend(options ? options : &clientOptions);
    IFaxSendFileData* data = record ? FaxFileHelper::getSendFileProperty(record) : nullptr;
    if (!data) {
        delete record;
        return nullptr;
    }
    // An empty document name is allowed and leaves the record without an attachment. A file that
    // can't be attached discards the record.
    if (!document.empty() && !data->getAttachFile()->addTiffFile(document)) {
        delete record;
        return nullptr;
    }
    if (dests)
        for (const IFaxSendFileData::DEST_DATA& dest : *dests)
            data->addDest(dest);
    if (options && !options->modem.empty())
        data->setModem(options->modem);
    return record;
}

int CServerFactory::sendDocument(const std::string& document, IFaxFolder* server,
                                 IFaxOptionConfig::CFaxSendOptionData* options,
                                 std::vector<IFaxSendFileData::DEST_DATA>* dests,
                                 std::vector<std::string>* jobIds) {
    if (!m_accounts || m_accounts->count() == 0)
        return 0;
    std::unique_ptr<IFaxFile> record(makeSendRecord(document, options, dests));
    if (!record)
        return 0;
    if (!server || !dests)  // the send sheet asks, and takes the record over
        return openSendSheet(record.release(), server, jobIds, 1, 1, nullptr);
    // With server and destinations both given nothing needs asking. The record stays owned here,
    // so it is freed once sendFile() has returned.
    return sendFile(record.get(), server, jobIds, 0, 1, nullptr);
}

int CServerFactory::sendBegin(const std::string& document, IFaxFolder* server,
                              IFaxOptionConfig::CFaxSendOptionData* options,
                              std::vector<IFaxSendFileData::DEST_DATA>* dests,
                              std::vector<std::string>*) {
    if (!m_accounts || m_accounts->count() == 0)
        return 0;
    IFaxFile* record = makeSendRecord(document, options, dests);
    if (!record)
        return 0;
    const int ask = (server && dests) ? 0 : 1;
    // The last number is the result for a cancelled sheet: 0 here, so cancelling counts as not
    // begun, while sendDocument() passes 1.
    return openSendSheet(record, server, nullptr, ask, 0, nullptr);
}

int CServerFactory::openSendSheet(IFaxFile* record, IFaxFolder* server, std::vector<std::string>*,
                                  int ask, int resultWhenCancelled,
                                  IFaxFlowFileData::DEST_DATA* forward) {
    // Owns the record from the first line, so each return before the sheet has accepted it frees
    // it. Callers must not touch the record after this call, whatever the result.
    std::unique_ptr<IFaxFile> owned(record);
    if (!hasServerNode()) {
        showNoServer();
        return 0;
    }
    if (!ask)
        return 1;
    IFaxShell* shell = getFaxShell();
    // Without a shell there is nobody to ask, which gives the same result as a cancelled sheet.
    if (!shell)
        return resultWhenCancelled;
    IFaxFlowFileData::DEST_DATA dest;
    if (forward)
        dest = *forward;
    IFaxFolder* chosen = server;
    if (!shell->openSendSheet(owned.get(), &dest, &chosen, 0))
        return resultWhenCancelled;
    static_cast<void>(owned.release());  // the send sheet has it now
    return 1;
}

// Submits a record directly to a server node. Unlike openSendSheet(), it leaves the record with
// the caller, but it does write the sender and the server into it.
int CServerFactory::sendFile(IFaxFile* record, IFaxFolder* server, std::vector<std::string>* jobIds,
                             int ask, int resultWhenCancelled,
                             IFaxFlowFileData::DEST_DATA* forward) {
    if (!hasServerNode()) {
        showNoServer();
        return 0;
    }
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record);
    if (!data) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    IFaxFlowFileData::DEST_DATA dest;
    if (forward)
        dest = *forward;
    IFaxFolder* chosen = server;
    if (ask) {
        // A send sheet keeps the record it opens for; this one stays the caller's.
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                     fax::strid::UNSUPPORTED_FOLDER_ACTION, "");
        return resultWhenCancelled;
    }
    CFaxHost* node = findServerNode(chosen);
    if (!node) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    IFaxConnectConfig* account = node->getAccount();
    // Done before the two cases part, so a forward record, which is built from this one, starts
    // from the chosen account as well.
    data->setSender(account->getDisplayName());
    FaxFileHelper::changeSendServer(record, account);

    IFaxShell* shell = getFaxShell();
    IFaxShell::IFaxStatusListener* listener = shell ? shell->getStatusListener() : nullptr;
    // An empty receiverId means an ordinary send with the configured values; a filled one means a
    // forward, for which a separate record is made.
    if (dest.receiverId.empty()) {
        IFaxOptionConfig::CFaxSendOptionData options;
        if (m_options)
            m_options->getSendOptionData(options);
        const int result = node->submit(record, jobIds, options.receiveCount, options.sendInterval);
        if (result && listener) {
            const auto contentChanged = [listener](IFaxFolder* outbox) {
                // The pointers are captured by value because the locals of this call may be gone
                // by the time a posted event runs.
                fax::folderevents::post([listener, outbox] {
                    listener->onFolderEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED,
                                            outbox);
                });
            };
            // A successful send reports both the local outbox and the server's own, each only if
            // it exists.
            if (m_local)
                if (IFaxFolder* outbox = m_local->getDefaultOutboxFolder())
                    contentChanged(outbox);
            if (IFaxFolder* outbox = node->getOutbox())
                contentChanged(outbox);
        }
        return result;
    }
    std::unique_ptr<IFaxFile> forwardRecord(FaxFileHelper::initToSend(record, &dest));
    if (!forwardRecord)
        return 0;
    // A forward uses 50 and 10 where an ordinary send passes the configured receiveCount and
    // sendInterval. The temporary record is freed when this call returns.
    const int result = node->submit(forwardRecord.get(), jobIds, 50, 10);
    if (result && !server) {
        if (m_local)
            m_local->notifyChanged(0, 0, 0, 0, 0, 0, 1, 0);
        if (IFaxFolder* flow = node->getFlow(); listener && flow)
            fax::folderevents::post([listener, flow] {
                listener->onFolderEvent(IFaxShell::IFaxStatusListener::EVENT_CONTENT_CHANGED, flow);
            });
    }
    return result;
}

int CServerFactory::sendReportOCR(IFaxSendFileData* data, std::vector<std::string>* pageFiles,
                                  IFaxFolder* server) {
    if (!data || !pageFiles) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::BAD_FOLDER_ARGUMENT,
                                     "");
        return 0;
    }
    if (CFaxHost* node = findServerNode(server))
        data->setSender(node->getAccount()->getDisplayName());
    const unsigned destCount = data->getDestCount();
    // Several destinations need exactly one page file each: 3 destinations with 2 files are
    // refused, and the files stay where they are. A single destination is accepted with any number
    // of files.
    if (destCount > 1 && pageFiles->size() != destCount) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::OCR_COUNT_MISMATCH,
                                     "");
        return 0;
    }
    // Past the checks the pages are this call's to remove, whatever happens to the sends.
    struct RemovePages {
        std::vector<std::string>& files;
        // Runs on leaving the function and so also removes the pages the loop skipped. The error
        // code form of remove() doesn't throw for a file that is already gone or can't be deleted.
        ~RemovePages() {
            std::error_code ec;
            for (const std::string& file : files)
                std::filesystem::remove(file, ec);
        }
    } removeAtEnd{*pageFiles};
    IFaxOptionConfig::CFaxSendOptionData options;
    if (m_options)
        m_options->getSendOptionData(options);
    // Divides by 60 twice and drops the remainder: 10800 becomes 3, and 5400 becomes 1.
    options.killTime = static_cast<int>(data->getKillTime() / 60 / 60);
    options.maxDials = data->getMaxDials();
    // A single destination gets the record's own first attachment, copied over the first page file
    // so that the loop below can treat it like any other page.
    if (destCount == 1 && !pageFiles->empty()) {
        std::error_code ec;
        std::filesystem::copy_file(data->getAttachFile()->getFirstFile(), pageFiles->front(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
    }

    IFaxSendFileData::DEST_DATA previous;
    for (unsigned i = 0; i < destCount && i < pageFiles->size(); ++i) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(i, &dest);
        // Brackets are rewritten before the comparisons and the send: "(03)555" becomes "03-555".
        dest.number = fax::text::replaceAll(fax::text::replaceAll(dest.number, "(", ""), ")", "-");
        // This marker means the page belongs to the destination before it. With "123" followed by
        // the marker, both pages go to 123, each as its own job.
        if (dest.number == "PREDIALNUMBER") {
            // Pages before the first real number have nobody to go to.
            if (i == 0 || previous.number.empty())
                continue;
            dest.number = dest.receiver = dest.external = previous.number;
        } else if (dest.number == "INVALIDDAILNUMBER") {
            // Skipped without touching previous, so a PREDIALNUMBER page after this one still goes
            // to the last number that was used.
            continue;
        }
        previous = dest;
        std::vector<IFaxSendFileData::DEST_DATA> one{dest};
        // Each page is sent as a job with one destination. The result is not looked at, so a
        // failed page doesn't hold up the rest; the 1 returned at the end says only that the
        // checks passed.
        sendDocument((*pageFiles)[i], server, &options, &one, nullptr);
        std::error_code ec;
        std::filesystem::remove((*pageFiles)[i], ec);
    }
    return 1;
}

// Shared by resending and replying. It opens one send sheet for each record and skips null
// entries. The list itself must not be null, which handleFiles() has checked.
int CServerFactory::sendAgain(IFaxFolder*, std::vector<IFaxFile*>* files, const std::string& text,
                              bool reply) {
    for (IFaxFile* old : *files) {
        if (!old)
            continue;
        std::string file;
        // The given file can replace the document of a single record only. With several records
        // text is ignored, and each one's own file is looked up.
        if (files->size() == 1 && !text.empty()) {
            file = text;
        } else {
            std::vector<std::string> paths;
            if (FaxFileHelper::handleFile(old, FILE_OPEN, -1, "", &paths) && !paths.empty())
                file = paths.front();
        }
        IFaxOptionConfig::CFaxSendOptionData options;
        if (m_options)
            m_options->getSendOptionData(options);
        // A reply starts as a blank job from the configured options, while a resend is built from
        // the old record.
        std::unique_ptr<IFaxFile> job(reply ? FaxFileHelper::initToSend(&options)
                                            : FaxFileHelper::initToSend(old, &options));
        IFaxSendFileData* data = job ? FaxFileHelper::getSendFileProperty(job.get()) : nullptr;
        if (!data || !data->getAttachFile()->addTiffFile(file))
            return 0;
        if (reply) {
            IFaxSendFileData::DEST_DATA dest;
            if (IFaxRecvFileData* received = FaxFileHelper::getRecvFileProperty(old)) {
                // The caller's number comes first, then the sender text. Either is taken as the
                // number only if it is a valid dial string. With no caller number and the sender
                // "Front Desk", a failed check leaves the number empty, and the receiver still
                // reads "Front Desk".
                std::string number = fax::text::trim(received->getCallerNumber());
                if (number.empty())
                    number = fax::text::trim(received->getSender());
                const std::string valid = m_options ? m_options->getValidDialChars() : "";
                if (CFaxLibUtils::isDialString(number, valid))
                    dest.number = number;
                dest.receiver = received->getSender();
            }
            // Added even when no number was found, so the sheet opens with a destination to fill
            // in.
            data->addDest(dest);
        }
        // Cancelling a sheet gives 0 and ends the loop, so the remaining records are not offered.
        // Sheets opened earlier keep their records.
        if (!openSendSheet(job.release(), nullptr, nullptr, 1, 0, nullptr))
            return 0;
    }
    return 1;
}

int CServerFactory::resendRecords(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                                  const std::string& text) {
    return sendAgain(localFolder, files, text, false);
}

int CServerFactory::replyByFax(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                               const std::string& text) {
    return sendAgain(localFolder, files, text, true);
}

int CServerFactory::mailRecords(IFaxFolder* localFolder, std::vector<IFaxFile*>* files,
                                const std::string& text) {
    std::vector<std::string> paths;
    // As in sendAgain(), the given file counts only for a single record. Otherwise the local
    // folder collects the paths of all the records, and its failure ends the call before any mail
    // is made.
    if (files->size() == 1 && !text.empty()) {
        paths.push_back(text);
    } else if (localFolder && !localFolder->handleFiles(files, FILE_OPEN, -1, "", &paths)) {
        return 0;
    }
    return CFaxAppUtils::sendMailTo("", paths) ? 1 : 0;
}
