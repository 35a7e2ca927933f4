// The record helper: listing formats and dispatch by folder, the transfer-log reader, rule
// targets for received faxes and account comparisons.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "platform/textcodec.h"
#include "tests/common/recordfakes.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/listingline.h"

namespace {

namespace fs = std::filesystem;
using Record = std::unique_ptr<IFaxFile>;

TEST(FaxFileHelperFormats, ListingFormatByFolder) {
    // Every code is followed by a tab, the last one included, and the comparison is exact, so a
    // changed order or a lost final tab fails.
    const std::string job =
        "%E\t%G\t%K\t%Q\t%b\t%d\t%f\t%g\t%i\t%j\t%l\t%p\t%q\t%t\t%u\t%w\t%x\t%y\t%A\t%B\t%C\t%F\t"
        "%J\t%L\t%M\t%O\t%R\t%S\t%U\t%V\t%W\t%X\t%a\t%c\t%e\t%h\t%k\t%m\t%n\t%o\t%r\t%v\t%z\t%s\t";
    const std::string recv =
        "%f\t%a\t%b\t%d\t%e\t%h\t%i\t%j\t%l\t%m\t%n\t%o\t%p\t%q\t%r\t%s\t%t\t%w\t%z\t%x\t";
    const std::string file = "%f\t%o\t%q\t%s\t%m\t";
    const struct {
        IFaxFolder::ENUM_TYPE type;
        std::string format;
    } rows[] = {{IFaxFolder::TYPE_SERVER_INBOX, recv},   {IFaxFolder::TYPE_SERVER_OUTBOX, job},
                {IFaxFolder::TYPE_SERVER_SENT, job},     {IFaxFolder::TYPE_SERVER_FLOW, job},
                {IFaxFolder::TYPE_SERVER_ARCHIVE, file}, {IFaxFolder::TYPE_SERVER_CONTACTS, file},
                {IFaxFolder::TYPE_LOCAL_INBOX, ""},      {IFaxFolder::TYPE_LOCAL_OUTBOX, ""},
                {IFaxFolder::TYPE_SERVER, ""},           {IFaxFolder::TYPE_SERVER_LOG, ""}};
    // The format depends on the folder type alone: the server inbox has its own, outbox, sent and
    // flow share the job format, archive and contacts share the file format, and the remaining
    // types in the table get an empty text.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        FakeFolder folder(row.type);
        EXPECT_EQ(FaxFileHelper::getServerQueryFullFmt(&folder), row.format);
    }
    // A null folder is answered like a folder without a format and is not dereferenced.
    EXPECT_EQ(FaxFileHelper::getServerQueryFullFmt(nullptr), "");
}

TEST(FaxFileHelperDispatch, FoldersWithoutRecordsGiveNone) {
    FakeStorageProperty stored;
    stored.recordText = "JOBID:1";
    // A bare number goes through the same checks as the named types, so an unexpected type must
    // end in "no record" as well.
    const auto noSuchType = static_cast<IFaxFolder::ENUM_TYPE>(8);
    for (IFaxFolder::ENUM_TYPE type :
         {noSuchType, IFaxFolder::TYPE_SERVER_LIST, IFaxFolder::TYPE_SERVER,
          IFaxFolder::TYPE_SERVER_LOG, IFaxFolder::TYPE_NONE}) {
        SCOPED_TRACE(type);
        FakeFolder folder(type);
        // Each parser is given some input here, so a null result comes from the folder type and
        // not from a lack of text.
        EXPECT_EQ(FaxFileHelper::parseServerJobLine(&folder, nullptr, nullptr, "1\t2"), nullptr);
        EXPECT_EQ(FaxFileHelper::paraseLocalJobInfo(&folder, nullptr, &stored), nullptr);
        EXPECT_EQ(FaxFileHelper::parseLocalJobLine(&folder, nullptr, &stored), nullptr);
        EXPECT_EQ(FaxFileHelper::paraseServerJobInfo(&folder, nullptr, nullptr, nullptr, "x"),
                  nullptr);
    }
    const struct {
        IFaxFolder::ENUM_TYPE type;
        int origin;
    } local[] = {{IFaxFolder::TYPE_LOCAL_OUTBOX, IFaxFile::ORIGIN_SERVER_SEND},
                 {IFaxFolder::TYPE_LOCAL_SENT, IFaxFile::ORIGIN_SERVER_SEND},
                 {IFaxFolder::TYPE_LOCAL_FAILED, IFaxFile::ORIGIN_SERVER_SEND},
                 {IFaxFolder::TYPE_LOCAL_FLOW, IFaxFile::ORIGIN_FLOW}};
    // The stored text is the same for all four folders, so the origin can only come from the
    // folder type: the flow folder gives ORIGIN_FLOW, the other three ORIGIN_SERVER_SEND.
    for (const auto& row : local) {
        FakeFolder folder(row.type);
        // The parser returns a new record that belongs to the caller; Record deletes it at the end
        // of each round.
        Record record(FaxFileHelper::paraseLocalJobInfo(&folder, nullptr, &stored));
        ASSERT_TRUE(record) << row.type;
        EXPECT_EQ(record->getOrigin(), row.origin);
        EXPECT_EQ(record->getServerId(), "1");
    }
}

class TransferLog : public ::testing::Test {
protected:
    std::string write(const std::string& bytes) {
        // Binary mode keeps "\r\n" and non-ASCII bytes exactly as given. The temporary stream
        // closes at the end of the statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string path = (fs::current_path() / "xferfaxlog").string();
};

TEST_F(TransferLog, FieldsAndReason) {
    // Builds "0" to "20" joined by tabs, so each field holds its own index and a shifted field is
    // easy to see.
    std::string twentyOne;
    for (int i = 0; i < 21; ++i)
        twentyOne += (i ? "\t" : "") + std::to_string(i);
    write(
        "01/02/24 10:00\tSEND\tc001\tttyS0\t12\ttag\talice\t\"555\"\t\"tsi\"\t196\t1\t0:30\t"
        "0:20\t\"  Busy signal detected \"\t\"\"\t\"\"\t\"\"\t\"\"\t\"\"\n" +
        twentyOne + "\r\n\na\tb\tc\td\te\n");
    // Starts with three entries on purpose: the file holds three lines with content and one blank
    // line, so a size of 3 afterwards shows that old entries are replaced, not added to, and that
    // the blank line gives no entry.
    std::vector<FaxFileHelper::LOG_DATA> log(3);
    ASSERT_TRUE(FaxFileHelper::readlog(path, &log, 1));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].fields[1], "SEND");
    // Field 7 keeps its quotes, whereas field 13 below loses its outer characters.
    EXPECT_EQ(log[0].fields[7], "\"555\"");
    // rfind with position 0 is a prefix test, so only the code at the start is fixed. The blanks
    // inside the quotes, two before and one after the reason, must not stop the reason from being
    // recognised.
    EXPECT_EQ(log[0].fields[13].rfind("SRV_ERR_01_005", 0), 0u) << log[0].fields[13];
    // A line of 21 fields keeps the first 19.
    EXPECT_EQ(log[1].fields[18], "18");
    EXPECT_EQ(log[1].fields[13], "");  // "13" without its first and last character
    // A line of 5 fields: the rest stay empty.
    EXPECT_EQ(log[2].fields[4], "e");
    EXPECT_EQ(log[2].fields[5], "");
    // Field 13 is missing from this line, so taking off its first and last character has to cope
    // with an empty text.
    EXPECT_EQ(log[2].fields[13], "");
}

TEST_F(TransferLog, SystemCodePageAndMissingFile) {
    const std::string gbk = fax::platform::utf8ToCodePage("张三", fax::platform::CodePage::Gbk);
    write("a\tb\tc\td\te\tf\t" + gbk + "\n");
    std::vector<FaxFileHelper::LOG_DATA> log;
    // With 0 as the last argument the bytes are converted from the code page to UTF-8. The test
    // above passes 1, and its plain ASCII input reads the same either way.
    ASSERT_TRUE(FaxFileHelper::readlog(path, &log, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fields[6], "张三");

    std::vector<FaxFileHelper::LOG_DATA> untouched(2);
    EXPECT_FALSE(FaxFileHelper::readlog(path + ".missing", &untouched, 1));
    // A file that can't be opened gives false before the vector is cleared, so the caller keeps
    // its old entries.
    EXPECT_EQ(untouched.size(), 2u);
}

// Supplies a received fax in an inbox below a store named "Company". That parent name is what the
// conditions of move rules are compared with.
class RecvTarget : public ::testing::Test {
protected:
    Record fax(const std::string& callerNumber, const std::string& tsi) {
        // The lambda runs while the argument is evaluated, so the listing line is in place before
        // the parser reads the store. The line is built from the parser's own list format: 'f'
        // carries the file name, 'j' the caller's number and 's' the sender's identification.
        return Record(FaxFileHelper::parseLocalJobLine(&inbox, nullptr, [&] {
            stored.recordText =
                fax::test::listingLine(CFaxRecvFileData::getListFormat(),
                                       {{'f', "fax1.tif"}, {'j', callerNumber}, {'s', tsi}});
            return &stored;
        }()));
    }

    FakeStorageProperty stored;
    FakeFolder store{IFaxFolder::TYPE_PERSONAL_STORE, "Company"};
    FakeFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX, "inbox", &store};
    using A = IFaxRuleActionConfig;
};

TEST_F(RecvTarget, MoveRulesMatchTheStoreFile) {
    // The four rules before the matching one each miss on a single point: a first number of 1 or
    // 999 instead of 0, no condition at all, or another store's name. Each has a target of its
    // own, so a rule that is wrongly accepted shows up in the result.
    FakeRule sentRule(1, {{0, "Company"}}, {{1, "\\\\Company\\sent"}});
    FakeRule hidden(999, {{0, "Company"}}, {{1, "\\\\Company\\hidden"}});
    FakeRule noCondition(0, {}, {{1, "\\\\Company\\none"}});
    FakeRule otherStore(0, {{0, "Private"}}, {{1, "\\\\Private\\x"}});
    // The first condition names the store and matches although its number is 1 and not 0; the
    // second one, which does not match, does not rule the rule out. Its two actions are told apart
    // by their number, whatever their order.
    FakeRule match(0, {{1, "Company"}, {0, "ignored"}}, {{4, "/tmp/disk"}, {1, "\\\\Company\\in"}});
    FakeList<IFaxRuleConfigVector> rules;
    rules.items = {&sentRule, &hidden, &noCondition, &otherStore, &match};
    Record f = fax("", "");
    EXPECT_EQ(
        FaxFileHelper::getRecvTargetFolder(A::ACTION_MOVE_TO_FOLDER, nullptr, f.get(), &rules),
        "\\\\Company\\in");
    EXPECT_EQ(FaxFileHelper::getRecvTargetFolder(A::ACTION_SAVE_TO_DISK, nullptr, f.get(), &rules),
              "/tmp/disk");
    // The rule matches but has no print action, so there is no target.
    EXPECT_EQ(FaxFileHelper::getRecvTargetFolder(A::ACTION_PRINT, nullptr, f.get(), &rules), "");
    EXPECT_EQ(
        FaxFileHelper::getRecvTargetFolder(A::ACTION_MOVE_TO_FOLDER, nullptr, f.get(), nullptr),
        "");
}

TEST_F(RecvTarget, CallerFolders) {
    // The condition "x" is not the name of the store, yet folders are found below: a search by
    // caller does not depend on the store condition.
    FakeRule rule(0, {{0, "x"}},
                  {{5, "-skip-me#555 - Clients - more# #sender id-Partners"}, {5, "777-Other"}});
    FakeList<IFaxRuleConfigVector> rules;
    rules.items = {&rule};
    const struct {
        const char* caller;
        const char* tsi;
        const char* folder;
    } rows[] = {{"555", "", "Clients"}, {"", "SENDER ID", "Partners"},
                {"777", "", "Other"},   {"skip", "", ""},
                {"5551", "", ""},       {"", "", ""}};
    // Either the number or the identification may match, without regard to case but only as a
    // whole: "SENDER ID" finds "sender id", while "5551" does not find 555. With both empty, the
    // entry without a caller must not match.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caller);
        Record f = fax(row.caller, row.tsi);
        EXPECT_EQ(FaxFileHelper::getRecvTargetFolder(A::ACTION_FOLDER_BY_CALLER, nullptr, f.get(),
                                                     &rules),
                  row.folder);
    }
}

TEST(FaxFileHelperAccounts, SameConnect) {
    // The three texts are the MAC address, the host and the login; the accounts differ in one of
    // the first two so that each comparison has a single cause.
    FakeAccount withMac{"AABB", "h1", "bob"};
    FakeAccount sameMacOtherHost{"AABB", "h2", "bob"};
    FakeAccount noMac{"", "h1", "bob"};
    FakeFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX};
    FakeStorageProperty stored;
    stored.recordText = "fax1.tif";
    // The stored identity has the same parts on lines two to four. Host h9 belongs to none of the
    // accounts, so a match can only rest on the MAC address.
    stored.identityText = "0\nAABB\nh9\nbob\n";
    Record byMac(FaxFileHelper::parseLocalJobLine(&inbox, nullptr, &stored));
    EXPECT_TRUE(FaxFileHelper::isSameConnect(byMac.get(), &sameMacOtherHost));
    // With a MAC address on one side only there is no match, and the host is not used in its
    // place.
    EXPECT_FALSE(FaxFileHelper::isSameConnect(byMac.get(), &noMac));
    // A blank in place of the MAC address counts as none, so host and login decide instead.
    stored.identityText = "0\n \nh1\nbob\n";
    Record byHost(FaxFileHelper::parseLocalJobLine(&inbox, nullptr, &stored));
    EXPECT_TRUE(FaxFileHelper::isSameConnect(byHost.get(), &noMac));
    EXPECT_FALSE(FaxFileHelper::isSameConnect(byHost.get(), &sameMacOtherHost));
    EXPECT_FALSE(FaxFileHelper::isSameConnect(byMac.get(), byHost.get()));

    // A job pointed at another account keeps its id and owner; the cached account decides.
    FakeFolder outbox{IFaxFolder::TYPE_SERVER_OUTBOX};
    FakeUsers users;
    Record job(FaxFileHelper::paraseServerJobInfo(&outbox, nullptr, &withMac, &users,
                                                  "JOBID:8\nOWNER:bob"));
    EXPECT_TRUE(FaxFileHelper::isSameConnect(job.get(), &withMac));
    // The MAC address and login are equal and still there is no match, unlike for the stored
    // record above: a server job is compared by the account it holds.
    EXPECT_FALSE(FaxFileHelper::isSameConnect(job.get(), &sameMacOtherHost));
    FaxFileHelper::changeSendServer(job.get(), &sameMacOtherHost);
    EXPECT_TRUE(FaxFileHelper::isSameConnect(job.get(), &sameMacOtherHost));
    EXPECT_EQ(job->getServerId(), "8");
    EXPECT_EQ(job->getOwner(), "bob");
    // The host is read from the account now attached, so it changes from h1 to h2 with the switch.
    EXPECT_EQ(job->getServerHost(), "h2");
}

TEST(FaxFileHelperJobs, FailedAndDocuments) {
    FakeFolder outbox{IFaxFolder::TYPE_LOCAL_OUTBOX};
    FakeStorageProperty stored;
    stored.recordText = "JOBID:3\nSTATE:SLEEPING\nSTATUS:x\n";
    Record job(FaxFileHelper::paraseLocalJobInfo(&outbox, nullptr, &stored));
    // This text has a STATUS line of its own, which the call needs; afterwards the state reads as
    // 0.
    EXPECT_TRUE(FaxFileHelper::setFailed(job.get(), "Kill time expired"));
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(job.get())->getState(), 0);
    // "STATUS:" only on the state's line: no status line, so nothing is marked.
    stored.recordText = "JOBID:4\nSTATE:SLEEPING STATUS:x\n";
    Record oneLine(FaxFileHelper::paraseLocalJobInfo(&outbox, nullptr, &stored));
    // The status is taken from the record itself before the call, so the check does not depend on
    // how the one-line text was parsed.
    const std::string statusBefore = FaxFileHelper::getSendFileProperty(oneLine.get())->getStatus();
    EXPECT_FALSE(FaxFileHelper::setFailed(oneLine.get(), "Kill time expired"));
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(oneLine.get())->getStatus(), statusBefore);
    std::string path = "unchanged";
    // A job read from a stored record is not an offline job, so it has no document to fetch this
    // way.
    EXPECT_FALSE(FaxFileHelper::requireSendToServerFile(job.get(), path));

    // An offline job's document is the record's local file, fetched through its folder.
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::createOffline());
    outbox.paths = {"/spool/doc.tif"};
    Record offline(FaxFileHelper::ReadFromOfflineFile(&outbox, "id", "", block.get()));
    ASSERT_TRUE(offline);
    EXPECT_TRUE(FaxFileHelper::requireSendToServerFile(offline.get(), path));
    EXPECT_EQ(path, "/spool/doc.tif");
    // The fetch runs as a file action on the folder, and this is the action code the folder saw
    // last.
    EXPECT_EQ(outbox.actions.back(), 0x400000u);
    // The folder still holds a path, but its action now reports failure, and that result must
    // reach the caller.
    outbox.result = 0;
    EXPECT_FALSE(FaxFileHelper::requireSendToServerFile(offline.get(), path));
}

}  // namespace
