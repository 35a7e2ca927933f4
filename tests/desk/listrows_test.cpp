// Rows, cells, column layouts and record commands of the report lists, without widgets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "common/internal/faxrecvfiledata.h"
#include "desk/lists/faxlistcommands.h"
#include "desk/lists/faxrecord.h"
#include "desk/lists/localpasswordgate.h"
#include "desk/lists/reportlayout.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/commandids.h"
#include "tests/common/recordfakes.h"
#include "tests/support/fakestorageproperty.h"
#include "tests/support/listingline.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

// Checks the rows, cells, layouts and commands of the report lists with fake folders in place of a
// store or server. The two row fixtures take a listing line or a parked send job through
// FaxFileHelper to an IFaxFile, and createRecord turns that into a row whose cells are read by
// item index. The other tests build cells, column tables, layout files and action masks directly.
// Layout files go below the current directory, and the password test sets shared links that it has
// to clear at its end.
std::string text(unsigned id) {
    return fax::platform::loadString(id);
}

// mktime reads the fields as local time and may normalise them in place, so it works on a
// modifiable copy.
std::time_t localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm t = fax::text::localTm(y, mo, d, h, mi, s);
    return std::mktime(&t);
}

std::string caption(const CFaxRecord& row, int item) {
    return row.item(item) ? row.item(item)->getCaption() : "<none>";
}

// A queue of a server as the record factories see it: a received-fax folder of the server.
class ServerQueue : public FakeFolder {
public:
    ServerQueue() : FakeFolder(TYPE_LOCAL_INBOX, "recvq") {}
    // Answering yes to the server category is what sets these rows apart from those of a plain
    // FakeFolder of the same type: they get the server icons instead of the local ones.
    int isCatgory(ENUM_CATGORY category) override {
        return category == CATGORY_SERVER || category == CATGORY_FILES;
    }
};

// A received fax as the local store or a server listing hands it over.
class ReceivedRows : public ::testing::Test {
protected:
    // Builds the row the way a listing does: the fields are formatted as one line in the receive
    // format, parsed as a line of the given folder, and the parsed record is made into a row. The
    // read mark, the note and the memo travel beside the line in `stored`, which each call
    // overwrites.
    std::unique_ptr<CFaxFileRecord> row(IFaxFolder* folder, std::map<char, std::string> fields,
                                        int unread, const std::string& note) {
        // emplace keeps an 'f' the caller has already given, so this name is only a default.
        fields.emplace('f', "fax000001.tif");
        stored.recordText = fax::test::listingLine(CFaxRecvFileData::getListFormat(), fields);
        stored.unread = unread;
        stored.forwardText = note;
        stored.memo = "invoice";
        stored.identityText = "0\n001122334455\nfax.example\nalice\nFax\nalice";
        IFaxFile* record = FaxFileHelper::parseLocalJobLine(folder, nullptr, &stored);
        // EXPECT lets the helper go on after a failure. createRecord answers null for a null
        // record, so the caller's own assertion ends the test.
        EXPECT_NE(record, nullptr);
        return std::unique_ptr<CFaxFileRecord>(CFaxFileRecord::createRecord(record));
    }

    FakeStorageProperty stored;
    FakeFolder store{IFaxFolder::TYPE_PERSONAL_STORE, "store"};
    // The inbox is handed the address of the store, so the store is declared first: it is built
    // before the inbox and destroyed after it.
    FakeFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX, "inbox", &store};
    ServerQueue serverInbox;
};

// The local icons count up from 16: unread adds 1 and a note adds 2, so unread with a note is 16 +
// 1 + 2 = 19. Emphasis follows the unread mark alone, and a note does not make a row bold.
TEST_F(ReceivedRows, StatusIconAndEmphasisFollowReadAndNoteMarks) {
    const struct {
        const char* name;
        int unread;
        const char* note;
        int icon;
        int emphasis;
    } rows[] = {
        {"unread with note", 1, "bob", 19, 1},
        {"read with note", 0, "bob", 18, 0},
        {"unread", 1, "", 17, 1},
        {"read", 0, "", 16, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto fax = row(&inbox, {{'t', "2026.12.17 10:00:00"}}, r.unread, r.note);
        ASSERT_TRUE(fax);
        ASSERT_NE(fax->statusIcon(), nullptr);
        EXPECT_EQ(fax->statusIcon()->getIcon(), r.icon);
        EXPECT_EQ(fax->emphasis(), r.emphasis);
        // The icon cell's caption is the note itself. Icon cells group by caption, so this text
        // decides which group a row falls into.
        EXPECT_EQ(fax->statusIcon()->getCaption(), r.note);
        EXPECT_EQ(caption(*fax, 12), "invoice");
    }
}

// The 'z' field alone makes the difference here, since both rows are read and have no note. "*"
// gives emphasis 2, a value apart from the 1 of an unread fax; an empty field gives the finished
// icon and 0.
TEST_F(ReceivedRows, AFaxStillArrivingOnTheServerIsBlueAndBold) {
    auto arriving = row(&serverInbox, {{'z', "*"}}, 0, "");
    ASSERT_TRUE(arriving);
    EXPECT_EQ(arriving->statusIcon()->getIcon(), ICON_SERVER_RECEIVING);
    EXPECT_EQ(arriving->emphasis(), 2);
    auto done = row(&serverInbox, {{'z', ""}}, 0, "");
    EXPECT_EQ(done->statusIcon()->getIcon(), ICON_SERVER_RECEIVED);
    EXPECT_EQ(done->emphasis(), 0);
}

TEST_F(ReceivedRows, CellsOfTheListing) {
    auto fax = row(&inbox,
                   {{'t', "2026.3.4 5:06:75"}, {'p', "12 pages"}, {'n', "x"}, {'s', "+86 10 5555"}},
                   0, "");
    ASSERT_TRUE(fax);
    // Seconds outside 0 to 59 become 0.
    EXPECT_EQ(caption(*fax, 3), "2026.03.04 05:06:00");
    EXPECT_EQ(caption(*fax, 2), "+86 10 5555");
    // Number cells take the leading digits, 0 without any.
    EXPECT_EQ(dynamic_cast<const CFaxRecordItemNumber*>(fax->item(4))->getValue(), 12);
    EXPECT_EQ(dynamic_cast<const CFaxRecordItemNumber*>(fax->item(6))->getValue(), 0);
}

// createRecord reports a record it has no row for by returning null, so callers must check the
// result. The same kind of job does get a row once it has been parked offline and read back, as
// the SendRows fixture does.
TEST(RecordRows, AKindWithoutARowGivesNone) {
    IFaxOptionConfig::CFaxSendOptionData options;
    std::unique_ptr<IFaxFile> job(FaxFileHelper::initToSend(&options));
    ASSERT_TRUE(job);
    // Only a plain pointer is passed, and `job` still owns the record because no row was made from
    // it.
    EXPECT_EQ(CFaxFileRecord::createRecord(job.get()), nullptr);  // a job made on the client
    EXPECT_EQ(CFaxFileRecord::createRecord(nullptr), nullptr);
}

// A send job parked offline, with destinations.
class SendRows : public ::testing::Test {
protected:
    // A job fresh from initToSend gives no row, so the job is saved to an offline block and read
    // back as a file of the outbox. The row is made from that second record; the first one ends
    // with this function.
    std::unique_ptr<CFaxFileRecord> row(const std::vector<IFaxSendFileData::DEST_DATA>& dests,
                                        std::int64_t sendTime) {
        IFaxOptionConfig::CFaxSendOptionData options;
        options.sendTime = sendTime;
        options.notify = 2;
        std::unique_ptr<IFaxFile> job(FaxFileHelper::initToSend(&options));
        // The send data is reached through the job and not owned here. Destinations must be added
        // before saveToOffline, because the row is built from what that block holds.
        IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
        for (const auto& d : dests)
            data->addDest(d);
        std::unique_ptr<IFaxSendFileData::IOfflineFile> block(
            FaxFileHelper::saveToOffline(job.get()));
        // EXPECT does not leave the function, so a missing block is turned into a null row before
        // it is used.
        EXPECT_TRUE(block);
        if (!block)
            return nullptr;
        IFaxFile* parked = FaxFileHelper::ReadFromOfflineFile(
            &outbox, "job.tif", "0\nMAC\nhost\nbob\nBob\n", block.get());
        EXPECT_TRUE(parked);
        return std::unique_ptr<CFaxFileRecord>(CFaxFileRecord::createRecord(parked));
    }

    static IFaxSendFileData::DEST_DATA dest(std::string number, std::string external,
                                            std::string password = {}) {
        IFaxSendFileData::DEST_DATA d;
        d.number = std::move(number);
        d.external = std::move(external);
        d.password = std::move(password);
        // Reads d.number, not the parameter, which has been moved from by now. Number "101" gives
        // receiver "r101", so the joined receivers show the order of the destinations.
        d.receiver = "r" + d.number;
        return d;
    }

    FakeFolder outbox{IFaxFolder::TYPE_LOCAL_OUTBOX, "outbox"};
};

// The external form is shown where there is one, otherwise the number: "9,101", then "102" for the
// empty form, then "0103". Each joined cell keeps the order in which the destinations were added.
TEST_F(SendRows, DestinationsJoinInOrderWithTheirDialForms) {
    auto job = row({dest("101", "9,101"), dest("102", ""), dest("103", "0103", "pw")}, 1700000000);
    ASSERT_TRUE(job);
    EXPECT_EQ(caption(*job, 3), "9,101;102;0103");
    EXPECT_EQ(caption(*job, 17), "r101;r102;r103");
    EXPECT_EQ(caption(*job, 12), "****");  // one password among three
    EXPECT_EQ(job->statusIcon()->getIcon(), ICON_OFFLINE_JOB);
    EXPECT_EQ(caption(*job, 14), "出错");
    // The expected text comes from a date cell of the same time, so the check holds in any time
    // zone.
    EXPECT_EQ(caption(*job, 4), CFaxRecordItemDate(1700000000).getCaption());

    // Several destinations without a password show nothing, though their joined text is ";".
    auto noPassword = row({dest("101", ""), dest("102", "")}, 1700000000);
    EXPECT_EQ(caption(*noPassword, 12), "");
    // A job without destinations still makes a row, with an empty number cell.
    auto none = row({}, 1700000000);
    EXPECT_EQ(caption(*none, 3), "");
}

TEST_F(SendRows, SendTimeZeroIsTheTimeTheRowWasMade) {
    // The row takes its time from the clock, so the test can only bracket it. Both bounds are
    // inclusive because time() counts whole seconds and all three readings may be equal.
    const std::time_t before = std::time(nullptr);
    auto job = row({dest("1", "")}, 0);
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(job);
    const auto* date = dynamic_cast<const CFaxRecordItemDate*>(job->item(4));
    ASSERT_NE(date, nullptr);
    EXPECT_GE(date->getTime(), before);
    EXPECT_LE(date->getTime(), after);
}

// Groups go by the calendar and not by elapsed time. With `now` at noon on 15 June 2026, 23:59 on
// the 14th is only about twelve hours old but already counts as an earlier day, while one second
// past midnight on the 15th is still today. `now` itself belongs to today, and a later time has no
// group.
TEST(RecordCells, DatesGroupByTheirAge) {
    const std::time_t now = localTime(2026, 6, 15, 12, 0, 0);
    const struct {
        const char* name;
        std::time_t time;
        int group;
    } rows[] = {
        {"last year", localTime(2025, 12, 31, 23, 0, 0), 2243},
        {"earlier month", localTime(2026, 5, 20, 8, 0, 0), 2245},
        {"earlier day", localTime(2026, 6, 14, 23, 59, 0), 2244},
        {"earlier today", localTime(2026, 6, 15, 0, 0, 1), 2246},
        {"now", now, 2246},
        {"later today", localTime(2026, 6, 15, 13, 0, 0), -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const CFaxRecordItemDate date(r.time);
        EXPECT_EQ(date.getGroupCaptionID(now), r.group);
        // A group with an id takes its caption from the string resources. For -1 the caption falls
        // back to the date's own text, so such a row is grouped under its own time.
        if (r.group > 0)
            EXPECT_EQ(date.getGroupCaption(now), text(static_cast<unsigned>(r.group)));
        else
            EXPECT_EQ(date.getGroupCaption(now), date.getCaption());
    }
}

// Sorting and grouping use different keys. Order comes from the second constructor argument, here
// 2 before 7 before 8, whereas the group is the caption, so different captions never share a
// group.
TEST(RecordCells, IconCellsOrderBySortValueAndGroupByCaption) {
    const CFaxRecordItemIcon done(ICON_SEND_STATE + 7, 7, "完成");
    const CFaxRecordItemIcon failed(ICON_SEND_STATE + 8, 8, "失败");
    const CFaxRecordItemIcon pending(ICON_SEND_STATE + 2, 2, "等待");
    EXPECT_LT(pending.compare(done), 0);
    EXPECT_GT(failed.compare(done), 0);
    EXPECT_EQ(done.getGroupCaption(0), "完成");
    EXPECT_NE(done.compareGroupCaption(failed), 0);
}

// The values are chosen to break a shorter format: six significant digits would turn 1234567 into
// 1.23457e+06, and 9876543210 does not fit in 32 bits. A whole number shows no decimal point, and
// a fraction keeps its digits.
TEST(RecordCells, NumbersWithoutTheirOwnTextShowTheirValueInFull) {
    const struct {
        const char* name;
        double value;
        const char* caption;
    } rows[] = {
        {"zero", 0, "0"},
        {"a size of over a million bytes", 1234567, "1234567"},
        {"ten digits", 9876543210.0, "9876543210"},
        {"a fraction", 2.5, "2.5"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CFaxRecordItemNumber(r.value).getCaption(), r.caption);
    }
    // A text given along with the value replaces the formatted number in the caption.
    EXPECT_EQ(CFaxRecordItemNumber(1234567, std::string("12 pages")).getCaption(), "12 pages");
}

// The log writes month/day/year with a two-digit year, so "07/15/09 14:03" becomes 2009.07.15,
// with seconds added as 00. Durations are padded on both sides of the colon: "0:45" becomes
// "00:45" and "12:5" becomes "12:05".
TEST(LogRows, DatesInThisCenturyAndTwoDigitDurations) {
    FaxFileHelper::LOG_DATA line;
    line.fields[0] = "07/15/09 14:03";
    line.fields[10] = "3";
    line.fields[11] = "0:45";
    line.fields[12] = "12:5";
    line.fields[13] = "busy";
    CFaxLogRecord row(line);
    EXPECT_EQ(caption(row, 0), "2009.07.15 14:03:00");
    EXPECT_EQ(caption(row, 11), "00:45");
    EXPECT_EQ(caption(row, 12), "12:05");
    EXPECT_EQ(line.fields[11], "00:45");  // the line itself is rewritten
    EXPECT_EQ(caption(row, 13), "busy");
    EXPECT_EQ(dynamic_cast<const CFaxRecordItemNumber*>(row.item(10))->getValue(), 3);

    // Fields that do not hold their numbers still make a row.
    FaxFileHelper::LOG_DATA bad;
    bad.fields[0] = "yesterday";
    bad.fields[11] = "long";
    CFaxLogRecord kept(bad);
    // The row keeps all nineteen items even when fields cannot be read, so every column of the log
    // still finds its item. An unreadable duration stays as it was written.
    EXPECT_EQ(kept.itemCount(), 19);
    EXPECT_EQ(caption(kept, 11), "long");
}

// The nineteen columns match the nineteen items of a log row. Sorting is descending on item 0, the
// date, which puts the newest line at the top.
TEST(LogRows, ColumnsSortByTimeNewestFirst) {
    ReportLayout layout;
    CFaxLogRecord::addColumns(layout);
    ASSERT_EQ(layout.columns.size(), 19u);
    EXPECT_EQ(layout.sortItem, 0);
    EXPECT_FALSE(layout.sortAscending);
    EXPECT_EQ(layout.columns[13].title, "失败原因");
    EXPECT_EQ(layout.columns[13].width, 260);
    EXPECT_FALSE(layout.columns[2].visible);
    EXPECT_FALSE(layout.columns[0].allowRemove);
}

// The count cell compares as text, and the first characters settle it: '1' comes before '9', so
// ten files sort ahead of nine.
TEST(FolderRows, CountsAreTextsAndSortAsTexts) {
    FakeFolder a{IFaxFolder::TYPE_LOCAL_INBOX, "收件箱"};
    FakeFolder b{IFaxFolder::TYPE_LOCAL_SENT, "已发送传真"};
    struct Counted : FakeFolder {
        using FakeFolder::FakeFolder;
        int files = 0;
        int getFileCount() override { return files; }
    };
    Counted ten{IFaxFolder::TYPE_LOCAL_INBOX, "ten"};
    ten.files = 10;
    Counted nine{IFaxFolder::TYPE_LOCAL_INBOX, "nine"};
    nine.files = 9;
    const CFaxFolderRecord r10(&ten);
    const CFaxFolderRecord r9(&nine);
    EXPECT_EQ(caption(r10, 0), "ten");
    EXPECT_EQ(caption(r10, 2), "10");
    EXPECT_LT(r10.item(2)->compare(*r9.item(2)), 0);  // "10" before "9"
}

// The sort column is stored as an item index, while columns are held by position. The flow table
// names no sort column, which shows as an empty title. The server log gets no columns from this
// builder; CFaxLogRecord::addColumns supplies them.
TEST(ColumnTables, EachFolderTypeGetsItsBuilder) {
    const struct {
        IFaxFolder::ENUM_TYPE type;
        std::size_t columns;
        const char* sortTitle;
        const char* firstTitle;
    } rows[] = {
        {IFaxFolder::TYPE_LOCAL_INBOX, 13, "接收时间", "状态"},
        {IFaxFolder::TYPE_SERVER_INBOX, 13, "接收时间", "状态"},
        {IFaxFolder::TYPE_LOCAL_SENT, 20, "发送时间", "状态"},
        {IFaxFolder::TYPE_SERVER_OUTBOX, 20, "发送时间", "状态"},
        {IFaxFolder::TYPE_LOCAL_FLOW, 4, "", "发件人"},
        {IFaxFolder::TYPE_LOCAL_DRAFT, 2, "创建时间", "文件名"},
        {IFaxFolder::TYPE_SERVER_ARCHIVE, 4, "创建时间", "文件名"},
        {IFaxFolder::TYPE_SERVER_LOG, 0, "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.type));
        FakeFolder folder{r.type, "f"};
        ReportLayout layout;
        CFaxFileRecord::addColumnsFor(layout, &folder);
        ASSERT_EQ(layout.columns.size(), r.columns);
        // front() on an empty vector is undefined, so a type without columns ends here.
        if (r.columns == 0)
            continue;
        EXPECT_EQ(layout.columns.front().title, r.firstTitle);
        // findItem turns the item index into a position, or a negative value when no column has
        // it, so the result must be checked before it is used as a subscript.
        const int sort = layout.findItem(layout.sortItem);
        EXPECT_EQ(sort >= 0 ? layout.columns[static_cast<std::size_t>(sort)].title : "",
                  r.sortTitle);
    }
    // The receiving server shows in local folders only; trash keeps item indices 0 and 2.
    FakeFolder local{IFaxFolder::TYPE_LOCAL_INBOX, "in"};
    FakeFolder server{IFaxFolder::TYPE_SERVER_INBOX, "recvq"};
    ReportLayout a, b, trash;
    CFaxFileRecord::addColumnsFor(a, &local);
    CFaxFileRecord::addColumnsFor(b, &server);
    EXPECT_TRUE(a.columns[11].visible);
    EXPECT_FALSE(b.columns[11].visible);
    FakeFolder trashFolder{IFaxFolder::TYPE_LOCAL_TRASH, "trash"};
    CFaxFileRecord::addColumnsFor(trash, &trashFolder);
    // Position 1 holds item 2 here, so a position cannot stand in for an item index.
    EXPECT_EQ(trash.columns[1].itemIndex, 2);
}

// Gives each test the thirteen inbox columns as `defaults`. Loading lays a file over a layout that
// is already filled, so the tests work on copies and compare against the untouched original.
class LayoutFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir);
        // The folder is needed only while the columns are being added; the layout is used after it
        // has gone.
        FakeFolder inbox{IFaxFolder::TYPE_LOCAL_INBOX, "in"};
        CFaxFileRecord::addColumnsFor(defaults, &inbox);
    }
    // Reads the saved file with xmllint, a separate program, so the check does not depend on the
    // layout loader. The expression goes to the shell in single quotes and must not contain one
    // itself. The program must be installed, or the exit status fails the expectation.
    std::string xpath(const std::string& path, const std::string& expr) {
        const std::string out = (dir / "xpath.out").string();
        const std::string cmd =
            "xmllint --xpath '" + expr + "' '" + path + "' > '" + out + "' 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string value = fax::test::readFile(out);
        // xmllint ends its output with a newline, which would spoil the comparison.
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    fs::path dir = fs::current_path() / "layouts";
    ReportLayout defaults;
};

TEST_F(LayoutFiles, TheFileKeepsWhatTheUserChanged) {
    // The folder type is part of the file name, so 4 gives view4.xml and each type keeps a layout
    // of its own. The directory is passed with its closing slash.
    const std::string path = reportLayoutPath(dir.string() + "/", 4);
    EXPECT_EQ(fs::path(path).filename(), "view4.xml");
    ReportLayout changed = defaults;
    changed.columns[2].width = 333;
    changed.columns[1].visible = false;
    changed.columns[6].visible = true;
    changed.columns[4].alignment = ALIGN_RIGHT;
    // Columns 1 and 3 change places; every one of the thirteen columns appears exactly once.
    changed.order = {0, 3, 2, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    changed.sortItem = 2;
    changed.sortAscending = true;
    changed.groupOrder = {3};
    changed.showItemsInGroups = true;
    changed.groupByBox = true;
    ASSERT_TRUE(saveReportLayout(path, changed));
    EXPECT_EQ(xpath(path, "name(/*)"), "ReportControl");
    // In the file a column is identified by its ItemIndex element, not by its place among the
    // columns.
    EXPECT_EQ(xpath(path, "string(//Column[ItemIndex=2]/Width)"), "333");
    EXPECT_EQ(xpath(path, "string(/ReportControl/SortColumn)"), "2");

    // Loading starts from the defaults, so each value that differs below must have come from the
    // file.
    ReportLayout loaded = defaults;
    ASSERT_TRUE(loadReportLayout(path, loaded));
    EXPECT_EQ(loaded.columns[2].width, 333);
    EXPECT_FALSE(loaded.columns[1].visible);
    EXPECT_TRUE(loaded.columns[6].visible);
    EXPECT_EQ(loaded.columns[4].alignment, ALIGN_RIGHT);
    EXPECT_EQ(loaded.order, changed.order);
    EXPECT_EQ(loaded.sortItem, 2);
    EXPECT_TRUE(loaded.sortAscending);
    EXPECT_EQ(loaded.groupOrder, std::vector<int>{3});
    EXPECT_TRUE(loaded.showItemsInGroups);
    EXPECT_TRUE(loaded.groupByBox);

    // The last column taken out of the group order: the list comes back ungrouped.
    changed.groupOrder.clear();
    ASSERT_TRUE(saveReportLayout(path, changed));
    // `loaded` still groups by item 3 from the first load, so this shows that an empty group order
    // in the file replaces the old one and is not taken as "nothing saved". The group-by box is a
    // setting of its own and stays on.
    ASSERT_TRUE(loadReportLayout(path, loaded));
    EXPECT_TRUE(loaded.groupOrder.empty());
    EXPECT_TRUE(loaded.groupByBox);
}

// A failed load returns false and leaves the layout as it was, so the caller can go on with the
// defaults it passed in. XML that parses but has another root element is refused as well, although
// it contains a SortColumn.
TEST_F(LayoutFiles, AFileThatCannotBeUsedLeavesTheDefaults) {
    const struct {
        const char* name;
        const char* content;  // null: no file
    } rows[] = {
        {"missing", nullptr},
        {"not xml", "<<<"},
        {"another root", "<xmlRoot><SortColumn>1</SortColumn></xmlRoot>"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = (dir / (std::string(r.name) + ".xml")).string();
        if (r.content)
            fax::test::writeFile(path, r.content);
        ReportLayout layout = defaults;
        EXPECT_FALSE(loadReportLayout(path, layout));
        EXPECT_EQ(layout.sortItem, defaults.sortItem);
        EXPECT_EQ(layout.order, defaults.order);
        EXPECT_EQ(fs::exists(path), r.content != nullptr) << "loading writes nothing";
    }
    // Unknown columns and repeated entries in a saved file are passed over.
    const std::string odd = (dir / "odd.xml").string();
    fax::test::writeFile(odd,
                         "<ReportControl><Columns><Column><ItemIndex>77</ItemIndex><Width>5"
                         "</Width></Column></Columns><Order><Item>3</Item><Item>3</Item><Item>99"
                         "</Item></Order><SortColumn>99</SortColumn><GroupOrder><Item>3</Item>"
                         "<Item>3</Item></GroupOrder></ReportControl>");
    ReportLayout layout = defaults;
    ASSERT_TRUE(loadReportLayout(odd, layout));
    // From the saved order 3, 3, 99 only the first 3 counts. It moves to the front, and the
    // columns the file does not name keep a place too, so none is lost.
    EXPECT_EQ(layout.order.size(), defaults.order.size());
    EXPECT_EQ(layout.order.front(), 3);
    // An unknown sort item leaves the list without a sort column (-1); the default one is not put
    // back.
    EXPECT_EQ(layout.sortItem, -1);
    EXPECT_EQ(layout.groupOrder, std::vector<int>{3});
}

// A record that allows the actions it is given.
class MaskedRecord : public IFaxFile {
public:
    explicit MaskedRecord(unsigned mask) : m_mask(mask) {}
    std::string getOwner() override { return {}; }
    std::string getOwnerName() override { return {}; }
    void setOwnerName(const std::string&) override {}
    std::string getServerHost() override { return {}; }
    std::string getServerDisplayName() override { return {}; }
    std::string getServerLogin() override { return {}; }
    std::string getServerIdentity() override { return {}; }
    std::string getLocalLine() override { return {}; }
    // This mask is the only answer that varies. The other overrides return fixed or empty values,
    // so the command tests depend on the allowed actions alone.
    unsigned getAction() override { return m_mask; }
    int getOrigin() override { return ORIGIN_RECEIVED; }
    IFaxFolder::ENUM_TYPE getFolderType() override { return IFaxFolder::TYPE_LOCAL_INBOX; }
    bool isFolderCategory(IFaxFolder::ENUM_CATGORY) override { return false; }
    std::string getServerId() override { return {}; }
    std::string getLocalFileName() override { return {}; }
    int getStatus() override { return 0; }
    bool isServerRecord() override { return false; }
    PHONE_DATA* newPhoneData() override { return nullptr; }

private:
    unsigned m_mask;
};

// The masks are combined bit by bit: open and mark-unread are in both records, while delete,
// properties and move are each in one and drop out.
TEST(RecordCommands, TheMenuOffersWhatEverySelectedRecordAllows) {
    MaskedRecord deletable(IFaxFolder::FILE_OPEN | IFaxFolder::FILE_DELETE |
                           IFaxFolder::FILE_MARK_UNREAD | IFaxFolder::FILE_PROPERTIES);
    MaskedRecord movable(IFaxFolder::FILE_OPEN | IFaxFolder::FILE_MOVE |
                         IFaxFolder::FILE_MARK_UNREAD);
    using namespace faxlist;
    EXPECT_EQ(commonActionMask({&deletable, &movable}),
              IFaxFolder::FILE_OPEN | IFaxFolder::FILE_MARK_UNREAD);
    // An empty selection allows nothing. An intersection that began with all bits set would allow
    // everything here, so this case needs its own answer.
    EXPECT_EQ(commonActionMask({}), 0u);

    const std::vector<unsigned> both =
        contextMenuCommands(commonActionMask({&deletable, &movable}));
    // Save-as appears although no mask names it, because it goes with FILE_OPEN. The zeros are no
    // commands, which is why a menu is tested with hasCommand and not by its length.
    EXPECT_EQ(both, (std::vector<unsigned>{fax::cmdid::OPEN, fax::cmdid::SAVE_AS, 0, 0, 0,
                                           fax::cmdid::MARK_UNREAD, 0, 0, 0}));
    EXPECT_TRUE(hasCommand(both));
    EXPECT_FALSE(hasCommand(contextMenuCommands(0)));
    const std::vector<unsigned> one = contextMenuCommands(deletable.getAction());
    EXPECT_EQ(one.back(), fax::cmdid::PROPERTIES);

    EXPECT_TRUE(recordCommandEnabled(fax::cmdid::DELETE, deletable.getAction(), true));
    // The last argument can veto a command: with the same mask that allowed the delete above,
    // false disables it.
    EXPECT_FALSE(recordCommandEnabled(fax::cmdid::DELETE, deletable.getAction(), false));
    EXPECT_FALSE(recordCommandEnabled(fax::cmdid::MOVE, deletable.getAction(), true));
    EXPECT_TRUE(recordCommandEnabled(fax::cmdid::SAVE_AS, IFaxFolder::FILE_OPEN, true));
}

// Resend gives sub-code 1 with neither option and 7 with both. Forwarding inside gives 2 with the
// flow and 1 without it. Reply and forward outside share action 0x800 and are told apart only by
// sub-code, 1 against 0. Commands without a sub-code carry -1. Keeping a fax locally reloads the
// list for folder type 18 but not for 15.
TEST(RecordCommands, FileActionsTheirSubCodesAndReloads) {
    using namespace faxlist;
    const struct {
        const char* name;
        unsigned command;
        int folderType;
        bool forwardToFlow;
        bool deleteSource;
        unsigned action;
        int subCode;
        bool reload;
    } rows[] = {
        {"resend plain", fax::cmdid::RESEND, 6, false, false, 0x40, 1, false},
        {"resend both options", fax::cmdid::RESEND, 6, true, true, 0x40, 7, false},
        {"forward inside", fax::cmdid::INTERNAL_FORWARD, 4, true, false, 0x400, 2, true},
        {"forward inside, no flow", fax::cmdid::INTERNAL_FORWARD, 4, false, false, 0x400, 1, true},
        {"reply", fax::cmdid::FAX_REPLY, 4, true, false, 0x800, 1, true},
        {"forward outside", fax::cmdid::EXTERNAL_FORWARD, 4, true, false, 0x800, 0, true},
        {"keep local from a server flow", fax::cmdid::SAVE_TO_LOCAL, 18, true, false, 0x800000, -1,
         true},
        {"keep local elsewhere", fax::cmdid::SAVE_TO_LOCAL, 15, true, false, 0x800000, -1, false},
        {"delete", fax::cmdid::DELETE, 4, true, false, 0x8000, -1, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto a = fileActionCommand(r.command, r.folderType, r.forwardToFlow, r.deleteSource);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->action, r.action);
        EXPECT_EQ(a->subCode, r.subCode);
        EXPECT_EQ(a->reload, r.reload);
    }
    // A command that is no file action of this kind gives an empty result, so callers must test it
    // before reading the fields.
    EXPECT_FALSE(fileActionCommand(fax::cmdid::MOVE, 4, true, false));
}

// Blanks around the stored and the typed password are ignored, so "  " counts as none set and "
// secret " matches "secret". An entered password that no longer matches, such as "old", leads to a
// new question. There is one question at most: a wrong or empty answer refuses without asking
// again.
TEST(LocalPassword, AskedOnlyWhenSetAndNotYetEntered) {
    const struct {
        const char* name;
        const char* stored;
        const char* entered;
        const char* typed;
        bool unlocked;
        int asked;
    } rows[] = {
        {"none set", "", "", "", true, 0},
        {"blanks only", "  ", "", "", true, 0},
        {"entered before", " secret ", "secret", "", true, 0},
        {"typed now with blanks", "secret", "", " secret ", true, 1},
        {"wrong", "secret", "", "guess", false, 1},
        {"cancelled", "secret", "old", "", false, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int asked = 0;
        LocalPasswordLinks& links = localPasswordLinks();
        // The links capture the loop's own variables by reference, so all three are replaced in
        // each round before the gate is called.
        links.getLocalPassword = [&] { return std::string(r.stored); };
        links.getEnteredPassword = [&] { return std::string(r.entered); };
        links.askLocalPassword = [&] {
            ++asked;
            return std::string(r.typed);
        };
        EXPECT_EQ(unlockLocalFolders(), r.unlocked);
        EXPECT_EQ(asked, r.asked);
    }
    // Clearing the links drops the lambdas, whose captured variables ended with the loop. It also
    // sets up the last check: with no links at all the folders open.
    localPasswordLinks() = {};
    EXPECT_TRUE(unlockLocalFolders());
}

}  // namespace
