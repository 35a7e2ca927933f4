// The kinds of local folder: the inbox (descriptions, server notes, the capacity question,
// hand-overs to the server), the send folders (offline jobs, the server link's reports, job
// controls, resend), drafts, internal forwards and archive files; and long document names.

#include "tests/vault/localstorefixture.h"

#include <chrono>
#include <future>

#include "resources/stringids.h"
#include "tests/common/pagetools.h"

namespace faxtest::vault {
namespace {

// Helpers on top of the store fixture. keepFax and keepJob put a record with a small document into
// a folder; action lists the folder afresh, picks one record by its stored name and runs a
// single-file command on it. Tests then list again, so that they judge what the store holds and
// not the record they passed in.
class LocalKinds : public LocalStore {
protected:
    // A null folder means the inbox; another one must be a CLocalFileFolder, since addFile is
    // called through the cast pointer. The test keeps ownership of the record and frees it on
    // return. A failed assertion here leaves only this helper, so the calling test runs on.
    void keepFax(const std::string& fileName, IFaxFolder* folder = nullptr) {
        std::unique_ptr<IFaxFile> fax(receivedFax(fileName));
        auto* target = dynamic_cast<CLocalFileFolder*>(folder ? folder : inbox());
        ASSERT_TRUE(target->addFile(fax.get(), document(fileName, "fax " + fileName)))
            << lastError();
    }

    // A local copy of a submitted job, kept in the outbox.
    void keepJob(int id, const std::string& state) {
        std::unique_ptr<IFaxFile> job(serverJob(id, state));
        ASSERT_TRUE(outbox()->addFile(job.get(), document("job" + std::to_string(id), "job")))
            << lastError();
    }

    // Gives the name under which a job's copy is stored: jobName(7) is kMac followed by "7.tif".
    // It has to agree with what the outbox makes of serverJob(7, ...), or action finds no record.
    std::string jobName(int id) { return kMac + std::to_string(id) + ".tif"; }

    // Returns the folder's own answer. A record that is not found gives 0 as well, but also
    // records a failure, so a caller that expects a refusal cannot pass by mistake.
    int action(IFaxFolder* folder, const std::string& name, unsigned code, void* data = nullptr,
               int subCode = -1) {
        auto records = list(folder);
        IFaxFile* record = find(*records, name);
        EXPECT_TRUE(record) << name;
        if (!record)
            return 0;
        // Only a raw pointer goes into the list; the records stay alive through the listing, which
        // must outlast the handleFiles call.
        std::vector<IFaxFile*> one{record};
        return folder->handleFiles(&one, code, subCode, "", data);
    }
};

TEST_F(LocalKinds, DescriptionsAreReplacedAndServerNotesGathered) {
    keepFax(kFax);
    for (const std::string memo : {"first", "second"}) {
        // The command takes its text through a void pointer to a std::string that is not const, so
        // the constant loop value is copied first.
        std::string text = memo;
        EXPECT_TRUE(action(inbox(), kStream, IFaxFolder::FILE_SET_MEMO, &text)) << lastError();
    }
    // The note of the server's record is appended to the local copy of the same name.
    std::unique_ptr<IFaxFile> server(receivedFax(kFax));
    for (const std::string users : {"bob", "carol"}) {
        // The same server record is sent twice, the second time with "carol" alone. The later
        // "bob;carol" therefore has to come from appending to the stored note, whereas the memo
        // above is replaced.
        FaxFileHelper::getRecvFileProperty(server.get())->setForwardText(users);
        std::vector<IFaxFile*> one{server.get()};
        EXPECT_TRUE(inbox()->handleFiles(&one, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", nullptr))
            << lastError();
    }
    auto records = list(inbox());
    // Two updates still leave one record: the server's record is merged into the copy and not
    // stored beside it.
    ASSERT_EQ(records->items.size(), 1u);
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(records->items[0]);
    EXPECT_EQ(data->getMemo(), "second");
    EXPECT_EQ(data->getForwardText(), "bob;carol");
    EXPECT_EQ(records->items[0]->getStatus(), 1 | 4);  // still unread, and handed on
    EXPECT_EQ(inbox()->getUnreadCount(), 1);

    // Only a server's record brings a note.
    FaxErrorHelper::setException(0, "before", "");
    std::vector<IFaxFile*> local{records->items[0]};
    EXPECT_FALSE(inbox()->handleFiles(&local, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", nullptr));
    // The error text set beforehand must survive, which shows that this refusal returns false
    // without setting an error of its own.
    EXPECT_EQ(lastError(), "before");
}

// One row for the capacity question. With an answer of 0 no reply is scripted and the test also
// demands that no message appears at all.
struct CapacityCase {
    const char* name;
    int storeType;  // 2 the person's own store file, 1 a further one
    int faxes;
    int answer;  // 0: no question expected
    std::size_t listed;
    int backupRecords;  // records in "Backup_<date>" afterwards; -1 when it is not made
};

// GoogleTest finds this overload by the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const CapacityCase& c, std::ostream* os) {
    *os << c.name;
}

class Capacity : public LocalKinds, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(Capacity, TheMainInboxOffersToMoveItsFaxesIntoADatedFolder) {
    const CapacityCase& c = GetParam();
    // The store is opened before any fax is kept, so that the faxes land in a store of the row's
    // type.
    open(static_cast<IFaxFolder::ENUM_TYPE>(c.storeType));
    config->getOptionConfig()->setMoveToSubFolderFileCount(3);
    // The index stays a single digit, so the names differ only in the last place:
    // fax000000000.tif, fax000000001.tif and so on.
    for (int i = 0; i < c.faxes; ++i)
        keepFax("fax00000000" + std::to_string(i) + ".tif");
    // The reply has to be waiting before the listing below, because it is the listing that asks.
    if (c.answer)
        shell.scriptMessage(c.answer);

    auto records = list(inbox());
    // After a yes the faxes have already left the inbox when its list is made, so 0 are listed;
    // after a no all 3 are.
    EXPECT_EQ(records->items.size(), c.listed);
    const auto messages = shell.messages();
    ASSERT_EQ(messages.size(), c.answer ? 1u : 0u);
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The folder's name carries the local date as year, month and day: 5 March 2026 gives
    // "Backup_20260305".
    std::strftime(date, sizeof date, "%Y%m%d", &tm);
    const std::string backup = std::string("Backup_") + date;
    if (c.answer) {
        // The message must name both the limit in force and the folder to be made, each in
        // brackets.
        EXPECT_NE(messages[0].text.find("(3)"), std::string::npos) << messages[0].text;
        EXPECT_NE(messages[0].text.find("(" + backup + ")"), std::string::npos);
        EXPECT_EQ(messages[0].delaySeconds, 10);
        EXPECT_EQ(messages[0].style, MB_YESNO);
        EXPECT_EQ(messages[0].helpId, -1);
    }
    // The caption path begins with the inbox's own caption, and its parts are separated by a
    // backslash.
    IFaxFolder* made = CLocalFileFolder::findFolderByCaptionPath(inbox(), "收件箱\\" + backup);
    // Rows with -1 end here, so what follows runs only for the row answered with yes.
    if (c.backupRecords < 0) {
        EXPECT_EQ(made, nullptr);
        return;
    }
    ASSERT_TRUE(made);
    EXPECT_EQ(made->getFileCount(), c.backupRecords);
    // The inbox's counts include its subfolders: all 3 faxes now lie in the dated folder, yet the
    // inbox still reports 3 files and 3 unread.
    EXPECT_EQ(inbox()->getFileCount(), c.faxes);
    EXPECT_EQ(inbox()->getUnreadCount(), c.faxes);

    // The next run on the same day finds the folder there: nothing more is moved.
    for (int i = 0; i < 3; ++i)
        keepFax("fax00000001" + std::to_string(i) + ".tif");
    // The inbox itself was emptied by the move, so it takes three new faxes to reach the limit
    // again. This time the yes fails because the folder exists: all 3 stay listed and the backup
    // keeps its old count.
    shell.scriptMessage(IDYES);
    EXPECT_EQ(list(inbox())->items.size(), 3u);
    EXPECT_EQ(lastError(), text(fax::strid::SUBFOLDER_EXISTS));
    EXPECT_EQ(made->getFileCount(), c.backupRecords);
}

// The limit is 3 in every row. Two faxes stay below it, three reach it, so the question comes at
// the limit and not only beyond it. The last row has four faxes, but its store type keeps the
// question away.
const CapacityCase kCapacityCases[] = {
    {"below_the_count", 2, 2, 0, 2, -1},
    {"at_the_count_no", 2, 3, IDNO, 3, -1},
    {"at_the_count_yes", 2, 3, IDYES, 0, 3},
    {"further_store_file_never_asks", 1, 4, 0, 4, -1},
};

// The row's name becomes part of the test's name, where GoogleTest accepts only letters, digits
// and underscores; hence the underscores in the table.
INSTANTIATE_TEST_SUITE_P(Inbox, Capacity, ::testing::ValuesIn(kCapacityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The forced move lists with a count of its own: the option, read by other threads meanwhile,
// stays as it is.
TEST_F(LocalKinds, ListingWithACountOfItsOwnLeavesTheOptionAlone) {
    open(IFaxFolder::TYPE_PERSONAL_STORE);
    IFaxOptionConfig* options = config->getOptionConfig();
    // 500 is far above the two faxes kept here, so the option cannot be what brings up the
    // question.
    options->setMoveToSubFolderFileCount(500);
    keepFax(kFax);
    keepFax("fax000000002.tif");
    shell.scriptMessage(IDYES);
    fax::OwnedRecords listed;
    // The sub-code 1 is the limit for this one listing. Two faxes reach it, the scripted yes moves
    // them, and the list handed in stays empty.
    ASSERT_TRUE(inbox()->handleFolder(IFaxFolder::ACTION_LIST_FILES, 1, "", &listed.items))
        << lastError();
    ASSERT_EQ(shell.messages().size(), 1u);
    EXPECT_NE(shell.messages()[0].text.find("(1)"), std::string::npos);
    EXPECT_TRUE(listed.items.empty());
    EXPECT_EQ(options->getMoveToSubFolderFileCount(), 500);
    EXPECT_EQ(list(inbox())->items.size(), 0u);  // moved, and no question at the option's count
    // Still the one message from before: the second listing went by the option's 500 and asked
    // nothing.
    EXPECT_EQ(shell.messages().size(), 1u);
}

TEST_F(LocalKinds, InboxSubfoldersNeverAsk) {
    // With a limit of 1 the two faxes below are more than enough, so it is their place in a
    // subfolder that keeps the question away.
    config->getOptionConfig()->setMoveToSubFolderFileCount(1);
    IFaxFolder* sub = nullptr;
    // The new folder is handed back through the data pointer, here the address of sub.
    ASSERT_TRUE(inbox()->handleFolder(IFaxFolder::ACTION_ADD, -1, "sub", &sub));
    keepFax(kFax, sub);
    keepFax("fax000000002.tif", sub);
    EXPECT_EQ(list(sub)->items.size(), 2u);
    EXPECT_TRUE(shell.messages().empty());
}

// Each command must reach the server access as one call with the folder, action, sub-code and full
// list unchanged, and the access's answer must come back to the caller.
TEST_F(LocalKinds, ServerActionsAreHandedOverAsAWhole) {
    keepFax(kFax);
    keepFax("fax000000002.tif");
    struct Case {
        const char* name;
        CLocalFileFolder* folder;
        unsigned action;
    };
    keepJob(7, "DONE");
    ASSERT_TRUE(action(outbox(), jobName(7), IFaxFolder::FILE_REFRESH));  // local: TRUE
    const Case cases[] = {
        {"inbox reply or forward", inbox(), IFaxFolder::FILE_RESEND_EDITED},
        {"inbox mail", inbox(), IFaxFolder::FILE_MAIL},
        {"inbox distribution", inbox(), IFaxFolder::FILE_FORWARD_USERS},
        {"outbox cancel", outbox(), IFaxFolder::FILE_KILL},
        {"outbox suspend", outbox(), IFaxFolder::FILE_SUSPEND},
        {"outbox refresh", outbox(), IFaxFolder::FILE_REFRESH},
        {"flow internal fax", flow(), IFaxFolder::FILE_RESEND_NEW},
        {"draft mail", draft(), IFaxFolder::FILE_MAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto records = list(c.folder);
        // Without the server's access: nothing goes anywhere.
        root->server = nullptr;
        // Refresh is the exception: without a server it still answers 1, while the other actions
        // answer 0.
        EXPECT_EQ(c.folder->handleFiles(&records->items, c.action, 3, "", nullptr),
                  c.action == IFaxFolder::FILE_REFRESH ? 1 : 0);
        RecordingServerAccess access;
        // A refusal is the telling answer here, since a refresh that settled the matter locally
        // would return 1 and not the server's 0.
        access.result = 0;
        root->server = &access;
        EXPECT_FALSE(c.folder->handleFiles(&records->items, c.action, 3, "", nullptr));
        ASSERT_EQ(access.calls.size(), 1u);
        EXPECT_EQ(access.calls[0].folder, c.folder);
        EXPECT_EQ(access.calls[0].action, c.action);
        EXPECT_EQ(access.calls[0].subCode, 3);
        // The number of names is compared with the listing and not with a constant, because the
        // folders hold different numbers of records; an empty one must still make its one call.
        EXPECT_EQ(access.calls[0].names.size(), records->items.size());
        // The access object lives only for this round, so the root must let go of it before it is
        // destroyed.
        root->server = nullptr;
    }
}

TEST_F(LocalKinds, TheServerAccessRunsWithoutHoldingTheStore) {
    keepFax(kFax);
    // The server link may wait for its worker threads, which come into the store.
    RecordingServerAccess access;
    bool workerGotIn = false;
    // Kept outside the call: should the worker be shut out, it gets in once the call is over.
    std::future<std::size_t> worker;
    access.onCall = [&](std::vector<IFaxFile*>*) {
        // The worker lists the same inbox while handleFiles is still running. If the store were
        // held during the call, the wait would time out after five seconds and leave the flag
        // false. A future from std::async waits for its task when destroyed, so one local to this
        // callback would then hang.
        worker = std::async(std::launch::async, [&] { return list(inbox())->items.size(); });
        workerGotIn = worker.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    };
    root->server = &access;
    EXPECT_TRUE(action(inbox(), kStream, IFaxFolder::FILE_MAIL));
    EXPECT_TRUE(workerGotIn);
    // Fetched after the call, when the worker can finish in either case; it must see the one fax.
    EXPECT_EQ(worker.get(), 1u);
    root->server = nullptr;
}

TEST_F(LocalKinds, DistributedFaxesAreStoredAgainWhateverTheServerSaid) {
    keepFax(kFax);
    RecordingServerAccess access;
    access.onCall = [](std::vector<IFaxFile*>* files) {
        // Changes the very records the folder handed over, as a distribution would: a note is set
        // and status bit 1, which counts as unread, is removed.
        for (IFaxFile* f : *files) {
            FaxFileHelper::getRecvFileProperty(f)->setForwardText("dora");
            FaxFileHelper::deleteStatus(f, 1);
        }
    };
    access.result = 0;
    root->server = &access;
    EXPECT_FALSE(action(inbox(), kStream, IFaxFolder::FILE_FORWARD_USERS));
    // The records used by the action are gone by now, so the note and the unread count of 0 can
    // only come from the store. They were written back although the access answered 0.
    auto records = list(inbox());
    EXPECT_EQ(FaxFileHelper::getRecvFileProperty(records->items[0])->getForwardText(), "dora");
    EXPECT_EQ(inbox()->getUnreadCount(), 0);
    root->server = nullptr;
}

TEST_F(LocalKinds, OfflineJobsKeepTheirWholeJob) {
    // A new job of the client with a fax page as its document.
    const std::string page = document("page.tif", "");
    // The file made above serves only for its path; it is overwritten with a real TIFF page, which
    // is then attached as a fax document.
    pagetools::writeTiff(page, {pagetools::FixturePage(1728, 300, 204, 196)});
    IFaxOptionConfig::CFaxSendOptionData options;
    std::unique_ptr<IFaxFile> fresh(FaxFileHelper::initToSend(&options));
    ASSERT_TRUE(fresh);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(fresh.get());
    IFaxSendFileData::DEST_DATA to;
    to.number = "5551234";
    data->addDest(to);
    ASSERT_TRUE(data->getAttachFile()->addFaxFile(page)) << lastError();
    // The destination and the attachment have to be in the job before it is packed into the block,
    // and the outbox is then given the record and the block together.
    IFaxSendFileData::IOfflineFile* block = FaxFileHelper::saveToOffline(fresh.get());
    ASSERT_TRUE(block) << lastError();
    auto* box = dynamic_cast<CLocalSendFileFolder*>(outbox());
    EXPECT_TRUE(box->saveOfflineFile(fresh.get(), block)) << lastError();
    EXPECT_EQ(outbox()->getFileCount(), 1);
    // A job of the client's own adds to the file count but not to the unread count.
    EXPECT_EQ(outbox()->getUnreadCount(), 0);

    const std::string layout = storeCheck("outbox");
    EXPECT_NE(layout.find(fresh->getLocalFileName() + " mask=0xb server="), std::string::npos)
        << layout;
    EXPECT_NE(layout.find(" offline=31192:"), std::string::npos) << layout;
    auto records = list(outbox());
    ASSERT_EQ(records->items.size(), 1u);
    EXPECT_EQ(records->items[0]->getOrigin(), IFaxFile::ORIGIN_OFFLINE_SEND);
    // The record read back must carry the name the fresh job has, so that the two can be matched.
    EXPECT_EQ(records->items[0]->getLocalFileName(), fresh->getLocalFileName());
}

// One report of the server link: the state a copy was stored with, what the server says of it, and
// the folder and status line it must end up with.
struct ReportCase {
    const char* name;
    const char* storedState;
    const char* serverState;  // null: the server dropped the job
    bool passLocal;           // false: the outbox finds its copy by the server record's name
    IFaxFolder::ENUM_TYPE endsIn;
    const char* statusAfter;  // of the stored copy; null: the server's line
};

void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class Reports : public LocalKinds, public ::testing::WithParamInterface<ReportCase> {};

// The lists are paired by position: locals go in as the files, the server's records through the
// data pointer. The copy then takes over the server's line and moves according to the server's
// state.
TEST_P(Reports, TheServerLinksReportsSettleTheLocalCopies) {
    const ReportCase& c = GetParam();
    keepJob(12, c.storedState);
    auto records = list(outbox());
    // A copy from keepJob carries the line "x". A row with "x" therefore reports nothing new,
    // while a null stands for a changed line, "server says".
    const std::string status = c.statusAfter ? c.statusAfter : "server says";
    std::unique_ptr<IFaxFile> server(c.serverState ? serverJob(12, c.serverState, status)
                                                   : nullptr);
    // A null entry keeps the pair's place while leaving the outbox to look for the copy itself.
    std::vector<IFaxFile*> locals{c.passLocal ? records->items[0] : nullptr};
    std::vector<IFaxFile*> servers{server.get()};
    EXPECT_TRUE(outbox()->handleFiles(&locals, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", &servers))
        << lastError();

    CLocalFileFolder* where = folder(c.endsIn);
    EXPECT_EQ(where->getFileCount(), 1);
    // One file in the target folder and one in the whole store prove a move and not a second copy.
    EXPECT_EQ(store->getFileCount(), 1);
    auto after = list(where);
    ASSERT_EQ(after.get()->items.size(), 1u);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(after->items[0]);
    EXPECT_EQ(data->getStatus(), status);
}

// A changed status line is what sets things going. In the first row both sides say DONE with the
// line "x", so the copy stays in the outbox; in the second the line differs and DONE sends it to
// the sent folder.
const ReportCase kReportCases[] = {
    {"unchanged_line_moves_nothing_even_when_done", "DONE", "DONE", true,
     IFaxFolder::TYPE_LOCAL_OUTBOX, "x"},
    {"done_goes_to_sent", "SLEEPING", "DONE", true, IFaxFolder::TYPE_LOCAL_SENT, nullptr},
    {"failed_goes_to_failed", "SLEEPING", "FAILED", true, IFaxFolder::TYPE_LOCAL_FAILED, nullptr},
    {"still_running_stays", "SLEEPING", "ACTIVE", true, IFaxFolder::TYPE_LOCAL_OUTBOX, nullptr},
    {"copy_found_by_name", "SLEEPING", "DONE", false, IFaxFolder::TYPE_LOCAL_SENT, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Outbox, Reports, ::testing::ValuesIn(kReportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalKinds, AJobTheServerDroppedIsMarkedFailedAndStays) {
    keepJob(12, "SLEEPING");
    keepJob(13, "SLEEPING");
    auto records = list(outbox());
    // The empty first pair makes the whole call answer false, but it must not stop the second
    // pair, where job 12 has a local copy and no server record.
    std::vector<IFaxFile*> locals{nullptr, find(*records, jobName(12))};
    std::vector<IFaxFile*> servers{nullptr, nullptr};
    // The first pair has nothing; the second is still reported.
    EXPECT_FALSE(outbox()->handleFiles(&locals, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", &servers));
    EXPECT_EQ(outbox()->getFileCount(), 2);
    auto after = list(outbox());
    IFaxSendFileData* dropped = FaxFileHelper::getSendFileProperty(find(*after, jobName(12)));
    EXPECT_EQ(dropped->getStatus(), text(fax::strid::SERVER_JOB_GONE));
    EXPECT_EQ(dropped->getState(), 0);
    IFaxSendFileData* other = FaxFileHelper::getSendFileProperty(find(*after, jobName(13)));
    // Job 13 was in neither list, so its line stays as stored: a missing report is not taken for a
    // dropped job.
    EXPECT_EQ(other->getStatus(), "x");

    // Lists that cannot be paired are refused whole.
    std::vector<IFaxFile*> one{find(*after, jobName(13))};
    // One local copy against two server records. The first pair alone would be valid and would
    // move job 13 to the sent folder, so the outbox count of 2 at the end shows that nothing was
    // begun.
    std::unique_ptr<IFaxFile> a(serverJob(13, "DONE")), b(serverJob(12, "DONE"));
    std::vector<IFaxFile*> two{a.get(), b.get()};
    EXPECT_FALSE(outbox()->handleFiles(&one, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", &two));
    EXPECT_EQ(lastError(), text(fax::strid::BAD_FOLDER_ARGUMENT));
    EXPECT_FALSE(outbox()->handleFiles(&one, IFaxFolder::FILE_UPDATE_LOCAL, -1, "", nullptr));
    EXPECT_EQ(outbox()->getFileCount(), 2);
}

TEST_F(LocalKinds, ResendDropsTheLocalCopiesOnlyWhenTheServerTookThem) {
    struct Case {
        const char* name;
        int serverResult;
        int subCode;
        int copiesAfter;
    };
    // Bit 4 of the sub-code asks for the local copies to be dropped, and that happens only once
    // the server has accepted. The value -1 has all bits set, 4 among them, but means no sub-code
    // and must keep the copy.
    const Case cases[] = {
        {"refused", 0, 4, 1},
        {"taken without the bit", 1, 0, 1},
        {"taken with no sub-code", 1, -1, 1},
        {"taken with the bit", 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IFaxFile> job(serverJob(21, "DONE"));
        // The job is added anew in each round. Where the round before left its copy, the name is
        // the same, and the expected count of 1 shows that it is replaced and not doubled.
        ASSERT_TRUE(sent()->addFile(job.get(), document("job21", "job")));
        RecordingServerAccess access;
        access.result = c.serverResult;
        root->server = &access;
        EXPECT_EQ(action(sent(), jobName(21), IFaxFolder::FILE_RESEND, nullptr, c.subCode),
                  c.serverResult);
        EXPECT_EQ(access.calls.size(), 1u);
        EXPECT_EQ(sent()->getFileCount(), c.copiesAfter);
        root->server = nullptr;
        checkCounts();
    }
}

TEST_F(LocalKinds, DraftsAreImportedAndReplacedByName) {
    // Earlier events are dropped, so that the two counted below belong to the two imports, the
    // replacing one included.
    shell.listener().clear();
    EXPECT_TRUE(draft()->importFile("", document("letter.rtf", "first draft")));
    EXPECT_TRUE(draft()->importFile("", document("letter.rtf", "second draft")));
    EXPECT_EQ(draft()->getFileCount(), 1);
    const auto events = shell.listener().folderEvents();
    EXPECT_EQ(std::count(events.begin(), events.end(),
                         fax::test::FakeStatusListener::FolderEvent{5, draft()}),
              2);
    const std::string layout = storeCheck("draft");
    // The dump must begin with this record: its line holds the document's name followed by empty
    // tab-separated fields.
    EXPECT_EQ(layout.find("letter.rtf mask=0x5 line=letter.rtf\t\t\t\t"), 0u) << layout;
    // "second draft" has 12 bytes, so the second import's document is the one stored.
    EXPECT_NE(layout.find("doc=12:"), std::string::npos) << layout;

    // A named record gets the file's bytes and keeps its header and counts.
    EXPECT_TRUE(draft()->importFile("letter.rtf", document("edited", "third")));
    // "third" has 5 bytes. The source file's own name, "edited", plays no part when a record is
    // named.
    EXPECT_NE(storeCheck("draft").find("doc=5:"), std::string::npos);
    // A name that is not in the folder is refused and does not create a draft.
    EXPECT_FALSE(draft()->importFile("missing.rtf", document("edited", "x")));
    EXPECT_EQ(draft()->getFileCount(), 1);
    // Kinds that take no imports.
    EXPECT_FALSE(outbox()->importFile("letter.rtf", document("edited", "x")));
    EXPECT_FALSE(trash()->importFile("", document("edited", "x")));
}

// The limit applies to the name before the extension and depends on the server's address: beside
// it 15 characters fit and 16 do not, without it 20 fit and the draft's 24 do not. A name that is
// too long keeps its last twelve characters and its extension, so "abcdefghij012345" becomes
// "efghij012345".
TEST_F(LocalKinds, LongDocumentNamesAreShortenedToFitTheStore) {
    struct Case {
        const char* name;
        std::string fileName;  // of the document, as the record's line names it
        bool fromServer;
        std::string stream;  // expected stream name
    };
    const Case cases[] = {
        {"twenty characters without a server keep their name", "abcdefghij0123456789.tif", false,
         "abcdefghij0123456789.tif"},
        {"fifteen fit beside the server's address", "abcdefghij01234.tif", true,
         kMac + "abcdefghij01234.tif"},
        {"sixteen do not and are cut to the last twelve", "abcdefghij012345.tif", true,
         kMac + "efghij012345.tif"},
        {"twenty-one are cut to the last twelve", "abcdefghij01234567890.tif", true,
         kMac + "j01234567890.tif"},
        {"a draft has no server to name", "a draft with a long name.rtf", false,
         " a long name.rtf"},
        {"characters, not bytes", "传真文件第一页第二页第三页第四页第五页第六.tif", true,
         kMac + "页第三页第四页第五页第六.tif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = document(c.fileName, "document bytes");
        CLocalFileFolder* folder = c.fromServer ? inbox() : draft();
        // A server's fax brings its document name in its record, while a draft is imported and
        // takes the name of the file itself.
        if (c.fromServer) {
            std::unique_ptr<IFaxFile> fax(receivedFax(c.fileName));
            EXPECT_TRUE(folder->addFile(fax.get(), path)) << lastError();
        } else {
            EXPECT_TRUE(folder->importFile("", path)) << lastError();
        }
        EXPECT_NE(streamBytes(folder, c.stream), "<missing>");
        // An expected stream that no longer contains the full document name means that the name
        // was shortened.
        const bool cut = c.stream.find(c.fileName) == std::string::npos;
        // Shortening renames the document on disk, so the old path is gone exactly in the rows
        // that are cut.
        EXPECT_EQ(fs::exists(path), !cut);
        // The document itself now goes by the short name.
        if (cut) {
            // The file on disk does not carry the server's address, so that prefix is taken off
            // the stream name before looking for it.
            EXPECT_TRUE(fs::exists(fs::path(path).parent_path() /
                                   c.stream.substr(c.fromServer ? kMac.size() : 0)));
        }
        // The record read back is known under the name it is stored under.
        auto records = list(folder);
        EXPECT_TRUE(find(*records, c.stream)) << c.stream;
    }
}

TEST_F(LocalKinds, FlowJobsArriveUnreadAndArchiveFilesRead) {
    CStorageFileProperty p;
    // A job's text has one KEY:value pair to a line; the archive entry further down is a single
    // line with tabs between its fields.
    p.setLine("JOBID:31\nSTATE:DONE\nSTATUS:x\nOWNER:alice\n");
    p.setServerText(kIdentity);
    SourceFolder serverFlow(IFaxFolder::TYPE_LOCAL_FLOW, true);
    std::unique_ptr<IFaxFile> forward(FaxFileHelper::paraseLocalJobInfo(&serverFlow, nullptr, &p));
    ASSERT_TRUE(forward);
    // Cleared so that the event found below comes from this addFile and not from opening the
    // store.
    shell.listener().clear();
    EXPECT_TRUE(flow()->addFile(forward.get(), document("flow31", "flow"))) << lastError();
    EXPECT_EQ(flow()->getUnreadCount(), 1);
    const auto events = shell.listener().folderEvents();
    EXPECT_NE(std::find(events.begin(), events.end(),
                        fax::test::FakeStatusListener::FolderEvent{1, flow()}),
              events.end());
    EXPECT_NE(storeCheck("flow").find(" mask=0x10007 "), std::string::npos);
    // addFile has given the record its local name, by which the stored copy is now found and
    // marked read.
    EXPECT_TRUE(action(flow(), forward->getLocalFileName(), IFaxFolder::FILE_MARK_READ));
    EXPECT_EQ(flow()->getUnreadCount(), 0);

    CStorageFileProperty a;
    a.setLine("report.pdf\talice\t0644\t4\t2026.12.01 08:00:00");
    a.setServerText(kIdentity);
    SourceFolder serverArchive(IFaxFolder::TYPE_LOCAL_ARCHIVE, true);
    std::unique_ptr<IFaxFile> file(FaxFileHelper::parseLocalJobLine(&serverArchive, nullptr, &a));
    ASSERT_TRUE(file);
    EXPECT_TRUE(archive()->addFile(file.get(), document("report.pdf", "%PDF"))) << lastError();
    // An archive file counts as read from the start, unlike the forward above, which had to be
    // marked.
    EXPECT_EQ(archive()->getUnreadCount(), 0);
    EXPECT_EQ(storeCheck("archive").find(kMac + "report.pdf mask=0x17 "), 0u);
    // Records of the wrong kind are refused with a clear error.
    std::unique_ptr<IFaxFile> fax(receivedFax(kFax));
    EXPECT_FALSE(archive()->addFile(fax.get(), document(kFax, "x")));
    EXPECT_EQ(lastError(), text(fax::strid::BAD_FILE_ARGUMENT));
    EXPECT_FALSE(trash()->addFile(fax.get(), document(kFax, "x")));
    EXPECT_FALSE(draft()->addFile(fax.get(), document(kFax, "x")));
    // Only the forward and the archive file are in the store; the three refused additions left
    // nothing behind.
    EXPECT_EQ(store->getFileCount(), 2);
}

}  // namespace
}  // namespace faxtest::vault
