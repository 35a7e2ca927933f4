#pragma once
// The queue folders of one server account as a server node holds them, below a stand-in server
// root that hands out the local store's access and the client options; an account whose
// version gates, plug-ins and rights the test sets; send records with a real fax page.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/faxdatafolder.h"
#include "common/faxfilehelper.h"
#include "host/link/serverconnection.h"
#include "host/link/serveroutboxfolder.h"
#include "host/link/serverrootlinks.h"
#include "ifaxconnectconfig.h"
#include "ifaxoptionconfig.h"
#include "tests/common/pagetools.h"
#include "tests/support/fakeshell.h"
#include "tests/support/fakestorageaccess.h"

namespace fax::test {

class QueueAccount final : public IFaxConnectConfig {
public:
    QueueAccount(std::string host, int port, std::string login, std::string password,
                 std::set<unsigned> features)
        : features(std::move(features)) {
        m_account.host = std::move(host);
        m_account.port = port;
        m_account.login = std::move(login);
        m_account.password = std::move(password);
    }

    std::set<unsigned> features;
    std::set<unsigned> functions;  // version gates that pass
    int plugins = 0;
    int userId = 0;
    std::set<int> rights;
    bool rightOnOwners = false;
    std::string displayName = "Clerk One";
    std::string mail;

    void setStatusListener(IStatusListener*) override {}
    void getAccountData(ACCOUNT_DATA& data) override { data = m_account; }
    bool setAccountData(ACCOUNT_DATA data) override {
        m_account = std::move(data);
        return true;
    }
    std::string getHostName() override { return m_account.host; }
    std::string getHostDisplayName() override { return m_account.hostDisplayName; }
    std::string getLogin() override { return m_account.login; }
    int getUserId() override { return userId; }
    std::string getDisplayName() override {
        return displayName.empty() ? m_account.login : displayName;
    }
    std::string getMailAddress() override { return mail; }
    bool setUserInfo(const IFaxUser::USER_DATA*, int, const std::string&, const std::string&,
                     const std::string&) override {
        return true;
    }
    void setState(int state) override { m_state = state; }
    bool isStateUnknown() override { return m_state == 0; }
    bool isLoggedOut() override { return m_state == 1; }
    bool isLoggedIn() override { return m_state == 2; }
    std::string getServerMac() override { return m_mac; }
    void onServerReply(int kind, const std::string& text) override {
        if (kind == REPLY_SERVER_MAC)
            m_mac = text;
        if (kind == REPLY_ADMIN)
            setState(2);
    }
    bool hasFeature(unsigned id) override {
        if (id == 1)
            return m_mac.empty() && features.count(1);
        return features.count(id) != 0;
    }
    bool hasRight(int right) override { return rights.count(right) != 0; }
    bool supportsFunction(unsigned id) override { return functions.count(id) != 0; }
    int checkVersion() override { return 7; }
    bool getClientUpgrade(const std::string&, std::string&, std::string&, std::string&) override {
        return false;
    }
    int getLineChoices(int, std::vector<std::string>&, std::vector<std::string>&) override {
        return 0;
    }
    std::string getServerInfoText() override { return {}; }
    bool hasPlugin(int mask) override { return (plugins & mask) != 0; }
    int getModelCode() override { return 0; }
    int getDiskUsage() override { return 0; }
    void getLineCounts(int& first, int& second) override { first = second = 0; }
    int getPluginFlags() override { return plugins; }
    int getServerVersion() override { return 0; }
    bool getIdleModem(std::string&) override { return false; }
    bool getModems(std::vector<std::string>&, std::vector<std::string>&) override { return false; }
    bool hasRightOn(int, const std::string&) override { return rightOnOwners; }
    bool hasAdminRight(int) override { return false; }

private:
    ACCOUNT_DATA m_account;
    std::string m_mac;
    int m_state = 0;
};

// The top of the server tree as the queue folders see it.
class TestRoot final : public CFaxDataFolder, public IServerRootLinks {
public:
    explicit TestRoot(IFaxShell* shell)
        : CFaxDataFolder(shell, nullptr, TYPE_SERVER_LIST, "servers", "servers") {}

    IStorageFolderAccess* local = nullptr;
    IFaxOptionConfig* options = nullptr;
    int mails = 0;

    IStorageFolderAccess* getLocalAccess() const override { return local; }
    IFaxOptionConfig* getOptions() const override { return options; }
    int mailRecords(IFaxFolder*, std::vector<IFaxFile*>* records, const std::string&) override {
        mails += records ? static_cast<int>(records->size()) : 0;
        return 1;
    }
};

// A local outbox that writes down the updates the server link hands it.
class LocalOutbox final : public CFaxDataFolder {
public:
    struct Update {
        unsigned action;
        int subCode;
        bool localRecord;               // the first entry was a record, not a null
        std::vector<std::string> jobs;  // server ids of the current server records
    };
    explicit LocalOutbox(IFaxShell* shell)
        : CFaxDataFolder(shell, nullptr, TYPE_LOCAL_OUTBOX, "outbox", "outbox") {}

    std::vector<Update> updates;

private:
    int doHandleFiles(std::vector<std::string>, std::vector<IFaxFile*>*, unsigned, int,
                      const std::string&, void*) override {
        return 0;
    }
    int doHandleFiles(std::vector<IFaxFile*>* files, unsigned action, int subCode,
                      const std::string&, void* data) override {
        Update update{action, subCode, files && !files->empty() && files->front(), {}};
        if (data)
            for (IFaxFile* record : *static_cast<std::vector<IFaxFile*>*>(data))
                update.jobs.push_back(record->getServerId());
        updates.push_back(update);
        return 1;
    }
};

// Shell, account, connection, root, local store and outbox of one account.
struct QueueLink {
    QueueLink(int port, const std::string& login, const std::string& password,
              std::set<unsigned> features = {0, 10, 12, 13, 14})
        : account("127.0.0.1", port, login, password, std::move(features)),
          connection(&shell, &account),
          root(&shell),
          localOutbox(&shell),
          outbox(&root, &connection) {
        connection.setTimeouts(5000, 5000);
        local.outbox = &localOutbox;
        root.local = &local;
    }

    FakeShell shell;
    QueueAccount account;
    CServerConnection connection;
    TestRoot root;
    FakeStorageAccess local;
    LocalOutbox localOutbox;
    CServerOutboxFolder outbox;
};

// Deletes the records it holds.
struct Records {
    std::vector<IFaxFile*> items;
    Records() = default;
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;
    ~Records() {
        for (IFaxFile* record : items)
            delete record;
    }
};

// A one-page fax document (98 or 196 lines per inch) in the working directory.
inline std::string writeFaxPage(const std::string& name = "page.tif", bool fine = false) {
    const std::string path = (std::filesystem::current_path() / name).string();
    pagetools::writeTiff(path, {pagetools::FixturePage(1728, 200, 204, fine ? 196 : 98)});
    return path;
}

inline IFaxSendFileData::DEST_DATA destination(const std::string& number,
                                               const std::string& receiver = "Bob") {
    IFaxSendFileData::DEST_DATA dest;
    dest.number = number;
    dest.receiver = receiver;
    return dest;
}

// A new send record (origin 2) with the page as its document and the destinations.
inline std::unique_ptr<IFaxFile> newSendRecord(const std::vector<std::string>& numbers,
                                               const std::string& page) {
    IFaxOptionConfig::CFaxSendOptionData options;
    options.killTime = 3;
    options.notify = 0;
    std::unique_ptr<IFaxFile> record(FaxFileHelper::initToSend(&options));
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record.get());
    for (const std::string& number : numbers)
        data->addDest(destination(number));
    data->getAttachFile()->addFaxFile(page);
    return record;
}

// Commands of a transcript without those of the session and the data connections.
inline std::vector<std::string> jobCommands(const std::vector<std::string>& commands) {
    static const std::set<std::string> session = {"USER", "PASS", "ADMIN", "SITE", "TZONE", "PWD",
                                                  "TYPE", "MODE", "STRU",  "QUIT", "NOOP",  "PASV"};
    std::vector<std::string> out;
    for (const std::string& command : commands)
        if (!session.count(command.substr(0, command.find(' '))))
            out.push_back(command);
    return out;
}

}  // namespace fax::test
