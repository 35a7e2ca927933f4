/*
 * Runs contact imports and exports against a real store and real files: delimited text,
 * spreadsheets, whole book files and the system address book. An import takes two calls of
 * importFile: with an empty path it finds the source and, for text and sheets, reads the column
 * titles; with the path set it adds the contacts using the chosen columns. TestBook logs item
 * notifications in one list, so a test can check their order: 1000 for an added contact, 1001 for
 * a replaced book, 1003 for a rebuilt list. File dialogs are answered from a queue, and failures
 * are checked through the shared error message.
 */
#include "dial/faxdialtransfer.h"

#include <gtest/gtest.h>

#include <tuple>

#include "common/faxerrorhelper.h"
#include "dial/faxdialconfig.h"
#include "dial/sheetreader.h"
#include "dialiotestutil.h"
#include "platform/textcodec.h"
#include "wabtestprovider.h"

namespace {

namespace fs = std::filesystem;
using Physics = CFaxDialPhysics;
using Texts = IFaxDialTransferBook::CONTACT_TEXTS;

// The order is the export's column order and also the order of the fields in TextsOf and
// TestBook::Add, so all of them have to change together.
const std::vector<std::string> kTitles = {"姓名", "公司", "邮件", "传真",
                                          "电话", "住址", "类别", "备注"};

// The literals here are UTF-8, while exported text is GBK, so expected bytes and most input files
// are converted first.
std::string Gbk(const std::string& utf8) {
    return fax::platform::utf8ToCodePage(utf8, fax::platform::CodePage::Gbk);
}

// The nickname has no place among these eight texts, so tests that care about it look at the entry
// itself.
Texts TextsOf(const Physics::ENTRY_DATA& e) {
    return {e.name, e.company, e.email, e.fax, e.phone, e.address, e.category, e.notes};
}

// A book over a real store and book file, recording what the transfer asks of it. Its item
// lists are the store's entries.
class TestBook : public IFaxDialTransferBook {
public:
    // The virtual call in the constructor runs this class's own loadBook. Both members are ready
    // by then, because members are initialised before the constructor body runs.
    explicit TestBook(std::string path) : m_path(std::move(path)) { loadBook(); }
    virtual ~TestBook() = default;

    Physics& getStore() override { return m_store; }
    std::string getBookPath() override { return m_path; }
    // The code goes into the same list as those from notifyAllItems, so the order of adding,
    // replacing and rebuilding can be compared as one sequence.
    void onContactImported() override { codes.push_back(CFaxDialTransfer::CODE_ADDED); }
    std::vector<Texts> listContactTexts() override {
        std::vector<Texts> out;
        for (std::uint32_t i = 0; i < m_store.GetEntryCount(); ++i)
            out.push_back(TextsOf(*m_store.GetEntry(i)));
        return out;
    }
    // An existing file is copied to ".bak" before it is overwritten, even when failSave is set.
    // With failSave the store is not asked to write at all, so the file on disk stays as it was.
    bool saveBook() override {
        std::error_code ec;
        if (fs::exists(m_path))
            fs::copy_file(m_path, m_path + ".bak", fs::copy_options::overwrite_existing, ec);
        saved = !failSave && m_store.SaveBook(m_path.c_str(), nullptr) == Physics::BOOK_SUCCESS;
        return saved;
    }
    void notifyAllItems(int code) override { codes.push_back(code); }
    void clearBook() override {
        m_store.ResetBook();
        m_store.ReleaseAll();
    }
    // The password is set even when there is no file yet, because a later saveBook does not set
    // one itself. A missing file leaves the store as it is and is not an error.
    void loadBook() override {
        m_store.SetBookPassword();
        if (fs::exists(m_path))
            m_store.OpenBook(m_path.c_str());
    }
    void applyPendingRemovals() override { ++removalsApplied; }

    // No group is created for id 7; the store only refuses the invalid ids 0 and 0xFFFFFFFF. The
    // tuple of references assigns all eight texts at once, in TextsOf order. A failed ASSERT
    // leaves only this method, not the test that called it.
    void Add(const Texts& t) {
        Physics::ENTRY_DATA e;
        e.groupId = 7;
        std::tie(e.name, e.company, e.email, e.fax, e.phone, e.address, e.category, e.notes) =
            std::tie(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        ASSERT_TRUE(m_store.InsertEntry(&e));
    }
    // The pointers lead into the store's own table, so use them before anything is inserted,
    // cleared or reloaded.
    std::vector<const Physics::ENTRY_DATA*> Entries() const {
        std::vector<const Physics::ENTRY_DATA*> out;
        for (std::uint32_t i = 0; i < m_store.GetEntryCount(); ++i)
            out.push_back(m_store.GetEntry(i));
        return out;
    }

    std::vector<int> codes;
    bool saved = false;
    bool failSave = false;  // the book cannot be written
    int removalsApplied = 0;

private:
    std::string m_path;
    Physics m_store;
};

// Every file dialog answers with the next path the test queued; none queued means cancel.
class TransferTest : public WabProviderTest {
protected:
    // The password setting is shared by all tests in the process, so it is reset before the book
    // is built: the TestBook constructor already loads the book with it. The transfer refers to
    // the book, which is why m_book is declared first and destroyed last.
    void SetUp() override {
        WabProviderTest::SetUp();
        CFaxDialConfig::ResetBookPassword();
        m_book = std::make_unique<TestBook>(Path("FaxDial.fad"));
        m_transfer = std::make_unique<CFaxDialTransfer>(*m_book);
        CFaxDialTransfer::setFileChooser(
            [this](const CFaxDialTransfer::FILE_DIALOG& dialog, std::string& path) {
                // The request is recorded before the answer is looked up, so a cancelled dialog is
                // counted in m_dialogs too.
                m_dialogs.push_back(dialog);
                if (m_answers.empty())
                    return false;
                path = m_answers.front();
                m_answers.erase(m_answers.begin());
                return true;
            });
    }
    void TearDown() override {
        // The chooser is static and its lambda holds this fixture's address. Leaving it installed
        // would let a later call reach a destroyed object.
        CFaxDialTransfer::setFileChooser(nullptr);
        WabProviderTest::TearDown();
    }

    void Answer(const std::string& path) { m_answers.push_back(path); }

    // Phase one through the dialog, then phase two with the given columns.
    bool Import(int kind, const std::string& file, const std::vector<std::string>& columns) {
        // The first call starts with an empty path, so it asks the dialog and fills the path in;
        // that filled path makes the second call import. If the first call fails, the second is
        // never made, and no notification is expected.
        Answer(file);
        std::string path;
        std::vector<std::string> read;
        if (!m_transfer->importFile(kind, path, read))
            return false;
        // The copy is needed because importFile takes the columns by non-const reference. The
        // titles read in the first phase are dropped in favour of the caller's mapping.
        std::vector<std::string> chosen = columns;
        return m_transfer->importFile(kind, path, chosen);
    }

    // Returns copies of the texts, so the result can still be compared after the store has
    // changed.
    std::vector<Texts> Contacts() const {
        std::vector<Texts> out;
        for (const auto* e : m_book->Entries())
            out.push_back(TextsOf(*e));
        return out;
    }

    std::unique_ptr<TestBook> m_book;
    std::unique_ptr<CFaxDialTransfer> m_transfer;
    std::vector<std::string> m_answers;
    std::vector<CFaxDialTransfer::FILE_DIALOG> m_dialogs;
};

// ---- comma-separated text ----

TEST_F(TransferTest, TextPhaseOneReadsTheTitleLine) {
    const struct {
        const char* name;
        std::string firstLine;
        bool result;
        std::vector<std::string> columns;
    } cases[] = {
        {"two titles", "姓名 , 电话\r\n", true, {"姓名", "电话"}},
        {"title and trailing comma", "姓名,\r\n", true, {"姓名", ""}},
        {"no comma", "姓名\r\n", false, {}},
        {"empty file", "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fax::test::writeFile(Path("in.csv"), Gbk(c.firstLine));
        Answer(Path("in.csv"));
        std::string path;
        std::vector<std::string> columns;
        EXPECT_EQ(m_transfer->importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns), c.result);
        // The path is set even when reading the titles fails: the dialog was answered, only the
        // content was unusable.
        EXPECT_EQ(path, Path("in.csv"));
        EXPECT_EQ(columns, c.columns);
    }
    EXPECT_EQ(m_dialogs.back().initialName, "*.csv");
    EXPECT_TRUE(m_dialogs.back().open && m_dialogs.back().fileMustExist);
    EXPECT_TRUE(m_book->codes.empty()) << "phase one changes nothing";

    // A cancelled dialog leaves the path empty.
    std::string path;
    std::vector<std::string> columns;
    // The four cases have used up their queued answers, so this dialog counts as cancelled.
    EXPECT_FALSE(m_transfer->importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns));
    EXPECT_TRUE(path.empty());
}

// The mapping covers only the first two columns, so "Acme" in the third is left out. The quoted
// "Wang, Li" shows that a comma inside quotes does not split the field.
TEST_F(TransferTest, TextImportFillsTheMappedFieldsSavesAndReloads) {
    fax::test::writeFile(Path("in.csv"),
                         Gbk("姓名,电话,公司\r\n张三,010-1,Acme\r\n\r\n\"Wang, Li\",\"020\"\r\n"));
    ASSERT_TRUE(Import(CFaxDialTransfer::IMPORT_TEXT, Path("in.csv"), {"姓名", "电话"}));

    const std::vector<Texts> expected = {
        {"张三", "", "", "", "010-1", "", "", ""},
        {"", "", "", "", "", "", "", ""},  // the empty line is a contact too
        {"Wang, Li", "", "", "", "020", "", "", ""},
    };
    EXPECT_EQ(Contacts(), expected);
    // These fields do not come from the file: the nickname repeats the name, and group 1000 and
    // image 1 are the same for each contact, the one from the empty line included.
    for (const auto* e : m_book->Entries()) {
        EXPECT_EQ(e->nickname, e->name);
        EXPECT_EQ(e->groupId, 1000u);
        EXPECT_EQ(e->image, 1u);
    }
    // Added one by one, saved, replaced, rebuilt; and rebuilt once more by importFile.
    EXPECT_EQ(m_book->codes, (std::vector<int>{1000, 1000, 1000, 1001, 1003, 1003}));
    EXPECT_TRUE(m_book->saved);
    // Opening the file in a second book proves that the contacts reached the disk and are not
    // merely in the first book's memory.
    TestBook reopened(Path("FaxDial.fad"));
    EXPECT_EQ(reopened.Entries().size(), 3u);
}

// A book that cannot be written must not lose what was just imported, nor claim success.
TEST_F(TransferTest, ImportIntoABookThatCannotBeSavedKeepsTheContacts) {
    fax::test::writeFile(Path("in.csv"), Gbk("姓名,电话\r\n张三,010-1\r\n"));
    // With saving blocked, the file lacks the new contact, so a reload would wipe it from the
    // store. The single 1003 is importFile's closing rebuild; the 1001 and the extra 1003 of a
    // successful import are absent.
    m_book->failSave = true;
    EXPECT_FALSE(Import(CFaxDialTransfer::IMPORT_TEXT, Path("in.csv"), {"姓名", "电话"}));
    EXPECT_EQ(Contacts(), (std::vector<Texts>{{"张三", "", "", "", "010-1", "", "", ""}}));
    EXPECT_EQ(m_book->codes, (std::vector<int>{1000, 1003}));  // never replaced by the old file
}

// A position in the list is a column index. The name title stands at 1 and 2, so the later one
// wins and gives c2; notes at 3 gives c3. Only the columns 0 to 7 can feed a field.
TEST_F(TransferTest, ColumnMapTakesTheLastMatchAndOnlyTheFirstEightColumns) {
    fax::test::writeFile(Path("in.csv"),
                         "a,b,c,d,e,f,g,h,i,j\r\nc0,c1,c2,c3,c4,c5,c6,c7,c8,c9\r\n");
    // Name is named twice (the later wins); phone names column 8, which cannot feed a field;
    // "name" is no title at all.
    ASSERT_TRUE(Import(CFaxDialTransfer::IMPORT_TEXT, Path("in.csv"),
                       {"", "姓名", "姓名", "备注", "", "", "", "name", "电话"}));
    EXPECT_EQ(Contacts(), (std::vector<Texts>{{"c2", "", "", "", "", "", "", "c3"}}));
}

// The quote opened on the third line is never closed. The first phase still succeeds because it
// needs only the title line. The second adds nothing, not even the well-formed second line, so the
// whole text must be parsed before the first contact is stored.
TEST_F(TransferTest, MalformedTextImportsNothing) {
    fax::test::writeFile(Path("in.csv"), "姓名,电话\r\n张三,1\r\n\"open,2\r\n");
    Answer(Path("in.csv"));
    std::string path;
    std::vector<std::string> columns;
    ASSERT_TRUE(m_transfer->importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns));
    EXPECT_FALSE(m_transfer->importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns));
    EXPECT_TRUE(m_book->Entries().empty());
    EXPECT_FALSE(m_book->saved);
    EXPECT_EQ(m_book->codes, (std::vector<int>{1003}));
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("line 3"), std::string::npos)
        << FaxErrorHelper::getErrorMessage();
}

// ---- spreadsheets ----

class SpreadsheetTransfer : public TransferTest,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(SpreadsheetTransfer, TitlesThenRowsUntilTheFirstEmptyOne) {
    REQUIRE_SHEET_TOOL();
    const std::string file = Path(std::string("in.") + GetParam());
    // The same rows are written in both formats, so the old and the new workbook type must behave
    // alike.
    dialio::MakeSheet(GetParam(), file,
                      R"([["姓名",null,"电话",12.7,-3.5],["张三","x","010"],[13800138000],)"
                      R"([],["after the gap"]])");
    Answer(file);
    std::string path;
    std::vector<std::string> columns;
    ASSERT_TRUE(m_transfer->importFile(CFaxDialTransfer::IMPORT_SPREADSHEET, path, columns));
    // The empty B1 adds no title; numbers are cut toward zero.
    EXPECT_EQ(columns, (std::vector<std::string>{"姓名", "电话", "12", "-3"}));
    EXPECT_EQ(m_dialogs.back().initialName, "*.xls");

    // The title count stops at the empty B1, so the phone column C is never read; the empty
    // fourth row ends the data.
    std::vector<std::string> chosen = {"姓名", "", "电话"};
    ASSERT_TRUE(m_transfer->importFile(CFaxDialTransfer::IMPORT_SPREADSHEET, path, chosen));
    // The number 13800138000 does not fit in 32 bits and must still come out as plain digits,
    // without an exponent or decimal places. The row after the empty one is absent.
    EXPECT_EQ(Contacts(), (std::vector<Texts>{{"张三", "", "", "", "", "", "", ""},
                                              {"13800138000", "", "", "", "", "", "", ""}}));
    EXPECT_EQ(m_book->codes, (std::vector<int>{1000, 1000, 1001, 1003, 1003}));
}

// The format name becomes the suffix of the test name, so a failure shows which workbook type it
// concerns.
INSTANTIATE_TEST_SUITE_P(Formats, SpreadsheetTransfer, ::testing::Values("xls", "xlsx"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(TransferTest, UnreadableSpreadsheetFailsWithTheFileNamed) {
    fax::test::writeFile(Path("bad.xls"), "not a workbook");
    Answer(Path("bad.xls"));
    std::string path;
    std::vector<std::string> columns;
    EXPECT_FALSE(m_transfer->importFile(CFaxDialTransfer::IMPORT_SPREADSHEET, path, columns));
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(Path("bad.xls")), std::string::npos);
    // The path is still set from the failed first phase, so this call goes straight to the import
    // and meets the same unreadable file. Only this second phase notifies, hence the single 1003.
    columns = {"姓名"};
    EXPECT_FALSE(m_transfer->importFile(CFaxDialTransfer::IMPORT_SPREADSHEET, path, columns));
    EXPECT_TRUE(m_book->Entries().empty());
    EXPECT_EQ(m_book->codes, (std::vector<int>{1003}));
}

// Small files that would become contacts taking all memory are refused before anything is
// added: one long shared string named by every cell, or a great many empty lines.
TEST_F(TransferTest, ImportsPastTheMemoryBoundAddNothing) {
    REQUIRE_SHEET_TOOL();
    // The character takes three bytes in UTF-8, so the text is the longest a cell may have in
    // characters and three times that in bytes. The row count below is worked out from the byte
    // size.
    const std::string text = [] {
        std::string s;
        for (std::size_t i = 0; i < CSheetReader::MAX_CELL_CHARS; ++i)
            s += "传";
        return s;
    }();
    // The titles are written inline so that the shared string table holds nothing but the long
    // text, which the cells of the data rows refer to by index 0.
    std::string titles = "<x:row>";
    for (const std::string& title : kTitles)
        titles += R"(<x:c t="inlineStr"><x:is><x:t>)" + title + "</x:t></x:is></x:c>";
    titles += "</x:row>";
    std::string row = "<x:row>";
    for (std::size_t c = 0; c < kTitles.size(); ++c)
        row += R"(<x:c t="s"><x:v>0</x:v></x:c>)";
    row += "</x:row>";
    // Each row a contact with nine copies of the text (the nickname repeats the name).
    const int rows = static_cast<int>(CFaxDialTransfer::MAX_IMPORT_BYTES / (9 * text.size())) + 10;
    dialio::MakeZip(Path("shared.xlsx"),
                    dialio::RepeatedPackage(row, rows, "<si><t>" + text + "</t></si>", 1, titles));
    // Each line break becomes one empty contact, and even an empty contact takes at least
    // sizeof(ENTRY_DATA). Twice the number that would fill the bound is therefore well past it,
    // although the file has only one byte per contact.
    std::string lines = Gbk("姓名,电话\r\n");
    lines.append(CFaxDialTransfer::MAX_IMPORT_BYTES / sizeof(CFaxDialPhysics::ENTRY_DATA) * 2,
                 '\n');
    fax::test::writeFile(Path("empty.csv"), lines);

    const struct {
        const char* name;
        int kind;
        std::string file;
    } cases[] = {
        {"shared string in every cell", CFaxDialTransfer::IMPORT_SPREADSHEET, Path("shared.xlsx")},
        {"empty lines", CFaxDialTransfer::IMPORT_TEXT, Path("empty.csv")},
    };
    // A contact that is already there shows that a refused import leaves the earlier contents
    // alone, besides adding nothing of its own.
    m_book->Add({"kept", "", "", "", "", "", "", ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one book, so the log is emptied to keep the first case's 1003 out of
        // the second comparison.
        m_book->codes.clear();
        EXPECT_FALSE(Import(c.kind, c.file, kTitles));
        EXPECT_NE(
            FaxErrorHelper::getErrorMessage().find(
                "more than " + std::to_string(CFaxDialTransfer::MAX_IMPORT_BYTES >> 20) + " MiB"),
            std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(c.file), std::string::npos);
        EXPECT_EQ(Contacts(), (std::vector<Texts>{{"kept", "", "", "", "", "", "", ""}}));
        EXPECT_EQ(m_book->codes, (std::vector<int>{1003}));
        EXPECT_FALSE(m_book->saved);
    }
}

// ---- export ----

TEST_F(TransferTest, ExportChoosesTheFormatByTheFileName) {
    m_book->Add({"张三", "Acme", "", "", "010", "", "", ""});
    // A directory whose name ends in ".XLS" shows that only the file name decides: plain.txt
    // inside it is still written as text, and the directory part is not lowercased.
    fs::create_directories(Path("Out.XLS"));
    // A ".xls" anywhere in the file name, in upper or lower case, selects the spreadsheet. So
    // "my.xls.csv" becomes a workbook despite its ending, while "xls.csv" has no dot before the
    // letters and stays text.
    const struct {
        const char* chosen;
        const char* written;  // relative to the test directory
        bool spreadsheet;
    } cases[] = {
        {"Book.XLS", "Book.xls", true},
        {"Out.XLS/Book.XLS", "Out.XLS/Book.xls", true},  // the directory keeps its case
        {"my.xls.csv", "my.xls.csv", true},
        {"book.csv", "book.csv", false},
        {"xls.csv", "xls.csv", false},
        {"Out.XLS/plain.txt", "Out.XLS/plain.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        Answer(Path(c.chosen));
        ASSERT_TRUE(m_transfer->exportFile());
        const std::string bytes = fax::test::readFile(Path(c.written));
        // Spreadsheets are written as zip packages whatever their extension, and a zip file starts
        // with "PK". This tells the two formats apart without parsing them.
        EXPECT_EQ(bytes.substr(0, 2) == "PK", c.spreadsheet);
    }
    EXPECT_FALSE(m_dialogs.back().open);
    EXPECT_TRUE(m_dialogs.back().confirmOverwrite);
    EXPECT_EQ(m_dialogs.back().defaultExtension, "xls");
    EXPECT_FALSE(m_transfer->exportFile()) << "cancelled";
}

TEST_F(TransferTest, TextExportIsGbkWithCrLfAndReadsBack) {
    // The values hold the characters that need quoting in delimited text: a comma, a line break
    // and double quotes. The second contact also has empty fields between filled ones.
    const std::vector<Texts> contacts = {
        {"张三", "Acme, Inc.", "z@example.com", "010-1", "010-2", "北京", "客户", "line1\nline2"},
        {"O'Brien", "", "", "", "", "", "", "say \"hi\""},
    };
    for (const Texts& t : contacts)
        m_book->Add(t);
    Answer(Path("out.csv"));
    ASSERT_TRUE(m_transfer->exportFile());
    const std::string bytes = fax::test::readFile(Path("out.csv"));
    const std::string firstLine = Gbk("姓名,公司,邮件,传真,电话,住址,类别,备注\r\n");
    EXPECT_EQ(bytes.substr(0, firstLine.size()), firstLine);
    // The two characters of the name take two bytes each in GBK, which with the comma makes the
    // five bytes compared.
    EXPECT_EQ(bytes.substr(firstLine.size(), 5), Gbk("张三,"));

    // The file goes back in unchanged, commas, quotes and line breaks included.
    TestBook other(Path("other.fad"));
    // The chooser is static, so this second transfer takes its answers from the same queue as the
    // fixture's own.
    CFaxDialTransfer transfer(other);
    Answer(Path("out.csv"));
    std::string path;
    std::vector<std::string> columns;
    ASSERT_TRUE(transfer.importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns));
    EXPECT_EQ(columns, kTitles);
    // The titles just read are passed back unchanged as the mapping, which puts each column into
    // the field it was exported from.
    ASSERT_TRUE(transfer.importFile(CFaxDialTransfer::IMPORT_TEXT, path, columns));
    std::vector<Texts> reimported;
    for (const auto* e : other.Entries())
        reimported.push_back(TextsOf(*e));
    EXPECT_EQ(reimported, contacts);
}

// Reading the file with a separate tool keeps an error shared by this system's writer and reader
// from going unnoticed. The phone number must come back as a quoted string rather than a number,
// and empty fields as empty strings rather than null.
TEST_F(TransferTest, SpreadsheetExportReadsBackInAnIndependentReader) {
    REQUIRE_SHEET_TOOL();
    m_book->Add({"张三", "Acme", "z@example.com", "", "13800138000", "", "", "O'Brien's"});
    Answer(Path("book.xlsx"));
    ASSERT_TRUE(m_transfer->exportFile());
    const dialio::ToolRun run =
        dialio::Run({"/usr/bin/python3", dialio::SheetTool(), "read", Path("book.xlsx")});
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              R"({"sheets": ["Sheet1"], "rows": [["姓名", "公司", "邮件", "传真", "电话", )"
              R"("住址", "类别", "备注"], ["张三", "Acme", "z@example.com", "", "13800138000", )"
              R"("", "", "O'Brien's"]]})"
              "\n");
}

// The directory does not exist and the export does not create it. Both formats are tried, and each
// has to name the chosen path in its error.
TEST_F(TransferTest, ExportThatCannotWriteFails) {
    m_book->Add({"张三", "", "", "", "", "", "", ""});
    for (const char* name : {"missing/book.csv", "missing/book.xls"}) {
        SCOPED_TRACE(name);
        Answer(Path(name));
        EXPECT_FALSE(m_transfer->exportFile());
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(Path(name)), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
    }
}

// ---- whole books ----

class BookTransfer : public TransferTest {
protected:
    // A book file of this system elsewhere, holding one contact.
    std::string MakeBookFile(const std::string& name, const std::string& contact) {
        // A separate TestBook writes the file, so m_book's store is not touched. A test that wants
        // m_book to hold this contact has to call loadBook afterwards. On a new path no ".bak"
        // appears, since there is nothing to copy yet.
        TestBook book(Path(name));
        book.Add({contact, "", "", "", "", "", "", ""});
        EXPECT_TRUE(book.saveBook());
        EXPECT_TRUE(book.saved);
        return Path(name);
    }
};

TEST_F(BookTransfer, ImportBookReplacesTheBookAndKeepsTheOldOneAsBak) {
    const std::string old = MakeBookFile("FaxDial.fad", "old contact");
    const std::string oldBytes = fax::test::readFile(old);
    // The fixture's book was built before this file existed, so it is loaded now to hold the old
    // contact.
    m_book->loadBook();
    const std::string chosen = MakeBookFile("chosen.fad", "imported contact");

    Answer(chosen);
    ASSERT_TRUE(m_transfer->importBook());
    EXPECT_EQ(fax::test::readFile(old + ".bak"), oldBytes);
    // The chosen file is taken over byte for byte, not written anew from the store. No 1000 is
    // logged, because contacts are not added one by one.
    EXPECT_EQ(fax::test::readFile(old), fax::test::readFile(chosen));
    ASSERT_EQ(m_book->Entries().size(), 1u);
    EXPECT_EQ(m_book->Entries()[0]->name, "imported contact");
    EXPECT_EQ(m_book->codes, (std::vector<int>{1001, 1003}));
    EXPECT_EQ(m_dialogs.back().initialName, "*.fad");
}

TEST_F(BookTransfer, ImportBookRefusesAFileThatIsNoBook) {
    const std::string old = MakeBookFile("FaxDial.fad", "old contact");
    const std::string oldBytes = fax::test::readFile(old);
    m_book->loadBook();
    fax::test::writeFile(Path("foreign.fad"), std::string(400, 'x'));
    // A book of this format under another password does not open either.
    CFaxDialConfig::SetBookPassword("another");
    const std::string otherKey = MakeBookFile("otherkey.fad", "secret");
    CFaxDialConfig::ResetBookPassword();
    // A book of this system whose header asks for the largest count of key rounds.
    const std::string endless = MakeBookFile("endless.fad", "slow");
    std::string bytes = fax::test::readFile(endless);
    // Four 0xFF bytes read as 4294967295 in either byte order, far above the limit of 10000000.
    // The count has its own message, so this case is told apart from a file that is no book.
    bytes.replace(120, 4, "\xFF\xFF\xFF\xFF");
    fax::test::writeFile(endless, bytes);

    const std::pair<std::string, const char*> cases[] = {
        {Path("foreign.fad"), "not an address book of this system"},
        {otherKey, "not an address book of this system"},
        {endless, "more key rounds than the 10000000 this system allows"},
    };
    for (const auto& [chosen, reason] : cases) {
        SCOPED_TRACE(chosen);
        Answer(chosen);
        EXPECT_FALSE(m_transfer->importBook());
        EXPECT_NE(FaxErrorHelper::getErrorMessage().find(reason), std::string::npos)
            << FaxErrorHelper::getErrorMessage();
        // A refusal has to come before any change: the book file keeps its bytes, no backup
        // appears, the store keeps its contact and nobody is notified.
        EXPECT_EQ(fax::test::readFile(old), oldBytes);
        EXPECT_FALSE(fs::exists(old + ".bak"));
        EXPECT_EQ(m_book->Entries().size(), 1u);
        EXPECT_TRUE(m_book->codes.empty());
    }
    EXPECT_FALSE(m_transfer->importBook()) << "cancelled";
}

TEST_F(BookTransfer, ExportBookCopiesTheSavedFile) {
    const std::string book = MakeBookFile("FaxDial.fad", "saved contact");
    Answer(Path("copy.fad"));
    ASSERT_TRUE(m_transfer->exportBook());
    EXPECT_EQ(fax::test::readFile(Path("copy.fad")), fax::test::readFile(book));
    // The export asks the book once to carry out its pending removals.
    EXPECT_EQ(m_book->removalsApplied, 1);

    // Choosing the book's own file must not remove it.
    const std::string bytes = fax::test::readFile(book);
    // Source and target are the same file here. Clearing the target before copying would destroy
    // the only copy, so the export has to succeed and leave the bytes alone.
    Answer(book);
    EXPECT_TRUE(m_transfer->exportBook());
    EXPECT_EQ(fax::test::readFile(book), bytes);

    // A book never saved has no file to copy.
    TestBook unsaved(Path("unsaved.fad"));
    CFaxDialTransfer transfer(unsaved);
    Answer(Path("copy2.fad"));
    // The export copies the file on disk and does not save the store first, so a book without a
    // file fails. No empty target may be left behind.
    EXPECT_FALSE(transfer.exportBook());
    EXPECT_FALSE(fs::exists(Path("copy2.fad")));
}

TEST_F(BookTransfer, FailedExportLeavesTheFileThatWasThere) {
    // A text longer than a worksheet cell holds fails the spreadsheet half-way.
    m_book->Add({std::string(40000, 'x'), "", "", "", "", "", "", ""});
    // The second name checks the lowercased extension: the export would write to "Old.xls", and
    // the chosen "Old.XLS" must keep its contents too.
    for (const char* chosen : {"old.xls", "Old.XLS"}) {
        SCOPED_TRACE(chosen);
        fax::test::writeFile(Path(chosen), "the old sheet");
        Answer(Path(chosen));
        EXPECT_FALSE(m_transfer->exportFile());
        EXPECT_EQ(fax::test::readFile(Path(chosen)), "the old sheet");
    }

    // A book never saved has no file to copy over the chosen one.
    fax::test::writeFile(Path("old.fad"), "the old book");
    TestBook unsaved(Path("unsaved.fad"));
    CFaxDialTransfer transfer(unsaved);
    Answer(Path("old.fad"));
    EXPECT_FALSE(transfer.exportBook());
    EXPECT_EQ(fax::test::readFile(Path("old.fad")), "the old book");
}

// ---- the system address book ----

TEST_F(TransferTest, WabImportAddsEveryContactOfTheTree) {
    std::string path;
    std::vector<std::string> columns;
    // With an empty path the first phase only names the source. There is no file to pick, so no
    // dialog is shown.
    ASSERT_TRUE(m_transfer->importFile(CFaxDialTransfer::IMPORT_WAB, path, columns));
    EXPECT_EQ(path, "WAB");
    EXPECT_TRUE(m_dialogs.empty());

    path = "wab";
    ASSERT_TRUE(m_transfer->importFile(CFaxDialTransfer::IMPORT_WAB, path, columns));
    const auto entries = m_book->Entries();
    ASSERT_EQ(entries.size(), 4u);
    const Physics::ENTRY_DATA& alice = *entries[0];
    EXPECT_EQ(alice.name, "Alice");
    // The nickname is left empty when the source has none, unlike the text import, which repeats
    // the name there.
    EXPECT_EQ(alice.nickname, "");
    EXPECT_EQ(alice.fax, "");  // only a home fax: it goes to the home fax field
    EXPECT_EQ(alice.homeFax, "home-fax-a");
    EXPECT_EQ(alice.email, "alice@example.com");
    const Physics::ENTRY_DATA& bob = *entries[1];
    EXPECT_EQ(std::vector<std::string>({bob.name, bob.nickname, bob.fax, bob.phone, bob.homePhone,
                                        bob.homeFax, bob.mobile, bob.email, bob.company}),
              std::vector<std::string>({"Bob 王", "Bobby", "010-1", "010-2", "010-3", "010-4",
                                        "139", "bob@example.com", "Acme"}));
    EXPECT_EQ(bob.address, "") << "home city is read but not carried";
    // A second "Alice" stays a contact of her own: contacts with equal names are not merged.
    EXPECT_EQ(entries[2]->name, "Alice");
    EXPECT_EQ(entries[3]->name, "Dave");
    for (const auto* e : entries)
        EXPECT_EQ(e->groupId, 1000u);
    // Added in memory only: no save, no reload.
    EXPECT_EQ(m_book->codes, (std::vector<int>{1000, 1000, 1000, 1000, 1003}));
    EXPECT_FALSE(m_book->saved);
    // Zero outstanding means that the import has given back what it obtained from the provider.
    EXPECT_EQ(m_provider.outstanding(), 0);
}

// The path is already set, so this goes straight to the second phase. The call fails without a
// provider, yet the lists are still rebuilt once.
TEST_F(TransferTest, WabImportWithoutProviderAddsNothing) {
    SetProviderPath(std::nullopt);
    std::string path = "wab";
    std::vector<std::string> columns;
    EXPECT_FALSE(m_transfer->importFile(CFaxDialTransfer::IMPORT_WAB, path, columns));
    EXPECT_TRUE(m_book->Entries().empty());
    EXPECT_EQ(m_book->codes, (std::vector<int>{1003}));
}

// An unknown kind is turned away in either phase, with an empty or a filled path, before a dialog
// opens. Unlike a failed import of a known kind, it does not even log the closing 1003.
TEST_F(TransferTest, UnknownKindsFail) {
    std::string path;
    std::vector<std::string> columns;
    EXPECT_FALSE(m_transfer->importFile(3, path, columns));
    path = "x.csv";
    EXPECT_FALSE(m_transfer->importFile(-1, path, columns));
    EXPECT_TRUE(m_dialogs.empty());
    EXPECT_TRUE(m_book->codes.empty());
}

}  // namespace
