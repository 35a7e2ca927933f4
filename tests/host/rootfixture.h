#pragma once
// What the server root borrows in tests: a local store's access with its default folders, and a
// folder factory whose queue folders list and fetch from the appliance through the node's
// connection while the submissions of the outbox and flow folders are recorded.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/faxfolder.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "host/config/configfolderfactory.h"
#include "host/link/faxhost.h"
#include "host/link/serveraccess.h"
#include "host/link/serverfolderfactory.h"
#include "ifaxfile.h"
#include "istoragefolderaccess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "common/faxapputils.h"
#include "faxsettingshelper.h"
#include "host/link/serverfactory.h"
#include "iconfigfactory.h"
#include "platform/resourcechain.h"
#include "resources/stringids.h"
#include "tests/host/configaccount.h"
#include "tests/peers/peerfixtures.h"
#include "tests/support/fakeshell.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace fax::test {

// A receive-queue line of the appliance's listing: file name and owner.
inline std::string recvLine(const std::string& file, const std::string& owner) {
    // The layout comes from the library's own list format, so the line keeps matching when that
    // format changes. The text is meant to be pasted between the quotes of a scenario's JSON
    // string.
    return jsonListingLine(CFaxRecvFileData::getListFormat(), {{'f', file}, {'o', owner}});
}

// A local folder that lists records made on demand and records the file actions it gets.
class FakeLocalFolder final : public IFaxFolder {
public:
    // One entry stands for one handleFiles call, not for one record: a call with three records
    // gives one entry with three ids, in the order of the vector.
    struct Action {
        unsigned action;
        std::vector<std::string> ids;  // server ids of the records ("<null>" for none)
        std::size_t serverRecords;     // size of the data vector, when one was given
    };

    explicit FakeLocalFolder(ENUM_TYPE type) : m_type(type) {}

    // Makes the records that folder action 128 lists (new objects each time).
    std::function<std::vector<IFaxFile*>()> makeRecords;

    // Hands out a copy made under the lock, so a test can walk it while a run is still adding
    // entries.
    std::vector<Action> actions() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_actions;
    }

    unsigned getAction() override { return 0; }
    std::string getCaption() override { return "local"; }
    IFaxFolder* getChild(unsigned) override { return nullptr; }
    int getChildCount() override { return 0; }
    int getFileCount() override { return 0; }
    std::string getFullPath() override { return "\\local"; }
    IFaxFolder* getParent() override { return nullptr; }
    std::string getPath() override { return "local"; }
    ENUM_STATE getState() override { return STATE_LEAF; }
    ENUM_TYPE getType() override { return m_type; }
    int getUnreadCount() override { return 0; }
    // Listing is the one action answered; anything else, or a listing without a vector to fill,
    // returns 0 and leaves no error message.
    int handleFolder(unsigned action, int, const std::string&, void* data) override {
        if (action != ACTION_LIST_FILES || !data)
            return 0;
        // With no makeRecords set the listing succeeds and is empty. The folder keeps no pointer
        // to the records it appends, so whoever asked for the listing has to take them over.
        if (makeRecords)
            for (IFaxFile* record : makeRecords())
                static_cast<std::vector<IFaxFile*>*>(data)->push_back(record);
        return 1;
    }
    // Actions given by id are turned down and leave no trace in actions(); a test that expects an
    // entry needs the record overload below.
    int handleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                    const std::string&, void*) override {
        return 0;
    }
    int handleFiles(std::vector<IFaxFile*>* files, unsigned action, int, const std::string&,
                    void* data) override {
        Action entry{action, {}, 0};
        for (IFaxFile* f : *files)
            entry.ids.push_back(f ? f->getServerId() : "<null>");
        // data has a different type from action to action, so it is read as a record vector for
        // this action alone. A serverRecords of 0 therefore means either no vector or an empty
        // one.
        if (action == FILE_UPDATE_LOCAL && data)
            entry.serverRecords = static_cast<std::vector<IFaxFile*>*>(data)->size();
        // The entry is finished before the lock is taken, so no record is called while the lock is
        // held.
        std::lock_guard<std::mutex> hold(m_lock);
        m_actions.push_back(entry);
        return 1;
    }
    int isCatgory(ENUM_CATGORY category) override { return category == CATGORY_LOCAL; }

private:
    ENUM_TYPE m_type;
    mutable std::mutex m_lock;
    std::vector<Action> m_actions;
};

// The local store's access: keeps what it is given, thread-safe.
class RootStorageAccess final : public IStorageFolderAccess {
public:
    // What one keepServerRecord call was given. The content is read during the call, so it can
    // still be compared after the local file has been removed or overwritten.
    struct Kept {
        std::string serverId, owner, content;
        int folderKind;
        int origin;
        std::string localPath;
    };

    FakeLocalFolder outbox{IFaxFolder::TYPE_LOCAL_OUTBOX};
    FakeLocalFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX};
    // Read under the lock but filled by tests directly, so it has to be complete before a run
    // starts. A key looks like "00E0F4000001receive", the appliance's mac followed by a word.
    std::map<std::string, std::string> values;
    // The answer of keepServerRecord. A record is entered in kept() even when this is false, so a
    // test of a failing store still sees the attempt.
    bool keepResult = true;

    std::vector<Kept> kept() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_kept;
    }
    std::vector<std::vector<std::int32_t>> notifications() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_notifications;
    }

    IFaxFolder* getDefaultOutboxFolder() override { return &outbox; }
    IFaxFolder* getDefaultInboxFolder() override { return &inbox; }
    // Each call becomes one row in parameter order, so index 0 is the received count and index 1
    // the sent count: {2, 2, 0, 0, 0, 0, 0, 0} tells of two faxes received and two jobs sent.
    void notifyChanged(std::int32_t received, std::int32_t sent, std::int32_t s1, std::int32_t s2,
                       std::int32_t s3, std::int32_t archive, std::int32_t flows,
                       std::int32_t ownSent) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_notifications.push_back({received, sent, s1, s2, s3, archive, flows, ownSent});
    }
    // A missing key and a key with an empty value give the same answer, an empty string; the
    // look-up adds no entry to the map.
    std::string getRecordValue(const std::string& key) override {
        std::lock_guard<std::mutex> hold(m_lock);
        auto it = values.find(key);
        return it == values.end() ? std::string() : it->second;
    }
    bool keepServerRecord(IFaxFile* record, const std::string& localPath, int folderKind) override {
        std::lock_guard<std::mutex> hold(m_lock);
        m_kept.push_back({record->getServerId(), record->getOwner(), readFile(localPath),
                          folderKind, record->getOrigin(), localPath});
        return keepResult;
    }
    bool saveOfflineJob(IFaxFile*) override { return false; }

private:
    mutable std::mutex m_lock;
    std::vector<Kept> m_kept;
    std::vector<std::vector<std::int32_t>> m_notifications;
};

// A queue folder of a node that lists its appliance directory with the record format of its
// type, marks every listed record new, fetches a record's file with RETR and deletes it with
// DELE. File actions are recorded.
class TestQueueFolder final : public CFaxFolder, public CServerAccess {
public:
    // The base classes are built before the members, so CFaxFolder has read directory for both of
    // its arguments by the time m_directory moves from it.
    TestQueueFolder(CFaxHost* node, CServerConnection* connection, ENUM_TYPE type,
                    std::string directory)
        : CFaxFolder(nullptr, node, type, directory, directory),
          CServerAccess(connection),
          m_directory(std::move(directory)) {
        setAsLeaf();
    }

    std::vector<std::pair<unsigned, std::size_t>> fileActions() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_fileActions;
    }

    int getFileCount() override { return 0; }
    int getUnreadCount() override { return 0; }
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }

private:
    // Listing goes to the appliance; the other folder actions keep the behaviour of CFaxFolder.
    int doHandleFolder(unsigned action, int subCode, const std::string& text, void* data) override {
        if (action != ACTION_LIST_FILES)
            return CFaxFolder::doHandleFolder(action, subCode, text, data);
        const std::string format = FaxFileHelper::getServerQueryFullFmt(this);
        std::string listing;
        // The verb has to fit the folder's type, since each queue has its own record format. The
        // inbox asks for RCVFMT in "recvq"; the outbox, sent and log folders share JOBFMT.
        const std::string verb = getType() == TYPE_SERVER_INBOX     ? "RCVFMT"
                                 : getType() == TYPE_SERVER_ARCHIVE ? "FILEFMT"
                                 : getType() == TYPE_SERVER_FLOW    ? "FLOWFMT"
                                                                    : "JOBFMT";
        if (!listFiles(verb + " \"" + format + "\"", m_directory, "", listing))
            return 0;
        std::vector<std::string> lines;
        splitListing(listing, lines);
        auto* out = static_cast<std::vector<IFaxFile*>*>(data);
        // A line the parser makes no record of is passed over, and the listing still counts as a
        // success. The records go to the caller's vector and are not kept here.
        for (const std::string& line : lines)
            if (IFaxFile* record = FaxFileHelper::parseServerJobLine(this, getConnectConfig(),
                                                                     getUserAccess(), line)) {
                FaxFileHelper::addStatus(record, 2);
                out->push_back(record);
            }
        return 1;
    }
    int doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                      const std::string&, void*) override {
        return 0;
    }
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int, const std::string&,
                      void* data) override {
        {
            // The action is recorded before any transfer, so a fetch that fails is counted too.
            // The inner block ends the lock there: fileActions() need not wait for the network.
            std::lock_guard<std::mutex> hold(m_lock);
            m_fileActions.emplace_back(action, files->size());
        }
        // The first failure ends the loop. Files fetched or deleted before it stay so, and their
        // paths stay in the caller's vector. Actions other than open and permanent delete are only
        // recorded and return 1.
        for (IFaxFile* record : *files) {
            const std::string remote = m_directory + "/" + record->getServerId();
            if (action == FILE_OPEN) {
                // The folder's address is part of the name because ids repeat between appliances:
                // "fax2.tif" of two nodes becomes two different files while both folders exist.
                const std::string local =
                    (std::filesystem::temp_directory_path() /
                     ("fetched-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-" +
                      record->getServerId()))
                        .string();
                if (!retrieveFile(remote, local, true))
                    return 0;
                // For FILE_OPEN data is a vector of paths. A path is added after its fetch
                // succeeded, so the caller never gets the name of a file that did not arrive.
                static_cast<std::vector<std::string>*>(data)->push_back(local);
            } else if (action == FILE_DELETE_PERMANENT) {
                if (!deleteFile(remote))
                    return 0;
            }
        }
        return 1;
    }
    unsigned doGetAction() override { return ACTION_LIST_FILES; }
    int onExpanding(int) override { return 0; }

    std::string m_directory;
    mutable std::mutex m_lock;
    std::vector<std::pair<unsigned, std::size_t>> m_fileActions;
};

// Makes the six queue folders over the appliance's directories; the outbox and flow folders'
// submissions and job look-ups are answered here.
class TestFolderFactory final : public CServerFolderFactory {
public:
    // One submitJob or submitFlow call. The host is the path of the folder's parent, so a test can
    // tell which server was chosen. A flow has mode -1 and zero for both batch values.
    struct Submission {
        std::string host;
        int mode, origin, batchSize, batchDelay;
        std::vector<std::string> numbers;
    };

    // Job states by id for fetchJob; a missing id answers "not found".
    std::map<std::string, int> jobStates;
    // Returned by submitJob and submitFlow alike. It changes the answer only: the submission is
    // recorded and an id is handed out whatever the value.
    int submitResult = 0;

    std::vector<Submission> submissions() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_submissions;
    }

    // slot is the index into the table, so the rows must stay in slot order: slot 0 gives the
    // inbox over "recvq", SLOT_LOG the last row. A new slot needs its row at its own index. The
    // folder is made anew and the factory keeps no pointer to it.
    IFaxFolder* makeFolder(int slot, CFaxHost* node, CServerConnection* connection) override {
        static const std::pair<IFaxFolder::ENUM_TYPE, const char*> kSlots[] = {
            {IFaxFolder::TYPE_SERVER_INBOX, "recvq"},     {IFaxFolder::TYPE_SERVER_OUTBOX, "sendq"},
            {IFaxFolder::TYPE_SERVER_SENT, "doneq"},      {IFaxFolder::TYPE_SERVER_FLOW, "flowq"},
            {IFaxFolder::TYPE_SERVER_ARCHIVE, "archive"}, {IFaxFolder::TYPE_SERVER_LOG, "log"}};
        if (slot < 0 || slot > SLOT_LOG)
            return nullptr;
        return new TestQueueFolder(node, connection, kSlots[slot].first, kSlots[slot].second);
    }
    int submitJob(IFaxFolder* outbox, IFaxFile* record, int mode, std::vector<std::string>* ids,
                  int batchSize, int batchDelay) override {
        return record_(outbox, record, mode, ids, batchSize, batchDelay);
    }
    int submitFlow(IFaxFolder* flow, IFaxFile* record, std::vector<std::string>* ids) override {
        return record_(flow, record, -1, ids, 0, 0);
    }
    // A known id is turned into a line and put through the library's parser, so the job has the
    // shape of a listed one. An unknown id leaves *job null, sets the file-not-found error and
    // returns 0.
    int fetchJob(IFaxFolder* outbox, const std::string& id, IFaxFile** job) override {
        *job = nullptr;
        auto it = jobStates.find(id);
        if (it == jobStates.end()) {
            FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_FILENOTFOUND, "gone", "");
            return 0;
        }
        *job = FaxFileHelper::parseServerJobLine(outbox, nullptr, nullptr, jobLine(id, it->second));
        return *job ? 1 : 0;
    }

    // A send-queue line of the record format with the job id, state number and owner.
    static std::string jobLine(const std::string& id, int state,
                               const std::string& owner = "alice");

private:
    // Common end of both submit calls. A record without send data is recorded too, with no
    // numbers.
    int record_(IFaxFolder* folder, IFaxFile* record, int mode, std::vector<std::string>* ids,
                int batchSize, int batchDelay) {
        Submission s{
            folder->getParent()->getPath(), mode, record->getOrigin(), batchSize, batchDelay, {}};
        IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record);
        for (unsigned i = 0; data && i < data->getDestCount(); ++i) {
            IFaxSendFileData::DEST_DATA dest;
            data->getDest(i, &dest);
            s.numbers.push_back(dest.number);
        }
        std::lock_guard<std::mutex> hold(m_lock);
        m_submissions.push_back(s);
        // The list has already grown, so the first id is "101" and the second "102". The numbering
        // runs over all servers and both kinds of submission, and the lock keeps two submissions
        // from getting the same id.
        if (ids)
            ids->push_back(std::to_string(100 + m_submissions.size()));
        return submitResult;
    }

    mutable std::mutex m_lock;
    std::vector<Submission> m_submissions;
};

}  // namespace fax::test

namespace fax::test {

inline std::string TestFolderFactory::jobLine(const std::string& id, int state,
                                              const std::string& owner) {
    // The state number is the index of its letter, so it must lie between 0 and 8: state 2 writes
    // 'P' and state 7 writes 'D'.
    static const char kLetters[] = {'?', 'T', 'P', 'S', 'B', 'W', 'R', 'D', 'F'};
    return listingLine(CFaxSendFileData::getListFormat(), {{'j', id},
                                                           {'S', "sender"},
                                                           {'a', std::string(1, kLetters[state])},
                                                           {'o', owner},
                                                           {'r', "98"},
                                                           {'v', "555"}});
}

}  // namespace fax::test

namespace fax::test {

// A root over a fresh configuration file, with the test folder factory.
class ServerRoot : public ::testing::Test {
protected:
    // The configuration file is named after the suite and the test, and an earlier one is removed
    // before the factory opens it, so a test starts without accounts left by a previous run and
    // does not share its file with another.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string file = std::string(info->test_suite_name()) + "." + info->name() + ".xml";
        std::filesystem::remove(std::filesystem::current_path() / file);
        config = FaxSettingsHelper::getConfigFactory(
            &shell, std::filesystem::current_path().string(), file);
        ASSERT_NE(config, nullptr);
        root = std::make_unique<CServerFactory>(&shell, config, &folders);
        root->setLocalAccess(&local);
    }
    // The root holds the config pointer, so it has to be gone before the factory behind that
    // pointer is cleared.
    void TearDown() override {
        root.reset();
        FaxSettingsHelper::clearFactory();
    }

    // Adds the server through the root's own add action, which puts the new node in
    // request.second. The account data lives only as long as this call. The result is null when no
    // CFaxHost came back, so callers assert it before use.
    CFaxHost* addServer(const std::string& host, int port, const std::string& login,
                        const std::string& password, const std::string& display = "") {
        IFaxConnectConfig::ACCOUNT_DATA data;
        data.host = host;
        data.port = port;
        data.login = login;
        data.password = password;
        data.hostDisplayName = display;
        CServerFactory::ADD_SERVER request{&data, nullptr};
        EXPECT_TRUE(root->handleFolder(IFaxFolder::ACTION_ADD, 0, "", &request))
            << FaxErrorHelper::getErrorMessage();
        auto* node = dynamic_cast<CFaxHost*>(request.second);
        if (node)
            node->getConnection()->setTimeouts(5000, 5000);
        return node;
    }

    // Read from the configuration and not from the root's nodes, so it shows which accounts were
    // stored, in their stored order.
    std::vector<std::string> accountLogins() {
        std::vector<std::string> logins;
        IFaxConnectConfigVector* accounts = config->getConnectConfigs();
        for (int i = 0; i < accounts->count(); ++i)
            logins.push_back(accounts->item(i)->getLogin());
        return logins;
    }

    // The root is declared after everything it borrows. Members are destroyed in reverse order, so
    // it goes first even when it was not reset before.
    FakeShell shell;
    RootStorageAccess local;
    TestFolderFactory folders;
    IConfigFactory* config = nullptr;
    std::unique_ptr<CServerFactory> root;
};

class ServerRootAppliance : public ServerRoot {
protected:
    // The base goes first: the root and its connections are closed while the appliances still
    // answer, and only then are these stopped.
    void TearDown() override {
        ServerRoot::TearDown();
        for (auto& a : appliances)
            a->stop();
    }
    // Starts an appliance with the scenario; null when it cannot run here (the test is then
    // skipped or failed).
    faxtest::ScriptedAppliance* start(const std::string& scenario) {
        if (std::string reason = faxtest::ScriptedAppliance::unavailableReason(); !reason.empty()) {
            skipReason = reason;
            return nullptr;
        }
        // The appliance joins the list before it is started, so TearDown stops it even when the
        // start fails. A failed start marks the test failed and leaves skipReason empty.
        appliances.push_back(std::make_unique<faxtest::ScriptedAppliance>());
        const std::string error = appliances.back()->start(scenario);
        EXPECT_EQ(error, "");
        return error.empty() ? appliances.back().get() : nullptr;
    }
    // Waits until a refresh job has told the shell it is idle `count` times.
    bool waitForIdle(std::size_t count, int seconds = 20) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            // The shell's whole history is counted afresh on each look, so count is a total since
            // the fixture was made: a test that waits for a second run has to ask for 2, not 1.
            std::size_t idle = 0;
            for (const auto& s : shell.statusTexts())
                idle += s.kind == IFaxShell::STATUS_IDLE ? 1 : 0;
            if (idle >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The results are one resource string split at '|'. Tests compare the last progress text with
    // element 0 after a run that went well.
    std::vector<std::string> refreshResults() {
        std::vector<std::string> parts;
        CFaxAppUtils::convertStringToList(text(fax::strid::REFRESH_RESULTS), '|', &parts);
        return parts;
    }

    std::string skipReason;
    // Held by pointer so that what start() returned for the first appliance stays valid when the
    // list grows for the second.
    std::vector<std::unique_ptr<faxtest::ScriptedAppliance>> appliances;
};

// The root with the library's own folders (or those of `ownFolders`) in place of the test
// folders.
class LibraryRootAppliance : public ServerRootAppliance {
protected:
    // The base builds a root with the test folders first; that one is replaced here, so the local
    // access has to be set again on the new one. ownFolders() is called from SetUp and not from a
    // constructor, where an override in a derived fixture would not be reached.
    void SetUp() override {
        std::filesystem::create_directories(CFaxAppUtils::getLocalTempDir());
        ServerRoot::SetUp();
        root = std::make_unique<CServerFactory>(&shell, config, ownFolders());
        root->setLocalAccess(&local);
    }
    // The root borrows what an override returns, so the object must live until TearDown has reset
    // the root.
    virtual CServerFolderFactory* ownFolders() { return &libraryFolders; }

    CConfigFolderFactory libraryFolders;
};

// The macro declares var in the caller's scope and returns from the caller, so it is no single
// statement: it belongs directly in the body of a void test, not behind an if without braces.
#define START_OR_RETURN(var, scenario)                 \
    faxtest::ScriptedAppliance* var = start(scenario); \
    if (!var) {                                        \
        SKIP_WITHOUT_PEER(skipReason);                 \
        return;                                        \
    }

}  // namespace fax::test
