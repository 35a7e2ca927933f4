// Records of every kind built from server listings and local lines: identity, owner lookup,
// visibility, action masks, local lines and caller data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxnormalfiledata.h"
#include "common/internal/faxrecvfiledata.h"
#include "common/internal/faxsendfiledata.h"
#include "common/internal/fileserverproperty.h"
#include "pagetools.h"
#include "tests/common/recordfakes.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/listingline.h"

namespace {

using Record = std::unique_ptr<IFaxFile>;

// A job listing line with the fields that matter here.
std::string jobLine(int jobId, char state, const std::string& owner,
                    const std::string& tagline = "", const std::string& number = "555",
                    const std::string& receiver = "", const std::string& external = "") {
    // Values are keyed by the letters of the real list format, so the tests do not fix column
    // positions. The sender is the same in every line; the older flow form later shows it as the
    // forwarder.
    return fax::test::listingLine(CFaxSendFileData::getListFormat(), {{'j', std::to_string(jobId)},
                                                                      {'F', tagline},
                                                                      {'R', receiver},
                                                                      {'S', "sender"},
                                                                      {'a', std::string(1, state)},
                                                                      {'e', external},
                                                                      {'o', owner},
                                                                      {'r', "98"},
                                                                      {'v', number}});
}

// A receive listing line of a fax of two pages.
std::string recvLine(const std::string& file, const std::string& owner,
                     const std::string& receiving = "", const std::string& callerName = "",
                     const std::string& callerNumber = "", const std::string& tsi = "+49 30 1") {
    // Both caller fields are empty by default, which makes the sender identity in 's' the fallback
    // for the phone data. A "*" in 'z' marks a fax still being received.
    return fax::test::listingLine(CFaxRecvFileData::getListFormat(), {{'f', file},
                                                                      {'b', "14400"},
                                                                      {'d', "g3"},
                                                                      {'h', "0:30"},
                                                                      {'i', callerName},
                                                                      {'j', callerNumber},
                                                                      {'l', "297"},
                                                                      {'m', "0644"},
                                                                      {'n', "1234"},
                                                                      {'o', owner},
                                                                      {'p', "2"},
                                                                      {'q', "-rw"},
                                                                      {'r', "196"},
                                                                      {'s', tsi},
                                                                      {'t', "2024.01.02 03:04"},
                                                                      {'w', "215"},
                                                                      {'z', receiving},
                                                                      {'x', "memo text"}});
}

// The folder handed to the parser decides which kind of record a line becomes: outbox and sent
// give send jobs, inbox a received fax, flow a flow job and archive a plain file. gtest builds a
// new fixture for each test, so rights, fetched paths and recorded actions set in one test do not
// reach the next.
class Records : public ::testing::Test {
protected:
    void SetUp() override {
        IFaxUser::USER_DATA alice;
        alice.kind = 1024;
        // The id lets an owner written as "1001" be resolved to the same user as the name "alice".
        alice.id = 1001;
        alice.name = "alice";
        alice.displayName = "Alice Liddell";
        users.users.push_back(alice);
    }

    // MAC, host and login, in the order in which they appear in a record's identity text.
    FakeAccount account{"001122334455", "fax.example", "alice"};
    FakeUsers users;
    FakeFolder serverOutbox{IFaxFolder::TYPE_SERVER_OUTBOX, "outbox"};
    FakeFolder serverSent{IFaxFolder::TYPE_SERVER_SENT, "sent"};
    FakeFolder serverInbox{IFaxFolder::TYPE_SERVER_INBOX, "inbox"};
    FakeFolder serverFlow{IFaxFolder::TYPE_SERVER_FLOW, "flow"};
    FakeFolder serverArchive{IFaxFolder::TYPE_SERVER_ARCHIVE, "archive"};
};

TEST_F(Records, ServerJobIdentityAndOwner) {
    // A caret before the owner is dropped; a numeric owner is found by id.
    for (const std::string owner : {"^alice", "1001", " alice "}) {
        // Adds the owner text to a failure message, since the three rounds share the same checks.
        SCOPED_TRACE(owner);
        Record job(FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users,
                                                     jobLine(42, 'P', owner)));
        ASSERT_TRUE(job);
        EXPECT_EQ(job->getOrigin(), IFaxFile::ORIGIN_SERVER_SEND);
        EXPECT_EQ(job->getServerId(), "42");
        EXPECT_EQ(job->getOwner(), "alice");
        // The listing line holds only the owner; the display name is looked up in the user list.
        EXPECT_EQ(job->getOwnerName(), "Alice Liddell");
        EXPECT_EQ(job->getServerHost(), "fax.example");
        EXPECT_EQ(job->getServerLogin(), "alice");
        EXPECT_EQ(job->getServerDisplayName(), "Fax server");
        // Five lines, each closed by a line feed: the leading "0", MAC, host, login and the
        // owner's display name. This is the text CFileServerProperty reads back, so order and line
        // ends must stay as they are.
        EXPECT_EQ(job->getServerIdentity(), "0\n001122334455\nfax.example\nalice\nAlice Liddell\n");
        // MAC, job id and ".tif" joined. Job 42 of another server gets a different local name,
        // because its MAC differs.
        EXPECT_EQ(job->getLocalFileName(), "00112233445542.tif");
        EXPECT_TRUE(job->isServerRecord());
        EXPECT_EQ(job->getFolderType(), IFaxFolder::TYPE_SERVER_OUTBOX);
    }
}

TEST_F(Records, MalformedListingLinesAreSkipped) {
    const struct {
        FakeFolder* folder;
        std::string good;
        std::vector<std::string> bad;
    } listings[] = {
        {&serverOutbox,
         jobLine(1, 'P', "alice"),
         {"", "  ", "garbage", "1\t2\t3", "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"}},
        {&serverSent, jobLine(2, 'D', "alice"), {"", "garbage", std::string(18, '\t')}},
        {&serverFlow, jobLine(3, 'D', "alice", "v1;bob;Alice;;note"), {"", "garbage", "9\t9"}},
        {&serverInbox, recvLine("fax1.tif", "alice"), {"", " \t ", "garbage", "\tsub\t9600"}},
    };
    for (const auto& listing : listings) {
        SCOPED_TRACE(listing.folder->type);
        std::vector<std::string> lines = listing.bad;
        // The good line goes second, between bad ones, so a rejected line before or after it must
        // not affect its result.
        lines.insert(lines.begin() + 1, listing.good);
        std::vector<Record> records;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            Record record(
                FaxFileHelper::parseServerJobLine(listing.folder, &account, &users, line));
            // Exactly the good line may give a record. The bad ones give null, which callers have
            // to expect for single lines of a listing.
            EXPECT_EQ(record != nullptr, line == listing.good);
            if (record)
                records.push_back(std::move(record));
        }
        ASSERT_EQ(records.size(), 1u);
        EXPECT_FALSE(records.front()->getServerId().empty());
    }
    // A line of the numeric fields alone is a job.
    std::string numbers;
    // Writes 18 columns, each closed by a tab, with "8" in the tenth and "0" in the others. The id
    // read below is therefore the tenth column. The 18 bare tabs above are refused, so it is the
    // values that make the line a job.
    for (int i = 0; i < 18; ++i)
        numbers += (i == 9 ? "8" : "0") + std::string("\t");
    Record job(FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users, numbers));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->getServerId(), "8");
}

TEST_F(Records, IdentityTextParsing) {
    const struct {
        const char* name;
        std::string text;
        std::string mac, host, login, ownerName;
    } rows[] = {
        {"empty", "", "", "", "", ""},
        {"full", "0\nMAC\nhost\nbob\nBob B.\nreserved", "MAC", "host", "bob", "Bob B."},
        {"trimmed", " 0 \n MAC \n host\nbob \n", "MAC", "host", "bob", ""},
        {"short", "0\nMAC", "MAC", "", "", ""},
        {"no_server", "1\nMAC\nhost\nbob\nBob", "", "", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The cast chooses the constructor: there is one for a single account and one for an
        // account list, and a bare nullptr would fit both. With no account given, the values can
        // come only from the text.
        CFileServerProperty identity(row.text, static_cast<IFaxConnectConfig*>(nullptr), "7");
        // Only a first line of "0" lets the rest be read. With "1" all four values stay empty,
        // although the text has them. Missing lines give empty values, and blanks around a value
        // are dropped.
        EXPECT_EQ(identity.getMac(), row.mac);
        EXPECT_EQ(identity.getHost(), row.host);
        EXPECT_EQ(identity.getLogin(), row.login);
        EXPECT_EQ(identity.getOwnerName(), row.ownerName);
        // The id comes from the argument, not from the text.
        EXPECT_EQ(identity.getId(), "7");
        // The text carries the owner's display name but not the owner itself, so this stays empty
        // even for the full row.
        EXPECT_EQ(identity.getOwner(), "");
        EXPECT_EQ(identity.getHostDisplayName(), "");
    }
}

// The identity's texts after a parse and owner names set over it, short, long and past 64 KiB.
TEST_F(Records, IdentityTextsAfterOwnerNameSet) {
    // Longer than 65536 characters, so a length or offset kept in 16 bits would show up here.
    const std::string longName(70000, 'n');
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> ownerNames;  // set in this order
    } rows[] = {
        {"short_name", "0\nMAC\nhost\nbob\nBob B.\nreserved", {"Bobby"}},
        {"set_often", "0\nMAC\nhost\nbob\n\n", {"a", "much longer name", "", "b", "\xE4\xBC\xA0"}},
        {"past_64k", "0\nMAC\nhost\nbob\nBob\n", {longName, "short again"}},
        {"long_identity_text", "0\nMAC\nhost\nbob\n" + longName + "\nreserved", {"Bob"}},
        {"no_server", "1\nMAC\nhost\nbob\nBob", {"Carol"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CFileServerProperty identity(row.text, static_cast<IFaxConnectConfig*>(nullptr), "7");
        // Copies taken before the owner name changes, so they stay as they were whatever the
        // identity does with its own storage.
        const std::string mac = identity.getMac(), host = identity.getHost();
        const std::string login = identity.getLogin(), flag = identity.getFlag();
        std::string text = identity.getText();
        for (const std::string& ownerName : row.ownerNames) {
            identity.setOwnerName(ownerName);
            // EXPECT_TRUE on a comparison, not EXPECT_EQ, which would print all 70000 characters
            // on a failure. The size is printed instead.
            EXPECT_TRUE(identity.getOwnerName() == ownerName) << identity.getOwnerName().size();
        }
        EXPECT_EQ(identity.getMac(), mac);
        EXPECT_EQ(identity.getHost(), host);
        EXPECT_EQ(identity.getLogin(), login);
        EXPECT_EQ(identity.getFlag(), flag);
        EXPECT_EQ(identity.getId(), "7");
        // Only the owner name's line of the text changes.
        std::size_t line = 0;
        // Steps over four line feeds to the start of the fifth line. In the first row these are
        // "0", "MAC", "host" and "bob", so line becomes 2 + 4 + 5 + 4 = 15, where "Bob B." begins.
        for (int field = 0; field < 4; ++field)
            line = text.find('\n', line) + 1;
        // Only the last name set has to remain. An empty fifth line gives a count of 0, which
        // makes this an insertion. If no line feed follows, find returns npos and replace stops at
        // the end of the text.
        text.replace(line, text.find('\n', line) - line, row.ownerNames.back());
        EXPECT_TRUE(identity.getText() == text) << identity.getText().size();
    }
}

TEST_F(Records, AccountLookupPrefersMacThenHost) {
    FakeAccount byMac{"AABB", "other.host", "bob"};
    FakeAccount byHost{"", "fax.host", "bob"};
    FakeAccountList accounts;
    // byHost stands first in the list, so the first lookup shows that a matching MAC wins over
    // both the position and a matching host.
    accounts.items = {&byHost, &byMac};
    CFileServerProperty withMac("0\nAABB\nfax.host\nbob\n", &accounts, "1");
    EXPECT_EQ(withMac.getConnectConfig(), &byMac);
    // With an empty MAC the host decides. byMac is not chosen, as its host is a different one.
    CFileServerProperty withoutMac("0\n\nfax.host\nbob\n", &accounts, "1");
    EXPECT_EQ(withoutMac.getConnectConfig(), &byHost);
    // MAC and host both match an account here, but the login does not, so no account is found. The
    // login must fit in either way of searching.
    CFileServerProperty otherLogin("0\nAABB\nfax.host\ncarol\n", &accounts, "1");
    EXPECT_EQ(otherLogin.getConnectConfig(), nullptr);
    CFileServerProperty fromNull(static_cast<IFaxConnectConfig*>(nullptr), "1", "o", "O");
    // A null account leaves MAC, host and login as empty lines, which keeps the owner name "O" on
    // the fifth line. The owner "o" is not written into the text.
    EXPECT_EQ(fromNull.getText(), "0\n\n\n\nO\n");
    EXPECT_EQ(fromNull.getConnectConfig(), nullptr);
}

TEST_F(Records, OldServersShowOnlyOwnJobs) {
    // On such a server a job is shown only when its owner is the account's login, here alice, or
    // when the account may configure the server.
    account.oldServer = true;
    Record own(FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users,
                                                 jobLine(1, 'P', "alice")));
    Record other(
        FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users, jobLine(2, 'P', "bob")));
    EXPECT_TRUE(own);
    // A hidden job is a null record, the same result as for a malformed line.
    EXPECT_FALSE(other);
    account.rights.insert(IFaxConnectConfig::RIGHT_CONFIGURE_SERVER);
    Record asAdmin(
        FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users, jobLine(2, 'P', "bob")));
    EXPECT_TRUE(asAdmin);
    // Takes both settings back, so the last case shows that a newer server needs no right to list
    // bob's job.
    account.oldServer = false;
    account.rights.clear();
    Record newServer(
        FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users, jobLine(2, 'P', "bob")));
    EXPECT_TRUE(newServer);
}

TEST_F(Records, SendJobActionMasks) {
    // The right is held over one owner, not in general. Jobs of alice can be controlled, those of
    // bob cannot.
    account.rightsOn.insert({IFaxConnectConfig::RIGHT_MAINTAIN_SEND, "alice"});
    const struct {
        char state;
        unsigned control;
    } rows[] = {
        {'T', 0x2 | 0x8 | 0x1 | 0x20},  // suspended: cancel, resubmit, send now
        {'R', 0x2 | 0x10},              // active: cancel, interrupt
        {'P', 0x2 | 0x4 | 0x20},        // pending: cancel, suspend, send now
        {'?', 0x2},                     // undefined: cancel only
    };
    // The six job control bits. Masking with them lets the comparison below be exact: a missing
    // control fails as well as one too many.
    const unsigned control = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        Record job(FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users,
                                                     jobLine(1, row.state, "alice")));
        const unsigned mask = job->getAction();
        EXPECT_EQ(mask & control, row.control);
        EXPECT_TRUE(mask & 0x80);
        EXPECT_TRUE(mask & 0x800000);
        EXPECT_FALSE(mask & 0x8000);
    }
    // Without the right over the owner nothing can be controlled.
    Record other(
        FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users, jobLine(1, 'T', "bob")));
    EXPECT_EQ(other->getAction() & control, 0u);

    // Added only now, so the outbox checks above ran without these two rights.
    account.rightsOn.insert({IFaxConnectConfig::RIGHT_DELETE_SEND, "alice"});
    account.rights.insert(IFaxConnectConfig::RIGHT_CREATE_FLOW);
    Record sent(
        FaxFileHelper::parseServerJobLine(&serverSent, &account, &users, jobLine(1, 'D', "alice")));
    EXPECT_EQ(sent->getAction() & (0x10000 | 0x40), 0x10000u | 0x40);
}

TEST_F(Records, RefreshingAJobRecomputesItsActions) {
    account.rightsOn.insert({IFaxConnectConfig::RIGHT_MAINTAIN_SEND, "alice"});
    // A null record argument makes a new record, which the caller owns.
    Record job(FaxFileHelper::paraseServerJobInfo(&serverOutbox, nullptr, &account, &users,
                                                  "JOBID:9\nSTATE:SUSPENDED\nOWNER:alice\n"));
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->getAction() & 0x1);
    // Passing the record refreshes it in place. The pointer returned is the one passed in and
    // still belongs to job, so it stays a plain pointer; a second owner would delete it twice.
    IFaxFile* same = FaxFileHelper::paraseServerJobInfo(&serverOutbox, job.get(), &account, &users,
                                                        "JOBID:9\nSTATE:ACTIVE\nOWNER:alice\n");
    EXPECT_EQ(same, job.get());
    // The state went from suspended to active, so the bit of the suspended state has to go and
    // interrupt (0x10) has to appear. A mask kept from the first parse would fail both checks.
    EXPECT_FALSE(job->getAction() & 0x1);
    EXPECT_TRUE(job->getAction() & 0x10);
}

TEST_F(Records, SendJobCallerData) {
    Record job(FaxFileHelper::parseServerJobLine(&serverOutbox, &account, &users,
                                                 jobLine(1, 'P', "alice", "", "555", "")));
    // The phone data is a new object that the caller has to delete.
    std::unique_ptr<IFaxFile::PHONE_DATA> phone(job->newPhoneData());
    // The line has no receiver name, so the number stands in for it.
    EXPECT_EQ(phone->name, "555");
    EXPECT_EQ(phone->number, "555");
}

TEST_F(Records, ReceivedFaxes) {
    Record fax(FaxFileHelper::parseServerJobLine(&serverInbox, &account, &users,
                                                 recvLine("fax00012.tif", "alice")));
    ASSERT_TRUE(fax);
    EXPECT_EQ(fax->getOrigin(), IFaxFile::ORIGIN_RECEIVED);
    EXPECT_EQ(fax->getServerId(), "fax00012.tif");
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(fax.get());
    EXPECT_EQ(data->isReceiving(), 0);
    // The text belongs to the value 0 above, which follows from the empty 'z' field of the line.
    EXPECT_EQ(data->getReceivingText(), "接收完毕");
    EXPECT_EQ(data->getProtectionMode(), "0644");
    EXPECT_EQ(data->getProtection(), "-rw");
    EXPECT_EQ(data->getMemo(), "memo text");
    // Empty fields keep their tabs, so each value stays in its column. The owner's display name
    // follows the owner, and the last column, empty here, is the receiving mark.
    EXPECT_EQ(fax->getLocalLine(),
              "fax00012.tif\t\t0:30\t\t\talice\tAlice Liddell\t2\t+49 30 1\t2024.01.02 03:04\t");
    // No caller id: the sender identity stands for both.
    std::unique_ptr<IFaxFile::PHONE_DATA> phone(fax->newPhoneData());
    EXPECT_EQ(phone->name, "+49 30 1");
    EXPECT_EQ(phone->number, "+49 30 1");
    // Made of the server's MAC and the kind of record, without the name of the single fax.
    EXPECT_EQ(FaxFileHelper::getNewRecordFile(fax.get()), "001122334455receive");

    // Still being received: no action at all, "*" in the local line.
    Record receiving(FaxFileHelper::parseServerJobLine(&serverInbox, &account, &users,
                                                       recvLine("fax00013.tif", "alice", "*")));
    EXPECT_EQ(receiving->getAction(), 0u);
    EXPECT_EQ(receiving->getLocalLine().back(), '*');

    // A short line fills what it has.
    Record shortLine(FaxFileHelper::parseServerJobLine(&serverInbox, &account, &users,
                                                       "fax1.tif\tsub\t9600\tg3\terror"));
    // The line ends after its fifth column, the error text. Later fields such as the duration read
    // as empty, and the record is still made.
    IFaxRecvFileData* shortData = FaxFileHelper::getRecvFileProperty(shortLine.get());
    EXPECT_EQ(shortData->getErrorText(), "error");
    EXPECT_EQ(shortData->getRecvDuration(), "");

    // An over-long line is cut, never overrun.
    Record longLine(FaxFileHelper::parseServerJobLine(
        &serverInbox, &account, &users, "fax2.tif\t" + std::string(50000, 's') + "\tb"));
    ASSERT_TRUE(longLine);
    // The 50000 characters stand in the second column and come back shorter than 1024.
    EXPECT_LT(FaxFileHelper::getRecvFileProperty(longLine.get())->getSubAddress().size(), 1024u);
    // The cut falls inside the second column, so the "b" of the third is lost and the signal rate
    // is empty.
    EXPECT_EQ(FaxFileHelper::getRecvFileProperty(longLine.get())->getSignalRate(), "");
}

TEST_F(Records, LocallyKeptReceivedFax) {
    // Declared before the inbox, which keeps its address as parent. Locals are destroyed in
    // reverse order, so the parent outlives the child.
    FakeFolder store{IFaxFolder::TYPE_PERSONAL_STORE, "Personal"};
    FakeFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX, "inbox", &store};
    FakeAccountList accounts;
    accounts.items = {&account};
    FakeStorageProperty stored;
    stored.recordText = recvLine("fax7.tif", "alice");
    stored.identityText = "0\n001122334455\nfax.example\nalice\nAlice\n";
    // The stored memo differs from the "memo text" in the listing line, which shows below that the
    // stored one wins.
    stored.memo = "call back";
    stored.unread = 1;
    // Blanks only count as not handed on, so the status below is the one for unread alone.
    stored.forwardText = "  ";
    Record fax(FaxFileHelper::parseLocalJobLine(&inbox, &accounts, &stored));
    ASSERT_TRUE(fax);
    EXPECT_EQ(fax->getStatus(), 1);
    EXPECT_EQ(FaxFileHelper::getRecvFileProperty(fax.get())->getMemo(), "call back");
    // Exactly one of the two bits is set: 0x80000 for the unread fax, 0x100000 once it has been
    // read and handed on.
    EXPECT_EQ(fax->getAction() & (0x80000 | 0x100000), 0x80000u);
    // The identity text names the same MAC, host and login as the account, which ties the local
    // copy to its server.
    EXPECT_TRUE(FaxFileHelper::isSameConnect(fax.get(), &account));
    stored.forwardText = "bob,carol";
    stored.unread = 0;
    Record handedOn(FaxFileHelper::parseLocalJobLine(&inbox, &accounts, &stored));
    // The unread mark is gone and the text names receivers, so the status changes from 1 to 4.
    EXPECT_EQ(handedOn->getStatus(), 4);
    EXPECT_EQ(handedOn->getAction() & (0x80000 | 0x100000), 0x100000u);
}

TEST_F(Records, PlainFiles) {
    // Blanks only give no record.
    EXPECT_EQ(FaxFileHelper::parseServerJobLine(&serverArchive, &account, &users, "   \t "),
              nullptr);
    // Five columns: name, owner, permissions, size and time. The listing's month-name time is
    // turned into the dotted form on parsing.
    Record file(FaxFileHelper::parseServerJobLine(
        &serverArchive, &account, &users,
        "arc1.tif\talice\t-rw-r--r--\t2048\tMar 5 14:03:09 2024"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->getOrigin(), IFaxFile::ORIGIN_ARCHIVE_FILE);
    EXPECT_EQ(FaxFileHelper::getNormalFileProperty(file.get())->getModifyTime(),
              "2024.03.05 14:03:09");
    // Not the server's order: size and time come right after the name, then owner and display
    // name. The permissions are left out.
    EXPECT_EQ(file->getLocalLine(), "arc1.tif\t2048\t2024.03.05 14:03:09\talice\tAlice Liddell");
    // The line is read trimmed.
    Record padded(FaxFileHelper::parseServerJobLine(
        &serverArchive, &account, &users, " arc2.tif\talice\t-rw\t10\t2024.1.2 3:4:5\t\r\n"));
    // The leading blank and the closing tab, carriage return and line feed are gone, while the
    // tabs between the columns remain.
    EXPECT_EQ(FaxFileHelper::getNormalFileProperty(padded.get())->getRawLine(),
              "arc2.tif\talice\t-rw\t10\t2024.1.2 3:4:5");
    // Without right 13 nothing is allowed, and the mask is asked again every time.
    EXPECT_EQ(file->getAction(), 0u);
    account.rights.insert(IFaxConnectConfig::RIGHT_ARCHIVE);
    // The same record object now answers with another mask, so callers should not keep an old one
    // after rights change. 0x400000 is also the action the forwarding tests see when a document is
    // fetched.
    EXPECT_EQ(file->getAction(), 0x10000u | 0x800000 | 0x400000);

    FakeStorageProperty stored;
    // One stored text is read through two folders, because the folder type decides origin, id and
    // treatment of the time.
    stored.recordText = "doc.tif\talice\t-rw\t10\tMar 5 14:03:09 2024";
    stored.storedName = "stored-1";
    FakeFolder draft{IFaxFolder::TYPE_LOCAL_DRAFT, "draft"};
    FakeFolder archive{IFaxFolder::TYPE_LOCAL_ARCHIVE, "archive"};
    Record inDraft(FaxFileHelper::parseLocalJobLine(&draft, nullptr, &stored));
    EXPECT_EQ(inDraft->getOrigin(), IFaxFile::ORIGIN_LOCAL_DOCUMENT);
    // A draft is known by its stored name, and its time stays as written.
    EXPECT_EQ(inDraft->getServerId(), "stored-1");
    EXPECT_EQ(FaxFileHelper::getNormalFileProperty(inDraft.get())->getModifyTime(),
              "Mar 5 14:03:09 2024");
    Record inArchive(FaxFileHelper::parseLocalJobLine(&archive, nullptr, &stored));
    EXPECT_EQ(inArchive->getOrigin(), IFaxFile::ORIGIN_ARCHIVE_FILE);
    // In the archive the id is the file name from the first column, not the stored name.
    EXPECT_EQ(inArchive->getServerId(), "doc.tif");
}

TEST(PlainFileTime, Normalisation) {
    // A time with a three-letter month in any case is rewritten with two-digit month and day.
    // Whatever cannot be converted comes back unchanged: a full month name, an unknown month or 30
    // February. The large numbers are 2^32 plus 5, 14 and 2024, so cut to 32 bits they would give
    // the valid 5 March 14:03:09 2024.
    const struct {
        const char* text;
        const char* result;
    } rows[] = {
        {"2024.3.5 1:2:3", "2024.3.5 1:2:3"},
        {"Mar 5 14:03:09 2024", "2024.03.05 14:03:09"},
        {"dec 31 23:59:59 1999", "1999.12.31 23:59:59"},
        {"March 5 14:03:09 2024", "March 5 14:03:09 2024"},
        {"Feb 30 10:00:00 2024", "Feb 30 10:00:00 2024"},
        {"Xyz 5 14:03:09 2024", "Xyz 5 14:03:09 2024"},
        {"  Mar 5 14:03:09 2024", "2024.03.05 14:03:09"},
        // Numbers past int are out of range, never wrapped into a valid date.
        {"Mar 4294967301 14:03:09 2024", "Mar 4294967301 14:03:09 2024"},
        {"Mar 5 4294967310:03:09 2024", "Mar 5 4294967310:03:09 2024"},
        {"Mar 5 14:03:09 4294969320", "Mar 5 14:03:09 4294969320"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(CFaxNormalFileData::normaliseTime(row.text), row.result);
    }
}

TEST_F(Records, FlowJobs) {
    // The v1 tagline: a note holding ";" comes back with ":".
    Record flow(FaxFileHelper::parseServerJobLine(
        &serverFlow, &account, &users,
        jobLine(3, 'D', "alice", "v1;bob;Alice L.;2024.01.02 03:04;see;page 2", "7", "alice")));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->getOrigin(), IFaxFile::ORIGIN_FLOW);
    IFaxFlowFileData* data = FaxFileHelper::getFlowFileFlowProperty(flow.get());
    // The tagline is split at semicolons into the mark "v1", forwarder, receiver name, time and
    // note. All that follows the fourth semicolon belongs to the note, so "see;page 2" is not cut
    // at "see".
    EXPECT_EQ(data->getForwarder(), "bob");
    EXPECT_EQ(data->getReceiverName(), "Alice L.");
    EXPECT_EQ(data->getForwardTime(), "2024.01.02 03:04");
    EXPECT_EQ(data->getNote(), "see:page 2");
    EXPECT_EQ(data->getReceiverId(), "alice");
    IFaxSendFileData::DEST_DATA dest;
    FaxFileHelper::getFlowFileSendProperty(flow.get())->getDest(0, &dest);
    // The line's receiver "alice" is also the job's owner, so the destination shows the number
    // instead.
    EXPECT_EQ(dest.receiver, "7");
    // Flow jobs have neither a local line nor phone data, so callers must be ready for an empty
    // text and a null pointer.
    EXPECT_EQ(flow->getLocalLine(), "");
    EXPECT_EQ(flow->newPhoneData(), nullptr);
    // Both getters return the same object, so a change made through one is seen through the other.
    EXPECT_EQ(FaxFileHelper::getSendFileProperty(flow.get()),
              FaxFileHelper::getFlowFileSendProperty(flow.get()));

    // The older form: the tagline becomes the note, the external form the receivers.
    Record old(FaxFileHelper::parseServerJobLine(
        &serverFlow, &account, &users,
        jobLine(4, 'D', "alice", "old note", "0", "", "|1001|1002")));
    IFaxFlowFileData* oldData = FaxFileHelper::getFlowFileFlowProperty(old.get());
    EXPECT_EQ(oldData->getNote(), "old note");
    EXPECT_EQ(oldData->getForwardTime(), "");
    // The older tagline names no forwarder, so the sender field of the line is used.
    EXPECT_EQ(oldData->getForwarder(), "sender");
    IFaxSendFileData* send = FaxFileHelper::getFlowFileSendProperty(old.get());
    // The older form is rewritten as a v1 tagline: sender, owner, an empty time and the old text
    // as note. The cast is needed because the test reaches getTagline through the concrete class.
    EXPECT_EQ(static_cast<CFaxSendFileData*>(send)->getTagline(), "v1;sender;alice;;old note");
    ASSERT_EQ(send->getDestCount(), 1u);
    send->getDest(0, &dest);
    // "|1001|1002" loses its leading bar and gets semicolons between the ids. The result replaces
    // the line's number "0" and serves as receiver too.
    EXPECT_EQ(dest.number, "1001;1002");
    EXPECT_EQ(dest.receiver, "1001;1002");
}

// Flow lines read into new records: the destination the line's fields make, or the one the flow
// fields make of it.
TEST_F(Records, FlowLinesGiveTheirDestination) {
    // The rows cover the sources of a destination. In v1 the number stays, and the receiver is
    // replaced by it only when it equals the owner. In the older form external ids replace both;
    // without them the line's own number and receiver stay.
    const struct {
        const char* name;
        std::string line;
        std::string number, receiver, flowText;
    } rows[] = {
        {"v1_receiver_is_owner", jobLine(3, 'D', "alice", "v1;bob;Al;;n", "7", "alice"), "7", "7",
         "v1;bob;Al;;n"},
        {"v1_other_receiver", jobLine(3, 'D', "alice", "v1;bob;Al;;n", "7", "carol"), "7", "carol",
         "v1;bob;Al;;n"},
        {"older_form_ids", jobLine(4, 'D', "alice", "old note", "0", "", "|1001|1002"), "1001;1002",
         "1001;1002", "v1;sender;alice;;old note"},
        {"older_form_number", jobLine(5, 'T', "alice", "note", "555", "Bob"), "555", "Bob",
         "v1;sender;alice;;note"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Record flow(FaxFileHelper::parseServerJobLine(&serverFlow, &account, &users, row.line));
        ASSERT_TRUE(flow);
        IFaxSendFileData* send = FaxFileHelper::getFlowFileSendProperty(flow.get());
        EXPECT_EQ(static_cast<CFaxSendFileData*>(send)->getTagline(), row.flowText);
        // The raw text stays the line as it was received, even where the tagline was rewritten.
        EXPECT_EQ(static_cast<CFaxSendFileData*>(send)->getRawText(), row.line);
        ASSERT_EQ(send->getDestCount(), 1u);
        IFaxSendFileData::DEST_DATA dest;
        send->getDest(0, &dest);
        EXPECT_EQ(dest.number, row.number);
        EXPECT_EQ(dest.receiver, row.receiver);
    }
    // A line that is no job gives null in the flow folder as well, not an empty flow record.
    EXPECT_EQ(FaxFileHelper::parseServerJobLine(&serverFlow, &account, &users, "no job\tline"),
              nullptr);
}

TEST_F(Records, ForwardingMergesDestinations) {
    Record job(FaxFileHelper::paraseServerJobInfo(&serverSent, nullptr, &account, &users,
                                                  "JOBID:5\nOWNER:alice\nFROMUSER:Alice\n"));
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
    // Makes the three destinations below the complete list, whatever the parse has put there.
    data->clearDests();
    // "2;x" contains the separator of the merged list. Joined as it is, it would split into four
    // numbers instead of three.
    for (const char* number : {"1", "2;x", "3"}) {
        IFaxSendFileData::DEST_DATA dest;
        dest.number = number;
        dest.receiver = std::string("r") + number;
        data->addDest(dest);
    }
    IFaxFlowFileData::DEST_DATA to;
    to.receiverId = "bob";
    to.receiverName = "Bob";
    to.note = "please";
    to.commitText = "ok";
    // With flow destination data the call makes a forward; the overload taking send options makes
    // a resend.
    Record flow(FaxFileHelper::initToSend(job.get(), &to));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->getOrigin(), IFaxFile::ORIGIN_NEW_FLOW);
    // The forward keeps the id of the job it was made from.
    EXPECT_EQ(flow->getServerId(), "5");
    IFaxFlowFileData* flowData = FaxFileHelper::getFlowFileFlowProperty(flow.get());
    // Taken from the FROMUSER line of the job, not from the account.
    EXPECT_EQ(flowData->getForwarder(), "Alice");
    EXPECT_EQ(flowData->getReceiverId(), "bob");
    EXPECT_EQ(flowData->getNote(), "please");
    // The form is "2024.01.02 03:04", without seconds: 10 + 1 + 5 = 16 characters.
    EXPECT_EQ(flowData->getForwardTime().size(), 16u);
    IFaxSendFileData* send = FaxFileHelper::getFlowFileSendProperty(flow.get());
    ASSERT_EQ(send->getDestCount(), 1u);
    IFaxSendFileData::DEST_DATA merged;
    send->getDest(0, &merged);
    // Joined with ";", and the semicolon inside the second entry has become a blank. Splitting at
    // ";" therefore gives three entries again, for numbers and receivers alike.
    EXPECT_EQ(merged.number, "1;2 x;3");
    EXPECT_EQ(merged.receiver, "r1;r2 x;r3");
}

TEST_F(Records, ForwardingAServerJobTakesItsDocument) {
    const std::string page = (std::filesystem::current_path() / "forward.tif").string();
    pagetools::writeTiff(page, {pagetools::FixturePage(1728, 200, 204, 196)});
    // The files the folder hands out when the forward asks it for the document.
    serverSent.paths = {page};
    Record job(FaxFileHelper::paraseServerJobInfo(
        &serverSent, nullptr, &account, &users,
        "JOBID:5\nOWNER:alice\nFROMUSER:Alice\nVRES:196\nDOCUMENT:TIFF docq/doc5.tif\n"));
    ASSERT_TRUE(job);
    IFaxFlowFileData::DEST_DATA to;
    to.receiverId = "bob";
    Record flow(FaxFileHelper::initToSend(job.get(), &to));
    ASSERT_TRUE(flow);
    // The server's document is fetched and becomes the forward's own.
    EXPECT_EQ(serverSent.actions, std::vector<unsigned>{0x400000});
    IFaxSendFileData::IAttachFile* attach =
        FaxFileHelper::getFlowFileSendProperty(flow.get())->getAttachFile();
    // The forward now works from a local file. It no longer depends on the server keeping the
    // document of the old job.
    EXPECT_FALSE(attach->hasServerDocument());
    // Agrees with the page, which was written with a vertical resolution of 196.
    EXPECT_EQ(attach->getFine(), 1);
    std::string document;
    EXPECT_TRUE(FaxFileHelper::requireSendToServerFile(flow.get(), document));

    // No forward without the document: it cannot be fetched, or it is no fax page.
    serverSent.result = 0;
    // The source job still refers to the server's document, so this second forward has to fetch
    // again and fails. The result is null, not a forward without pages.
    EXPECT_EQ(FaxFileHelper::initToSend(job.get(), &to), nullptr);
    serverSent.result = 1;
    const std::string text = (std::filesystem::current_path() / "forward.txt").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the forward reads it.
    std::ofstream(text) << "not a fax";
    // Here the fetch itself succeeds, and it is the content that must be refused.
    serverSent.paths = {text};
    EXPECT_EQ(FaxFileHelper::initToSend(job.get(), &to), nullptr);
}

TEST_F(Records, ForwardedFilesAreTheForwardsOwn) {
    // A document whose path does not fit the offline block: the list's items are copied.
    const std::string page =
        (std::filesystem::current_path() / (std::string(140, 'p') + ".tif")).string();
    pagetools::writeTiff(page, {pagetools::FixturePage(1728, 200, 204, 196)});
    IFaxOptionConfig::CFaxSendOptionData options;
    Record job(FaxFileHelper::initToSend(&options));
    IFaxSendFileData::IAttachFile* source =
        FaxFileHelper::getSendFileProperty(job.get())->getAttachFile();
    ASSERT_TRUE(source->addFaxFile(page));
    IFaxFlowFileData::DEST_DATA to;
    to.receiverId = "bob";
    Record flow(FaxFileHelper::initToSend(job.get(), &to));
    ASSERT_TRUE(flow);
    IFaxSendFileData::IAttachFile* attach =
        FaxFileHelper::getFlowFileSendProperty(flow.get())->getAttachFile();
    // Kept as a string of its own, because the path is still needed after the flow, and with it
    // attach, is gone.
    const std::string file = attach->getFirstFile();
    ASSERT_FALSE(file.empty());
    EXPECT_NE(file, source->getFirstFile());
    // Destroys the source job first. The forward's file must not go with it, and source must not
    // be used from here on.
    job.reset();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(attach->convertToSendFile());
    EXPECT_FALSE(attach->getDocumentPath().empty());
    EXPECT_EQ(attach->getFine(), 1);
    // The forward removes its own copy when it is destroyed, while the page that was added to the
    // source job must stay.
    flow.reset();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(page));
}

TEST_F(Records, ResendSplitsJoinedDestinations) {
    const std::string page = (std::filesystem::current_path() / "resend.tif").string();
    pagetools::writeTiff(page, {pagetools::FixturePage(1728, 200, 204, 98)});
    serverSent.paths = {page};
    // One dial string with two numbers and a single receiver name, as a merged job has it. The
    // resend has to undo the merge.
    Record job(FaxFileHelper::paraseServerJobInfo(
        &serverSent, nullptr, &account, &users,
        "JOBID:5\nOWNER:alice\nDIALSTRING:111;222\nTOUSER:Bob\nTAGLINE:old\nMAXTRIES:9\n"));
    IFaxOptionConfig::CFaxSendOptionData options;
    options.killTime = 2;
    // Starts a new job from the old one. Number of tries, login and document come from the source,
    // the kill time from the options.
    Record resend(FaxFileHelper::initToSend(job.get(), &options));
    ASSERT_TRUE(resend);
    EXPECT_EQ(resend->getOrigin(), IFaxFile::ORIGIN_NEW_SEND);
    EXPECT_EQ(resend->getServerLogin(), "alice");
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(resend.get());
    ASSERT_EQ(data->getDestCount(), 2u);
    IFaxSendFileData::DEST_DATA first, second;
    data->getDest(0, &first);
    data->getDest(1, &second);
    EXPECT_EQ(first.number, "111");
    EXPECT_EQ(first.receiver, "Bob");
    EXPECT_EQ(second.number, "222");
    // The receiver list is shorter than the number list. The second destination gets an empty
    // name, not a repeated "Bob".
    EXPECT_EQ(second.receiver, "");
    // The source's MAXTRIES goes over the value in the options.
    EXPECT_EQ(data->getMaxTries(), 9);
    // Tagline and send time belong to the old job and are not carried over. A send time of 0 is
    // what the new job starts with.
    EXPECT_EQ(static_cast<CFaxSendFileData*>(data)->getTagline(), "");
    EXPECT_EQ(data->getSendTime(), 0);
    EXPECT_EQ(data->getKillTime(), 2 * 3600);
    EXPECT_FALSE(data->getAttachFile()->getDocumentPath().empty());

    // A job known only from its listing line has its parameters read first.
    serverSent.actions.clear();
    Record listed(
        FaxFileHelper::parseServerJobLine(&serverSent, &account, &users, jobLine(6, 'D', "alice")));
    Record again(FaxFileHelper::initToSend(listed.get(), &options));
    EXPECT_TRUE(again);
    // The order matters: 0x80 reads the parameters, and only then is the document fetched with
    // 0x400000.
    EXPECT_EQ(serverSent.actions, (std::vector<unsigned>{0x80, 0x400000}));

    // The source's document cannot be had: no job.
    serverSent.result = 0;
    // As with a forward, a failed fetch gives null, so the caller must check the result before
    // using it.
    EXPECT_EQ(FaxFileHelper::initToSend(job.get(), &options), nullptr);
}

// The second row sets only optionWord and still gives 98, the third sets only fine and gives 196.
// The resolution follows fine alone.
TEST(RecordBase, NewJobTakesItsFineFlagFromTheFineChoice) {
    const struct {
        int optionWord, fine, resolution;
    } rows[] = {{0, 0, 98}, {1, 0, 98}, {0, 1, 196}, {196, 1, 196}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.optionWord);
        IFaxOptionConfig::CFaxSendOptionData options;
        options.optionWord = row.optionWord;
        options.fine = row.fine;
        Record job(FaxFileHelper::initToSend(&options));
        EXPECT_EQ(FaxFileHelper::getSendFileProperty(job.get())->getResolution(), row.resolution);
    }
}

// A new job belongs to no folder. The getters that would ask one must still answer: no type, no
// category and an empty path.
TEST(RecordBase, RecordWithoutFolder) {
    IFaxOptionConfig::CFaxSendOptionData options;
    Record job(FaxFileHelper::initToSend(&options));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->getOrigin(), IFaxFile::ORIGIN_NEW_SEND);
    EXPECT_EQ(job->getFolderType(), IFaxFolder::TYPE_NONE);
    EXPECT_FALSE(job->isServerRecord());
    EXPECT_FALSE(job->isFolderCategory(IFaxFolder::CATGORY_LOCAL));
    // Without a server there is no MAC to put in front, so the local name is the id itself.
    EXPECT_EQ(job->getLocalFileName(), job->getServerId());
    EXPECT_EQ(job->getServerId().size(), 18u);  // YYYYmmddHHMMSS.tif
    EXPECT_EQ(FaxFileHelper::getFolderFullPath(job.get()), "");
    // The status is a set of bits: adding 2 | 4 gives 6, and taking 4 away leaves 2. Clearing one
    // flag must not touch the others.
    FaxFileHelper::addStatus(job.get(), 2 | 4);
    FaxFileHelper::deleteStatus(job.get(), 4);
    EXPECT_EQ(job->getStatus(), 2);
}

}  // namespace
