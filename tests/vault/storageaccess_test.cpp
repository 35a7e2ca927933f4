#include "vault/storageaccess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "platform/compoundfile/fileio.h"
#include "tests/platform/cfbtestutil.h"
#include "tests/support/testfiles.h"
#include "vault/storagefileproperty.h"

namespace fs = std::filesystem;
using fax::test::readFile;
using fax::test::writeFile;
using faxtest::cfb::checksum;
using faxtest::cfb::pattern;

namespace {

using Stream = CStorageAccess::Stream;

std::string storeCheck(const std::string& file, const std::string& storage) {
    return faxtest::cfb::runTool({faxtest::cfb::kPython,
                                  faxtest::cfb::sourcePath("tests/vault/storecheck.py"), file,
                                  storage});
}

std::string doc(const std::string& data) {
    return std::to_string(data.size()) + ":" + std::to_string(checksum(data));
}

class StorageAccess : public ::testing::Test {
protected:
    void SetUp() override {
        FaxErrorHelper::setException(0, std::string(), std::string());
        store = CStorageAccess::createFile(file);
        ASSERT_TRUE(store);
        inbox = store->createFolder("inbox");
        ASSERT_TRUE(inbox);
    }

    // A property for a record written from a document file with these bytes.
    std::unique_ptr<CStorageFileProperty> record(const std::string& name, std::uint32_t mask,
                                                 const std::string& bytes) {
        auto p = std::make_unique<CStorageFileProperty>();
        p->setName(name);
        p->setMask(mask);
        p->setServerText("1\n001122334455\nfax.example\nuser\nFax\nowner");
        p->setLine("line of " + name);
        p->setRecvExtra("说明");
        p->setRecvNote("alice,bob");
        const std::string path = (fs::current_path() / ("doc-" + name)).string();
        writeFile(path, bytes);
        p->setFilePath(path);
        return p;
    }

    std::string streamBytes(CStorageAccess& folder, const std::string& name) {
        std::unique_ptr<Stream> s;
        if (!folder.openRecordStream(name, &s))
            return "<missing>";
        return faxtest::cfb::readRest(*s);
    }

    const std::string file = (fs::current_path() / "person.fsd").string();
    std::unique_ptr<CStorageAccess> store;
    std::unique_ptr<CStorageAccess> inbox;
};

// --- record layout ------------------------------------------------------------------------

struct Layout {
    const char* name;
    std::uint32_t mask;
    std::size_t header;
    const char* blocks;  // what storecheck.py shows between the mask and the document
};

void PrintTo(const Layout& row, std::ostream* os) {
    *os << row.name;
}

class RecordLayouts : public StorageAccess, public ::testing::WithParamInterface<Layout> {};

TEST_P(RecordLayouts, WriteReadListAndExport) {
    const Layout& c = GetParam();
    const std::string bytes = pattern(9000, 5);
    auto p = record("fax1", c.mask, bytes);
    std::unique_ptr<IFaxSendFileData::IOfflineFile> offline(FaxFileHelper::createOffline());
    if (c.mask & CStorageFileProperty::MASK_OFFLINE) {
        for (unsigned i = 0; i < offline->getSize(); ++i)
            offline->getData()[i] = static_cast<unsigned char>(i * 13);
        p->setOffline(offline.release());
    }
    std::unique_ptr<Stream> stream;
    std::uint32_t oldMask = 99;
    ASSERT_TRUE(inbox->writeRecord(inbox.get(), p.get(), &stream, nullptr, &oldMask));
    EXPECT_EQ(oldMask, 0u);
    ASSERT_TRUE(stream);
    fax::cfb::ElementStat stat;
    ASSERT_EQ(stream->stat(&stat), fax::cfb::S_OK);
    EXPECT_EQ(stat.size, c.header + bytes.size());
    stream.reset();

    // Read back through the listing and through the header reader.
    std::vector<CStorageFileProperty*> listed;
    ASSERT_TRUE(inbox->listRecords(&listed));
    ASSERT_EQ(listed.size(), 1u);
    std::unique_ptr<CStorageFileProperty> back(listed[0]);
    EXPECT_EQ(back->getName(), "fax1");
    EXPECT_EQ(back->getMask(), c.mask);
    EXPECT_EQ(back->isUnread(), (c.mask & 0x10000) != 0);
    auto expectText = [&](std::uint32_t bit, const std::string& got, const std::string& want) {
        EXPECT_EQ(got, (c.mask & bit) ? want : std::string()) << bit;
    };
    expectText(0x2, back->getServerText(), p->getServerText());
    expectText(0x4, back->getLine(), p->getLine());
    expectText(0x10, back->getRecvExtra(), p->getRecvExtra());
    expectText(0x20, back->getRecvNote(), p->getRecvNote());
    EXPECT_EQ(back->getOffline() != nullptr, (c.mask & 0x8) != 0);
    if (back->getOffline()) {
        ASSERT_EQ(back->getOffline()->getSize(), FaxFileHelper::getOfflineSizeof());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back->getOffline()->getData()), 31192),
                  std::string(reinterpret_cast<char*>(p->getOffline()->getData()), 31192));
    }
    std::uint32_t mask = 0;
    const std::string out = (fs::current_path() / "exported").string();
    ASSERT_TRUE(inbox->exportRecord(out, "fax1", &mask));
    EXPECT_EQ(mask, c.mask);
    EXPECT_EQ(readFile(out), bytes);

    inbox.reset();
    store.reset();
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    EXPECT_EQ(storeCheck(file, "inbox"),
              std::string("fax1 mask=") + c.blocks + " doc=" + doc(bytes) + "\n");
}

// Blocks as storecheck.py prints them; the offline block is 31192 bytes of i * 13.
#define SERVER "server=1\n001122334455\nfax.example\nuser\nFax\nowner"
#define OFFLINE "offline=31192:1906449240"
INSTANTIATE_TEST_SUITE_P(
    Masks, RecordLayouts,
    ::testing::Values(Layout{"line", 5, 4100, "0x5 line=line of fax1"},
                      Layout{"line_unread", 0x10005, 4100, "0x10005 line=line of fax1"},
                      Layout{"server_line", 7, 5124, "0x7 " SERVER " line=line of fax1"},
                      Layout{"offline", 11, 32220, "0xb " SERVER " " OFFLINE},
                      Layout{"offline_unread", 0x1000B, 32220, "0x1000b " SERVER " " OFFLINE},
                      Layout{"received", 0x17, 5636,
                             "0x17 " SERVER " line=line of fax1 extra=说明"},
                      Layout{"received_noted", 0x37, 6660,
                             "0x37 " SERVER " line=line of fax1 extra=说明 note=alice,bob"},
                      Layout{"received_noted_unread", 0x10037, 6660,
                             "0x10037 " SERVER " line=line of fax1 extra=说明 note=alice,bob"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageAccess, TextBlocksAreCutToTheirSize) {
    struct Case {
        const char* name;
        std::string text;
        std::string back;
    };
    std::string wide;
    for (int i = 0; i < 400; ++i)
        wide += "传";  // 2 bytes each in the file
    const Case cases[] = {
        {"exactly the block, no terminating zero", std::string(1024, 'a'), std::string(1024, 'a')},
        {"longer than the block", std::string(1500, 'b'), std::string(1024, 'b')},
        {"cut on a character boundary", "x" + wide + wide,
         "x" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 511; ++i)
                     s += "传";
                 return s;
             }()},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = record("r", 7, "doc");
        p->setServerText(c.text);
        p->setLine("");
        ASSERT_TRUE(inbox->addRecord(p.get()));
        CStorageFileProperty back;
        back.setName("r");
        ASSERT_TRUE(inbox->readRecordHeader(&back));
        EXPECT_EQ(back.getServerText(), c.back);
        EXPECT_EQ(back.getLine(), "");
        std::uint32_t mask = 0;
        const std::string out = (fs::current_path() / "doc-out").string();
        ASSERT_TRUE(inbox->exportRecord(out, "r", &mask));
        EXPECT_EQ(readFile(out), "doc");
    }
}

TEST_F(StorageAccess, UpdateRewritesTheHeaderInPlaceOrRebuildsTheStream) {
    const std::string bytes = pattern(7000, 1);
    auto p = record("fax", 0x10017, bytes);
    ASSERT_TRUE(inbox->addRecord(p.get()));

    // Clearing the unread mark keeps the block set: the header is rewritten in place.
    p->setMask(0x17);
    p->setRecvExtra("changed");
    std::uint32_t stored = 0;
    ASSERT_TRUE(inbox->updateRecord(p.get(), &stored));
    EXPECT_EQ(stored, 0x10017u);
    EXPECT_EQ(p->getFilePath(), (fs::current_path() / "doc-fax").string());
    const std::string inPlace = streamBytes(*inbox, "fax");
    EXPECT_EQ(inPlace.size(), 5636 + bytes.size());
    EXPECT_EQ(inPlace.substr(5636), bytes);

    // Adding the note block rebuilds the stream through the temporary directory.
    p->setMask(0x10037);
    ASSERT_TRUE(inbox->updateRecord(p.get(), &stored));
    EXPECT_EQ(stored, 0x17u);
    EXPECT_EQ(p->getFilePath(), CFaxAppUtils::getLocalTempDir() + "fax");
    EXPECT_EQ(readFile(p->getFilePath()), bytes);
    CStorageFileProperty back;
    back.setName("fax");
    ASSERT_TRUE(inbox->readRecordHeader(&back));
    EXPECT_EQ(back.getMask(), 0x10037u);
    EXPECT_EQ(back.getRecvExtra(), "changed");
    EXPECT_EQ(back.getRecvNote(), "alice,bob");
    EXPECT_EQ(streamBytes(*inbox, "fax").substr(6660), bytes);

    // Only the mask.
    ASSERT_TRUE(inbox->writeRecordMask("fax", 0x37));
    std::uint32_t mask = 0;
    ASSERT_TRUE(inbox->readRecordMask("fax", &mask));
    EXPECT_EQ(mask, 0x37u);
}

// --- a failed write keeps the old record --------------------------------------------------

class FailingWrites final : public fax::cfb::FileIo {
public:
    FailingWrites(std::unique_ptr<FileIo> inner, long* budget)
        : inner_(std::move(inner)), budget_(budget) {}
    bool readAt(std::uint64_t o, void* b, std::size_t n, std::size_t* got) override {
        return inner_->readAt(o, b, n, got);
    }
    bool writeAt(std::uint64_t o, const void* d, std::size_t n) override {
        *budget_ -= static_cast<long>(n);
        return *budget_ >= 0 && inner_->writeAt(o, d, n);
    }
    bool setLength(std::uint64_t l) override { return inner_->setLength(l); }
    std::uint64_t length() override { return inner_->length(); }

private:
    std::unique_ptr<FileIo> inner_;
    long* budget_;
};

TEST_F(StorageAccess, FailedWritesLeaveTheOldRecordWhole) {
    const std::string oldBytes = pattern(30000, 1);
    auto old = record("fax", 5, oldBytes);
    ASSERT_TRUE(inbox->addRecord(old.get()));
    inbox.reset();
    store.reset();

    struct Case {
        const char* name;
        long budget;      // bytes the disk takes before it fails
        bool missingDoc;  // the new record's document file is gone
        const char* message;
    };
    const Case cases[] = {
        {"document file missing", 1L << 30, true, "无法打开文件"},
        {"disk fails at once", 0, false, "写入磁盘时出错。"},
        {"disk fails in the document", 20000, false, "写入磁盘时出错。"},
    };
    long budget = 0;
    fax::cfb::setFileIoWrapper([&](std::unique_ptr<fax::cfb::FileIo> io) {
        return std::unique_ptr<fax::cfb::FileIo>(new FailingWrites(std::move(io), &budget));
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        budget = 1L << 30;
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        inbox = store->openFolder("inbox");
        ASSERT_TRUE(inbox);
        auto next = record("fax", 0x37, pattern(50000, 2));
        if (c.missingDoc)
            next->setFilePath((fs::current_path() / "gone").string());
        budget = c.budget;
        std::unique_ptr<Stream> stream;
        std::uint32_t oldMask = 0;
        EXPECT_FALSE(inbox->writeRecord(inbox.get(), next.get(), &stream, nullptr, &oldMask));
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.message), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        budget = 1L << 30;
        inbox.reset();
        store.reset();
        store = CStorageAccess::openFile(file);
        ASSERT_TRUE(store);
        inbox = store->openFolder("inbox");
        ASSERT_TRUE(inbox);
        EXPECT_EQ(streamBytes(*inbox, "fax").substr(4100), oldBytes);
        std::vector<std::string> names;
        ASSERT_TRUE(inbox->listRecordNames(&names));
        EXPECT_EQ(names, std::vector<std::string>{"fax"});
        inbox.reset();
        store.reset();
    }
    fax::cfb::setFileIoWrapper({});
}

// --- names, listing, values, counters -----------------------------------------------------

TEST_F(StorageAccess, UniqueNamesSkipTakenAndOpenStreams) {
    for (const char* name : {"fax", "fax0", "fax1"}) {
        auto p = record(name, 5, "x");
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    std::string name;
    ASSERT_TRUE(inbox->getUniqueName("fax", &name));
    EXPECT_EQ(name, "fax2");
    ASSERT_TRUE(inbox->getUniqueName("other", &name));
    EXPECT_EQ(name, "other");
    // A record that is open at the moment is taken all the same.
    std::unique_ptr<Stream> held;
    ASSERT_TRUE(inbox->openRecordStream("fax0", &held));
    ASSERT_TRUE(inbox->getUniqueName("fax", &name));
    EXPECT_EQ(name, "fax2");
}

TEST_F(StorageAccess, ListingLeavesOutTrashTemporaryAndDamagedStreams) {
    for (const char* name : {"a", "b"}) {
        auto p = record(name, 5, "x");
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    const std::pair<const char*, std::string> others[] = {
        {"Trash", std::string("\x05\0\0\0", 4) + std::string(4096, '\0')},
        {CStorageAccess::TEMP_RECORD_NAME, std::string("\x05\0\0\0", 4)},
        {"short", "\x05\0"},
        {"cut header", std::string("\x05\0\0\0", 4) + "half a line"},
    };
    for (const auto& [name, bytes] : others) {
        std::unique_ptr<Stream> s;
        ASSERT_TRUE(inbox->createRecordStream(name, &s));
        ASSERT_EQ(faxtest::cfb::writeAll(*s, bytes), fax::cfb::S_OK);
    }
    std::unique_ptr<CStorageAccess> sub(inbox->createFolder("sub"));
    ASSERT_TRUE(sub);
    std::vector<CStorageFileProperty*> listed;
    ASSERT_TRUE(inbox->listRecords(&listed));
    std::vector<std::string> names;
    for (CStorageFileProperty* p : listed) {
        names.push_back(p->getName());
        delete p;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> folders;
    ASSERT_TRUE(inbox->listFolderNames(&folders));
    EXPECT_EQ(folders, std::vector<std::string>{"sub"});
}

TEST_F(StorageAccess, TextValuesAndCounters) {
    std::string value = "stale";
    EXPECT_FALSE(store->readValue("missing", &value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(store->writeValue("v", "sixsix"));
    ASSERT_TRUE(store->writeValue("v", "x"));
    EXPECT_EQ(streamBytes(*store, "v"), std::string("x\0", 2));
    ASSERT_TRUE(store->writeValue("cn", "接收"));
    EXPECT_EQ(streamBytes(*store, "cn"), std::string("\xBD\xD3\xCA\xD5\0", 5));
    ASSERT_TRUE(store->readValue("cn", &value));
    EXPECT_EQ(value, "接收");
    const std::string longValue = pattern(10000, 1).replace(0, 1, "A");
    std::string printable;
    for (char ch : longValue)
        printable += static_cast<char>('a' + static_cast<unsigned char>(ch) % 26);
    ASSERT_TRUE(store->writeValue("long", printable));
    ASSERT_TRUE(store->readValue("long", &value));
    EXPECT_EQ(value, printable);

    // The two counters change under their own masks.
    ASSERT_TRUE(inbox->setStateBits(12, 0x0000FFFF));
    ASSERT_TRUE(inbox->setStateBits(3u << 16, 0xFFFF0000));
    ASSERT_TRUE(inbox->setStateBits(13, 0x0000FFFF));
    std::uint32_t bits = 0;
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, (3u << 16) | 13u);
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFF0000));
    EXPECT_EQ(bits, 3u << 16);
    inbox->close();
    FaxErrorHelper::setException(0, std::string(), std::string());
    EXPECT_FALSE(inbox->getStateBits(&bits, 0xFFFF));
    EXPECT_EQ(FaxErrorHelper::getErrNum(), 0);
}

// --- moving records and folders -----------------------------------------------------------

TEST_F(StorageAccess, WrapAndUnwrapGiveBackTheSameStream) {
    std::unique_ptr<CStorageAccess> trash(store->createFolder("trash"));
    ASSERT_TRUE(trash);
    auto p = record("fax", 0x10037, pattern(12000, 3));
    ASSERT_TRUE(inbox->addRecord(p.get()));
    const std::string original = streamBytes(*inbox, "fax");

    std::uint32_t mask = 0, oldMask = 0;
    ASSERT_TRUE(inbox->wrapRecordTo(trash.get(), "inbox\\", "fax", "fax", &mask, &oldMask));
    EXPECT_EQ(mask, 0x10037u);
    CStorageFileProperty wrapper;
    wrapper.setName("fax");
    ASSERT_TRUE(trash->readRecordHeader(&wrapper));
    EXPECT_EQ(wrapper.getMask(), 0x10005u);
    EXPECT_TRUE(wrapper.getLine().starts_with("inbox\\fax\t\t\t\t20")) << wrapper.getLine();
    EXPECT_EQ(streamBytes(*trash, "fax").substr(4100), original);
    ASSERT_TRUE(inbox->destroyElement("fax"));

    ASSERT_TRUE(inbox->unwrapRecordFrom(trash.get(), "fax", &mask, &oldMask));
    EXPECT_EQ(mask, 0x10005u);
    EXPECT_EQ(oldMask, 0u);
    EXPECT_EQ(streamBytes(*inbox, "fax"), original);
}

TEST_F(StorageAccess, RecordsMoveAndCopyWithinAndAcrossFiles) {
    std::unique_ptr<CStorageAccess> sent(store->createFolder("sent"));
    auto other = CStorageAccess::createFile((fs::current_path() / "other.fsd").string());
    ASSERT_TRUE(sent && other);
    auto p = record("fax", 0x10005, pattern(5000, 1));
    ASSERT_TRUE(inbox->addRecord(p.get()));
    auto q = record("fax", 7, "older");
    ASSERT_TRUE(sent->addRecord(q.get()));
    std::uint32_t oldMask = 0;
    ASSERT_TRUE(inbox->copyRecordTo("fax", sent.get(), &oldMask));
    EXPECT_EQ(oldMask, 7u);
    EXPECT_EQ(streamBytes(*sent, "fax"), streamBytes(*inbox, "fax"));
    ASSERT_TRUE(inbox->moveRecordTo("fax", other.get(), &oldMask));
    EXPECT_EQ(oldMask, 0u);
    EXPECT_EQ(streamBytes(*inbox, "fax"), "<missing>");
    EXPECT_EQ(streamBytes(*other, "fax"), streamBytes(*sent, "fax"));
    EXPECT_FALSE(inbox->moveRecordTo("fax", other.get(), &oldMask));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "找不到文件。");
}

TEST_F(StorageAccess, FoldersRenameAndMoveWithTheirAccessors) {
    std::unique_ptr<CStorageAccess> archive(store->createFolder("archive"));
    std::unique_ptr<CStorageAccess> child(inbox->createFolder("2024"));
    std::unique_ptr<CStorageAccess> grandchild(child->createFolder("june"));
    ASSERT_TRUE(archive && child && grandchild);
    auto p = record("fax", 5, "x");
    ASSERT_TRUE(grandchild->addRecord(p.get()));
    EXPECT_EQ(store->createFolder("archive"), nullptr);
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "文件已存在。");

    // A rename onto a taken name fails and leaves the child where it was.
    std::unique_ptr<CStorageAccess> taken(inbox->createFolder("taken"));
    EXPECT_FALSE(inbox->renameFolder(child.get(), "2024", "TAKEN"));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "文件已存在。");
    ASSERT_TRUE(child->getStorage());
    EXPECT_TRUE(child->setStateBits(1, 0xFFFF));
    // The open sub-folder below does not stop a rename or a move within the file.
    ASSERT_TRUE(inbox->renameFolder(child.get(), "2024", "year"));
    ASSERT_TRUE(inbox->moveFolder(child.get(), archive.get(), "year", "2024"));
    std::vector<std::string> names;
    ASSERT_TRUE(archive->listFolderNames(&names));
    EXPECT_EQ(names, std::vector<std::string>{"2024"});
    std::uint32_t bits = 0;
    ASSERT_TRUE(child->getStateBits(&bits, 0xFFFF));
    EXPECT_EQ(bits, 1u);
    EXPECT_EQ(streamBytes(*grandchild, "fax").substr(4100), "x");
}

// --- whole files --------------------------------------------------------------------------

TEST_F(StorageAccess, CompactionKeepsRecordsAndCountersAndShrinksTheFile) {
    ASSERT_TRUE(store->setStateBits(0x00020005, 0xFFFFFFFF));
    ASSERT_TRUE(inbox->setStateBits(0x00010003, 0xFFFFFFFF));
    for (int i = 0; i < 10; ++i) {
        auto p = record("fax" + std::to_string(i), 0x17, pattern(100000, i));
        ASSERT_TRUE(inbox->addRecord(p.get()));
    }
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(inbox->destroyElement("fax" + std::to_string(i)));
    inbox.reset();
    const auto before = fs::file_size(file);
    ASSERT_TRUE(store->compact(file));
    EXPECT_LT(fs::file_size(file), before / 4);
    std::uint32_t bits = 0;
    ASSERT_TRUE(store->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, 0x00020005u);
    inbox = store->openFolder("inbox");
    ASSERT_TRUE(inbox);
    ASSERT_TRUE(inbox->getStateBits(&bits, 0xFFFFFFFF));
    EXPECT_EQ(bits, 0x00010003u);
    EXPECT_EQ(streamBytes(*inbox, "fax9").substr(5636), pattern(100000, 9));
    // Neither the copy nor the backup is left in the temporary directory.
    for (const auto& entry : fs::directory_iterator(CFaxAppUtils::getLocalTempDir()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("storage")) << entry.path();

    // Without a usable temporary directory, compaction fails and the store stays open.
    inbox.reset();
    fs::remove_all(CFaxAppUtils::getLocalTempDir());
    writeFile(fs::path(CFaxAppUtils::getLocalTempDir()).parent_path(), "not a directory");
    const std::string bytes = readFile(file);
    EXPECT_FALSE(store->compact(file));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "压缩数据文件失败\n无法创建临时文件");
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_TRUE(store->openFolder("inbox"));
    fs::remove(fs::path(CFaxAppUtils::getLocalTempDir()).parent_path());
}

TEST_F(StorageAccess, ReplaceRenameAndSaveAsWholeFiles) {
    auto p = record("fax", 5, "old");
    ASSERT_TRUE(inbox->addRecord(p.get()));
    inbox.reset();
    const std::string copy = (fs::current_path() / "copy.fsd").string();
    ASSERT_TRUE(store->saveAs(copy));
    {
        auto other = CStorageAccess::openFile(copy);
        ASSERT_TRUE(other);
        auto inboxCopy = other->openFolder("inbox");
        ASSERT_TRUE(inboxCopy);
        auto q = record("fax", 5, "new");
        ASSERT_TRUE(inboxCopy->addRecord(q.get()));
    }
    // Without dropping, the old content ends up where the new file was.
    ASSERT_TRUE(store->replaceFile(file, copy, false));
    inbox = store->openFolder("inbox");
    EXPECT_EQ(streamBytes(*inbox, "fax").substr(4100), "new");
    inbox.reset();
    {
        auto old = CStorageAccess::openFile(copy);
        ASSERT_TRUE(old);
        auto oldInbox = old->openFolder("inbox");
        EXPECT_EQ(streamBytes(*oldInbox, "fax").substr(4100), "old");
    }
    // A rename onto an existing file or into a missing folder fails; the store stays open.
    EXPECT_FALSE(store->renameFile(file, copy));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "无法拷贝压缩文件");
    EXPECT_TRUE(store->openFolder("inbox"));
    EXPECT_FALSE(store->renameFile(file, (fs::current_path() / "no/x.fsd").string()));
    EXPECT_TRUE(fs::exists(file));
    const std::string moved = (fs::current_path() / "moved.fsd").string();
    ASSERT_TRUE(store->renameFile(file, moved));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(store->openFolder("inbox"));
    EXPECT_FALSE(CStorageAccess::openFile(moved));
    EXPECT_EQ(FaxErrorHelper::getErrorMessage(), "发生共享冲突，文件正被使用。");
}

TEST_F(StorageAccess, DamagedStoreFilesOpenWithAClearError) {
    inbox.reset();
    store.reset();
    const std::string good = readFile(file);
    struct Case {
        const char* name;
        std::function<void(std::string&)> apply;
        const char* message;
    };
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(700); }, "复合文件已损坏。"},
        {"not a store file", [](std::string& b) { b.assign(4096, 'x'); },
         "文件不是有效的复合文件。"},
        {"directory outside the file", [](std::string& b) { b[48] = 0x7F; }, "复合文件已损坏。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.apply(bytes);
        writeFile(file, bytes);
        EXPECT_FALSE(CStorageAccess::openFile(file));
        EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED_SYSTEM);
        EXPECT_EQ(FaxErrorHelper::getErrorMessage(), c.message);
        EXPECT_EQ(readFile(file), bytes);
    }
}

TEST_F(StorageAccess, AStoreOverTwentyMegabytesUsesTheDifat) {
    const std::string bytes = pattern(20 * 1024, 4);
    const std::string path = (fs::current_path() / "doc").string();
    writeFile(path, bytes);
    for (int i = 0; i < 1100; ++i) {
        CStorageFileProperty p;
        p.setName("fax" + std::to_string(i));
        p.setMask(5);
        p.setLine("line " + std::to_string(i));
        p.setFilePath(path);
        ASSERT_TRUE(inbox->addRecord(&p)) << i;
    }
    inbox.reset();
    store.reset();
    EXPECT_GT(fs::file_size(file), 20u * 1024 * 1024);
    SKIP_WITHOUT_PEER(faxtest::cfb::whyNoOlefile());
    const std::string listing = storeCheck(file, "inbox");
    EXPECT_NE(listing.find("fax1099 mask=0x5 line=line 1099 doc=" + doc(bytes) + "\n"),
              std::string::npos);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1100);
    const std::string dump = faxtest::cfb::olefileDump(file);
    EXPECT_TRUE(dump.starts_with("version 3 difat ")) << dump.substr(0, 100);
    EXPECT_FALSE(dump.starts_with("version 3 difat 0")) << dump.substr(0, 100);
}

}  // namespace
