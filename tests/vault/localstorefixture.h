#pragma once
// A store file with its standard folders below a store root, for the folder tests; records as the
// server link hands them over; a recording server access; and a recount of every folder's records
// and unread marks straight from the storages, which the counters must match after every step.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/faxdatafolder.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/ownedrecords.h"
#include "faxsettingshelper.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"
#include "iserverfolderaccess.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "tests/common/pagetools.h"
#include "tests/platform/cfbtestutil.h"
#include "tests/support/fakeshell.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"
#include "vault/faxvault.h"
#include "vault/localarchivefolder.h"
#include "vault/localdraftfolder.h"
#include "vault/localflowfolder.h"
#include "vault/localfoldernames.h"
#include "vault/localinboxfolder.h"
#include "vault/localsendfilefolder.h"
#include "vault/localstoreroot.h"
#include "vault/localtrashfolder.h"
#include "vault/storageaccess.h"
#include "vault/storagefileproperty.h"

namespace faxtest::vault {

namespace fs = std::filesystem;

// Server identity of the records: the second line is the server's MAC address.
inline const std::string kMac = "001122334455";
inline const std::string kIdentity = "0\n" + kMac + "\nfax.example\nalice\nFax\nalice";
// A received fax's file name, and the name of the stream that holds it.
inline const std::string kFax = "fax000000001.tif";
inline const std::string kStream = kMac + kFax;

inline std::string lastError() {
    return FaxErrorHelper::getErrorMessage();
}
inline void clearError() {
    FaxErrorHelper::setException(0, std::string(), std::string());
}
inline std::string text(unsigned id) {
    return fax::platform::loadString(id);
}

// A job of one fixture page (written to `pageName` in the working folder) to 5551234 through
// `account`, killed after three minutes; null when the page could not be attached.
inline std::unique_ptr<IFaxFile> onePageJob(const std::string& pageName,
                                            IFaxConnectConfig* account) {
    const std::string page = (fs::current_path() / pageName).string();
    pagetools::writeTiff(page, {pagetools::FixturePage(1728, 200, 204, 98)});
    IFaxOptionConfig::CFaxSendOptionData options;
    options.killTime = 3;
    std::unique_ptr<IFaxFile> job(FaxFileHelper::initToSend(&options));
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
    IFaxSendFileData::DEST_DATA to;
    to.number = "5551234";
    data->addDest(to);
    if (!data->getAttachFile()->addFaxFile(page))
        return nullptr;
    FaxFileHelper::changeSendServer(job.get(), account);
    return job;
}

// The top of the local tree: hands the folders the server access, the accounts and the options.
class TestRoot final : public CFaxDataFolder, public CLocalStoreRoot {
public:
    TestRoot(IFaxShell* shell, IConfigFactory* config)
        : CFaxDataFolder(shell, nullptr, TYPE_LOCAL_ROOT, "root", "root"), m_config(config) {}

    IServerFolderAccess* getServerAccess() override { return server; }
    IFaxConnectConfigVector* getConnectConfigs() override {
        return m_config ? m_config->getConnectConfigs() : nullptr;
    }
    IFaxOptionConfig* getOptionConfig() override {
        return m_config ? m_config->getOptionConfig() : nullptr;
    }
    void add(IFaxFolder* child) { addChild(child); }
    void remove(IFaxFolder* child) { deleteChild(child, 0); }

    IServerFolderAccess* server = nullptr;

private:
    IConfigFactory* m_config;
};

// A folder records may come from: a server queue (server category) or a local one.
class SourceFolder final : public CFaxDataFolder {
public:
    SourceFolder(ENUM_TYPE type, bool server)
        : CFaxDataFolder(nullptr, nullptr, type, "source", "source"), m_server(server) {}
    int isCatgory(ENUM_CATGORY category) override {
        return m_server ? category == CATGORY_SERVER || category == CATGORY_FILES
                        : category == CATGORY_LOCAL;
    }

private:
    bool m_server;
};

// The server link's access as the local folders see it: every hand-over is written down and
// answered with `result`.
class RecordingServerAccess final : public IServerFolderAccess {
public:
    struct Call {
        IFaxFolder* folder;
        unsigned action;
        int subCode;
        std::vector<std::string> names;
    };
    int handleFiles(IFaxFolder* folder, std::vector<IFaxFile*>* files, unsigned action, int subCode,
                    const std::string&, void*) override {
        Call call{folder, action, subCode, {}};
        for (IFaxFile* f : *files)
            call.names.push_back(f->getLocalFileName());
        calls.push_back(call);
        if (onCall)
            onCall(files);
        return result;
    }
    std::vector<Call> calls;
    int result = 1;
    std::function<void(std::vector<IFaxFile*>*)> onCall;
};

struct Count {
    int records = 0;
    int unread = 0;
};

// Counts what the storage holds, compares it with the folder's counters and its state bits
// (through the folder object when there is one) and returns it.
inline Count recount(CStorageAccess* storage, IFaxFolder* folder, bool trash,
                     const std::string& where) {
    Count count;
    std::vector<std::string> names;
    EXPECT_TRUE(storage->listRecordNames(&names)) << where;
    for (const std::string& name : names) {
        if (fax::text::equalsNoCase(name, "trash") || name == CStorageAccess::TEMP_RECORD_NAME)
            continue;
        std::uint32_t mask = 0;
        EXPECT_TRUE(storage->readRecordMask(name, &mask)) << where << "/" << name;
        ++count.records;
        if (mask & CStorageFileProperty::MASK_UNREAD)
            ++count.unread;
    }
    std::vector<std::string> folders;
    EXPECT_TRUE(storage->listFolderNames(&folders)) << where;
    for (const std::string& name : folders) {
        if (trash) {
            ++count.records;  // a deleted folder is one entry
            continue;
        }
        IFaxFolder* child = nullptr;
        if (folder && folder->getState() == IFaxFolder::STATE_HAS_CHILDREN)
            for (int i = 0; i < folder->getChildCount(); ++i)
                if (folder->getChild(static_cast<unsigned>(i))->getPath() == name)
                    child = folder->getChild(static_cast<unsigned>(i));
        Count inner;
        if (auto* local = dynamic_cast<CLocalFileFolder*>(child)) {
            inner = recount(local->getStorage(), local,
                            local->getType() == IFaxFolder::TYPE_LOCAL_TRASH, where + "/" + name);
        } else {
            auto opened = storage->openFolder(name);
            EXPECT_TRUE(opened) << where << "/" << name;
            if (opened)
                inner = recount(opened.get(), nullptr, false, where + "/" + name);
        }
        count.records += inner.records;
        count.unread += inner.unread;
    }
    std::uint32_t bits = 0;
    EXPECT_TRUE(storage->getStateBits(&bits, 0xFFFFFFFF)) << where;
    EXPECT_EQ(static_cast<int>(bits & 0xFFFF), count.records) << "stored records of " << where;
    EXPECT_EQ(static_cast<int>(bits >> 16), count.unread) << "stored unread of " << where;
    if (folder) {
        EXPECT_EQ(folder->getFileCount(), count.records) << "records of " << where;
        EXPECT_EQ(folder->getUnreadCount(), count.unread) << "unread of " << where;
    }
    return count;
}

class LocalStore : public ::testing::Test {
protected:
    void SetUp() override {
        clearError();
        // The tests of one run share a working directory: each starts with a new store file.
        fs::remove(file);
        config = FaxSettingsHelper::getConfigFactory(nullptr, fs::current_path().string() + "/",
                                                     "folders.xml");
        ASSERT_TRUE(config);
        config->getOptionConfig()->setMoveToSubFolderFileCount(500);
        config->getOptionConfig()->setShowArchiveFolder(true);
        root = std::make_unique<TestRoot>(&shell, config);
        open();
    }

    void TearDown() override {
        if (!HasFailure())
            checkCounts();
    }

    // (Re)opens the store file and builds its folders.
    void open(IFaxFolder::ENUM_TYPE type = IFaxFolder::TYPE_PERSONAL_STORE) {
        if (store) {
            root->remove(store);
            store = nullptr;
        }
        store = new CFaxVault(root.get(), type, &shell, file, "个人传真");
        ASSERT_TRUE(store->getStorage()) << lastError();
        root->add(store);
    }

    // The first folder of the type in the store file.
    CLocalFileFolder* folder(IFaxFolder::ENUM_TYPE type) {
        for (int i = 0; i < store->getChildCount(); ++i)
            if (store->getChild(static_cast<unsigned>(i))->getType() == type)
                return dynamic_cast<CLocalFileFolder*>(store->getChild(static_cast<unsigned>(i)));
        return nullptr;
    }
    CLocalFileFolder* inbox() { return folder(IFaxFolder::TYPE_LOCAL_INBOX); }
    CLocalFileFolder* outbox() { return folder(IFaxFolder::TYPE_LOCAL_OUTBOX); }
    CLocalFileFolder* draft() { return folder(IFaxFolder::TYPE_LOCAL_DRAFT); }
    CLocalFileFolder* sent() { return folder(IFaxFolder::TYPE_LOCAL_SENT); }
    CLocalFileFolder* failed() { return folder(IFaxFolder::TYPE_LOCAL_FAILED); }
    CLocalFileFolder* flow() { return folder(IFaxFolder::TYPE_LOCAL_FLOW); }
    CLocalFileFolder* archive() { return folder(IFaxFolder::TYPE_LOCAL_ARCHIVE); }
    CLocalFileFolder* trash() { return folder(IFaxFolder::TYPE_LOCAL_TRASH); }

    // Every counter of the store against its storages.
    void checkCounts() {
        SCOPED_TRACE("recount");
        Count total;
        for (int i = 0; i < store->getChildCount(); ++i) {
            auto* folder =
                dynamic_cast<CLocalFileFolder*>(store->getChild(static_cast<unsigned>(i)));
            Count c = recount(folder->getStorage(), folder,
                              folder->getType() == IFaxFolder::TYPE_LOCAL_TRASH, folder->getPath());
            total.records += c.records;
            total.unread += c.unread;
        }
        EXPECT_EQ(store->getFileCount(), total.records);
        EXPECT_EQ(store->getUnreadCount(), total.unread);
    }

    // A document file in the working directory.
    std::string document(const std::string& name, const std::string& bytes) {
        const std::string path = (fs::current_path() / "docs" / name).string();
        fs::create_directories(fs::path(path).parent_path());
        fax::test::writeFile(path, bytes);
        return path;
    }

    // A received fax of the server's inbox, its document named fileName.
    IFaxFile* receivedFax(const std::string& fileName, const std::string& memo = "") {
        CStorageFileProperty p;
        p.setLine(fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                         {{'f', fileName},
                                          {'n', "1234"},
                                          {'o', "alice"},
                                          {'p', "1"},
                                          {'s', "sender"},
                                          {'t', "2026.12.17 10:00:00"}}));
        p.setServerText(kIdentity);
        p.setRecvExtra(memo);
        return FaxFileHelper::parseLocalJobLine(&serverInbox, nullptr, &p);
    }

    // A job of the server's outbox or sent queue.
    IFaxFile* serverJob(int id, const std::string& state, const std::string& status = "x") {
        CStorageFileProperty p;
        p.setLine("JOBID:" + std::to_string(id) + "\nSTATE:" + state + "\nSTATUS:" + status +
                  "\nOWNER:alice\n");
        p.setServerText(kIdentity);
        return FaxFileHelper::paraseLocalJobInfo(&serverOutbox, nullptr, &p);
    }

    // The records a folder lists now (owned by the holder).
    std::unique_ptr<fax::OwnedRecords> list(IFaxFolder* folder) {
        auto records = std::make_unique<fax::OwnedRecords>();
        EXPECT_TRUE(folder->handleFolder(IFaxFolder::ACTION_LIST_FILES, -1, "", &records->items));
        return records;
    }
    IFaxFile* find(fax::OwnedRecords& records, const std::string& name) {
        for (IFaxFile* r : records.items)
            if (r->getLocalFileName() == name)
                return r;
        return nullptr;
    }

    // The whole stream of a record.
    std::string streamBytes(IFaxFolder* folder, const std::string& name) {
        std::unique_ptr<CStorageAccess::Stream> s;
        if (!dynamic_cast<CLocalFileFolder*>(folder)->getStorage()->openRecordStream(name, &s))
            return "<missing>";
        return faxtest::cfb::readRest(*s);
    }

    std::string storeCheck(const std::string& storage) {
        return faxtest::cfb::runTool({faxtest::cfb::kPython,
                                      faxtest::cfb::sourcePath("tests/vault/storecheck.py"), file,
                                      storage});
    }

    const std::string file = (fs::current_path() / "personal.fsd").string();
    fax::test::FakeShell shell;
    IConfigFactory* config = nullptr;
    std::unique_ptr<TestRoot> root;
    CFaxVault* store = nullptr;
    SourceFolder serverInbox{IFaxFolder::TYPE_LOCAL_INBOX, true};
    SourceFolder serverOutbox{IFaxFolder::TYPE_LOCAL_OUTBOX, true};
};

}  // namespace faxtest::vault
