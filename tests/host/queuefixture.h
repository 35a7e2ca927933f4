#pragma once
// The queue folders of one server account as a server node holds them, below a stand-in server
// root that hands out the local store's access and the client options; send records with a
// real fax page.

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
#include "ifaxoptionconfig.h"
#include "tests/common/pagetools.h"
#include "tests/support/fakeconnectconfig.h"
#include "tests/support/fakeshell.h"
#include "tests/support/fakestorageaccess.h"

namespace fax::test {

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
              std::set<unsigned> features = FakeConnectConfig::newServer())
        : account("127.0.0.1", port, login, password, std::move(features)),
          connection(&shell, &account),
          root(&shell),
          localOutbox(&shell),
          outbox(&root, &connection) {
        account.displayName = "Clerk One";
        connection.setTimeouts(5000, 5000);
        local.outbox = &localOutbox;
        root.local = &local;
    }

    FakeShell shell;
    FakeConnectConfig account;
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
