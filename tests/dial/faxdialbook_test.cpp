// Reading and writing whole book files, checked against an independent implementation.
#include "dial/dialcrypto.h"
#include "dial/dialfields.h"
#include "dial/faxdialconfig.h"
#include "dial/faxdialphysics.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include "dialtestutil.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace dialtest;
using fax::dial::MakeTime;

namespace {

// The encrypted body starts at this offset. Header fields the tests touch, little-endian where
// they are numbers: signatures at 0 and 4, flags at 8, master seed at 16, CBC start vector at 32,
// group count at 48, entry count at 52, SHA-256 of the plain body at 56, a further seed at 88 and
// the key rounds at 120.
constexpr std::size_t kHeader = Physics::HEADER_SIZE;

// Hashes are compared as text so that a failed check prints readable digits.
std::string Hex(const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Takes two digits at a time: "0aff" gives the bytes 10 and 255. A single digit left at the end is
// ignored.
Bytes FromHex(const std::string& hex) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

class BookFileTest : public DialDirTest {
protected:
    void SetUp() override {
        DialDirTest::SetUp();
        // The password setting is changed through static calls and outlasts a store, so it is put
        // back to the default both before and after each test.
        CFaxDialConfig::ResetBookPassword();
    }
    void TearDown() override { CFaxDialConfig::ResetBookPassword(); }

    // Two groups and three contacts covering texts in Chinese, member lists, a protected text
    // and a contact that is named like the meta entries.
    void FillSample(Physics& store) {
        // The store needs its key before it can be saved. An ASSERT in this helper ends only the
        // helper, not the test that called it.
        ASSERT_EQ(store.SetBookPassword(), Physics::BOOK_SUCCESS);
        auto customers = Group(0, "客户");
        customers.text = "VIP";
        customers.created = MakeTime(2019, 3, 4, 5, 6, 7);
        ASSERT_TRUE(store.InsertGroup(&customers));
        auto friends = Group(0, "Friends", 1);
        ASSERT_TRUE(store.InsertGroup(&friends));
        // The groups were inserted with id 0 and the store gave them ids, so these have to be read
        // back before a contact can refer to them.
        m_group1 = store.GetGroup(0)->id;
        m_group2 = store.GetGroup(1)->id;

        auto zhang = Contact(m_group1, "张三");
        zhang.fax = "010-12345678";
        zhang.company = "华为";
        zhang.email = "zs@example.com";
        zhang.notes = "备注 第二行";
        zhang.memberGroups[0] = m_group1;
        zhang.memberGroups[1] = m_group2;
        zhang.protectedText = "secret";
        zhang.created = MakeTime(2020, 5, 6, 7, 8, 9);
        ASSERT_TRUE(store.InsertEntry(&zhang));
        // Shares its name with the meta entries but is an ordinary contact: it must survive the
        // filter that takes those out on saving and opening.
        auto system = Contact(m_group2, "SYSTEM");
        ASSERT_TRUE(store.InsertEntry(&system));
        auto many = Contact(m_group1, "Many");
        // Thirteen ids, 100 to 112, so that a list longer than the two of the first contact is
        // written in full.
        for (std::uint32_t i = 0; i < 13; ++i)
            many.memberGroups[i] = 100 + i;
        ASSERT_TRUE(store.InsertEntry(&many));
    }

    std::string SaveSample(const std::string& name = "book.fad") {
        Physics store;
        FillSample(store);
        const std::string path = Path(name);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(store.SaveBook(path.c_str(), nullptr), Physics::BOOK_SUCCESS);
        return path;
    }

    std::uint32_t Open(const std::string& path, Physics& store) {
        // Takes the key from the current setting each time. A test can therefore change the
        // setting and call this again to try another password on the same store; calling OpenBook
        // directly keeps the key the store already has.
        EXPECT_EQ(store.SetBookPassword(), Physics::BOOK_SUCCESS);
        return store.OpenBook(path.c_str());
    }

    std::uint32_t m_group1 = 0;
    std::uint32_t m_group2 = 0;
};

TEST_F(BookFileTest, SavedBookIsReadByIndependentImplementation) {
    REQUIRE_PYTHON();
    Physics store;
    FillSample(store);
    const std::string path = Path("book.fad");
    unsigned char hash[32];
    // The second argument receives the hash of the finished file, header included. It is not the
    // hash stored at offset 56, which covers the plain body only.
    ASSERT_EQ(store.SaveBook(path.c_str(), hash), Physics::BOOK_SUCCESS);
    EXPECT_EQ(store.GetEntryCount(), 3u) << "meta entries must be taken out after the save";

    const Bytes file = ReadBytes(path);
    unsigned char fileHash[32];
    fax::dial::Sha256(file.data(), file.size(), fileHash);
    EXPECT_EQ(Hex(hash, 32), Hex(fileHash, 32));
    // After a save the store keeps the header it has just written.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + kHeader, store.GetHeader().begin()));

    const PythonRun run = RunFadBook({"dump", path, "qubek"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The columns are groups, entries, format version, key rounds and flags.
    EXPECT_EQ(Lines(run.out, 'H'),
              std::vector<std::string>{"H\t2\t6\t00030003\t6000\t3"});  // 3 contacts + 3 meta
    const std::string g1 = std::to_string(m_group1), g2 = std::to_string(m_group2);
    EXPECT_EQ(Lines(run.out, 'G'),
              (std::vector<std::string>{"G\t" + g1 + "\t客户\tVIP\t0\t2019-03-04 05:06:07",
                                        "G\t" + g2 + "\tFriends\t\t1\t0000-00-00 00:00:00"}));
    // Empty columns stand for texts that were not set, and the all-zero date for a time that was
    // not set. The contact named SYSTEM has to show up here and not among the meta entries.
    EXPECT_EQ(Lines(run.out, 'E'),
              (std::vector<std::string>{
                  "E\t" + g1 + "\t张三\t010-12345678\t华为\tzs@example.com\t备注 第二行\t" + g1 +
                      "," + g2 + "\tsecret\t2020-05-06 07:08:09",
                  "E\t" + g2 + "\tSYSTEM\t\t\t\t\t\t\t0000-00-00 00:00:00",
                  "E\t" + g1 + "\tMany\t\t\t\t\t100,101,102,103,104,105,106,107,108,109,110,111," +
                      "112\t\t0000-00-00 00:00:00"}));

    const auto meta = Lines(run.out, 'M');
    ASSERT_EQ(meta.size(), 3u);
    // The dump prints meta data in hex, so 208 digits are 104 zero bytes.
    EXPECT_EQ(meta[0], "M\tSimple UI State\t" + std::string(208, '0'));
    EXPECT_EQ(meta[1], "M\tDefault User Name\t00");
    const std::string prefix = "M\tCustom KVP\t";
    ASSERT_EQ(meta[2].rfind(prefix, 0), 0u);
    const Bytes kvp = FromHex(meta[2].substr(prefix.size()));
    const std::string kvpText(kvp.begin(), kvp.end());
    // Ten characters of lead text, 32 hex digits and the closing zero byte, 43 in all.
    ASSERT_EQ(kvpText.size(), 10u + 32u + 1u);
    EXPECT_EQ(kvpText.substr(0, 10), "32 0 0 0 @");
    // Searching from position 10, the first character that is no hex digit must be the zero byte
    // at 42, which proves that exactly 32 digits lie between.
    EXPECT_EQ(kvpText.find_first_not_of("0123456789abcdef", 10), 42u);
    EXPECT_EQ(kvpText.back(), '\0');
}

TEST_F(BookFileTest, ReopenedBookHasTheSavedContents) {
    Physics saved;
    FillSample(saved);
    const std::string path = Path("book.fad");
    ASSERT_EQ(saved.SaveBook(path.c_str(), nullptr), Physics::BOOK_SUCCESS);

    Physics store;
    ASSERT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    ASSERT_EQ(store.GetGroupCount(), 2u);
    EXPECT_EQ(store.GetGroup(0)->name, "客户");
    EXPECT_EQ(store.GetGroup(0)->text, "VIP");
    EXPECT_EQ(store.GetGroup(1)->level, 1);
    EXPECT_EQ(EntryNames(store), (std::vector<std::string>{"张三", "SYSTEM", "Many"}));
    // The first store still holds what was saved, so it serves as the expected value for each
    // contact, ids included.
    for (std::uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* before = saved.GetEntry(i);
        const auto* after = store.GetEntry(i);
        EXPECT_EQ(after->id, before->id);
        EXPECT_EQ(after->groupId, before->groupId);
        EXPECT_EQ(after->memberGroups, before->memberGroups);
        EXPECT_EQ(after->fax, before->fax);
        EXPECT_EQ(after->notes, before->notes);
        EXPECT_EQ(after->created, before->created);
        EXPECT_EQ(after->protectedLength, before->protectedLength);
        EXPECT_EQ(after->accessed, MakeTime(2004, 1, 1, 0, 0, 0)) << "not kept in the file";
    }
    // The length of "secret" can be read without unprotecting the text.
    EXPECT_EQ(store.GetEntry(0)->protectedLength, 6u);
    // Read back, the protected text stays protected in the store and is the saved one.
    EXPECT_EQ(store.GetEntry(0)->protectedText.find("secret"), std::string::npos);
    // GetEntry shows the entry as it is stored; CopyEntry is the way to the readable protected
    // text.
    Physics::ENTRY_DATA readable;
    ASSERT_TRUE(store.CopyEntry(0, &readable));
    EXPECT_EQ(readable.protectedText, "secret");
    EXPECT_EQ(store.GetCipher(), Physics::CIPHER_AES);
    const Bytes file = ReadBytes(path);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + kHeader, store.GetHeader().begin()));
}

// A book of several megabytes: records cross the pieces a save is written in, and one record
// alone is larger than a piece.
TEST_F(BookFileTest, LargeBookIsWrittenWholeAndReadBack) {
    REQUIRE_PYTHON();
    Physics store;
    ASSERT_EQ(store.SetBookPassword(), Physics::BOOK_SUCCESS);
    auto group = Group(0, "客户");
    ASSERT_TRUE(store.InsertGroup(&group));
    const std::uint32_t g = store.GetGroup(0)->id;
    // With notes of 700 to 736 bytes per contact and one of 1.5 MiB, the file passes the 4 MiB
    // that is asserted after the save.
    constexpr int kContacts = 3000;
    std::vector<std::string> expected;
    for (int i = 0; i < kContacts; ++i) {
        auto e = Contact(g, "联系人" + std::to_string(i));
        // The serial is padded by its offset, so all numbers have the same length: contact 7 gets
        // 010-61000007.
        e.fax = "010-6" + std::to_string(1000000 + i);
        // Lengths that vary, so records end at every offset within a cipher block.
        e.notes = i == 1234 ? std::string(1536 * 1024 + 7, 'n')
                            : std::string(700 + i % 37, static_cast<char>('a' + i % 26));
        // Only every fifth contact has a protected text, so entries with and without one alternate
        // in the file.
        e.protectedText = i % 5 ? "" : "secret " + std::to_string(i);
        ASSERT_TRUE(store.InsertEntry(&e));
        expected.push_back("E\t" + std::to_string(g) + "\t" + e.name + "\t" + e.fax + "\t\t\t" +
                           e.notes + "\t\t" + e.protectedText + "\t0000-00-00 00:00:00");
    }
    const std::string path = Path("large.fad");
    unsigned char hash[32];
    ASSERT_EQ(store.SaveBook(path.c_str(), hash), Physics::BOOK_SUCCESS);

    const Bytes file = ReadBytes(path);
    // Makes sure the book is really larger than the pieces and than the size limit used at the end
    // of this test.
    ASSERT_GT(file.size(), std::size_t{4} << 20);
    unsigned char fileHash[32];
    fax::dial::Sha256(file.data(), file.size(), fileHash);
    EXPECT_EQ(Hex(hash, 32), Hex(fileHash, 32));
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + kHeader, store.GetHeader().begin()));

    const PythonRun run = RunFadBook({"dump", path, "qubek"});
    // Cut short, as the whole dump runs to megabytes.
    ASSERT_EQ(run.status, 0) << run.out.substr(0, 200);
    const auto lines = Lines(run.out, 'E');
    ASSERT_EQ(lines.size(), expected.size());
    // Compared with == inside ASSERT_TRUE, so a mismatch names the contact and does not print a
    // note of 1.5 MiB. ASSERT stops at the first difference.
    for (std::size_t i = 0; i < lines.size(); ++i)
        ASSERT_TRUE(lines[i] == expected[i]) << "contact " << i;

    Physics reopened;
    ASSERT_EQ(Open(path, reopened), Physics::BOOK_SUCCESS);
    ASSERT_EQ(reopened.GetEntryCount(), static_cast<std::uint32_t>(kContacts));
    EXPECT_EQ(reopened.GetEntry(1234)->notes.size(), 1536u * 1024 + 7);
    Physics::ENTRY_DATA readable;
    // 2995 is divisible by 5, so this contact is one of those with a protected text.
    ASSERT_TRUE(reopened.CopyEntry(kContacts - 5, &readable));
    EXPECT_EQ(readable.protectedText, "secret " + std::to_string(kContacts - 5));

    // A body that is not this book's, found out only by its hash after its records were read,
    // leaves the open book as it was: one changed block in the middle, and a wrong password.
    Bytes damaged = file;
    // Changes one bit well past the header, so the header checks still pass.
    damaged[file.size() / 2] ^= 0x20;
    WriteBytes(Path("damaged.fad"), damaged);
    // Looks at the count, the largest record and the group, so a table that was replaced even in
    // part by the failed open would show.
    const auto unchanged = [&] {
        EXPECT_EQ(reopened.GetEntryCount(), static_cast<std::uint32_t>(kContacts));
        EXPECT_EQ(reopened.GetEntry(1234)->notes.size(), 1536u * 1024 + 7);
        EXPECT_EQ(reopened.GetGroup(0)->name, "客户");
    };
    EXPECT_EQ(reopened.OpenBook(Path("damaged.fad").c_str()), Physics::BOOK_WRONG_KEY);
    unchanged();
    // Open hands the new setting to the store, so the undamaged file now meets a key that does not
    // fit.
    CFaxDialConfig::SetBookPassword("wrong");
    EXPECT_EQ(Open(path, reopened), Physics::BOOK_WRONG_KEY);
    unchanged();
    CFaxDialConfig::ResetBookPassword();

    // A disk that fills up part way through leaves the saved book as it was and the store
    // without its meta entries.
    {
        // The limit of 1 MiB lies below the size of the book, so writing starts and then fails
        // part way.
        fax::test::FileSizeLimit full(std::size_t{1} << 20);
        EXPECT_EQ(store.SaveBook(path.c_str(), nullptr), Physics::BOOK_WRITE_FAILED);
    }
    // ASSERT_GT above showed this file to be over 4 MiB, hence a plain comparison without printing
    // the bytes.
    EXPECT_TRUE(ReadBytes(path) == file);
    EXPECT_EQ(store.GetEntryCount(), static_cast<std::uint32_t>(kContacts));
}

TEST_F(BookFileTest, EverySaveHasNewSeedsAndOneMoreCustomValue) {
    REQUIRE_PYTHON();
    Physics store;
    FillSample(store);
    const std::string first = Path("first.fad"), second = Path("second.fad");
    ASSERT_EQ(store.SaveBook(first.c_str(), nullptr), Physics::BOOK_SUCCESS);
    // Same store and same contents, so the differences between the two files come from the saving
    // itself.
    ASSERT_EQ(store.SaveBook(second.c_str(), nullptr), Physics::BOOK_SUCCESS);

    const Bytes a = ReadBytes(first), b = ReadBytes(second);
    EXPECT_GT(b.size(), a.size()) << "the second file holds one more custom value entry";
    // The first range, 16 to 47, holds the master seed and the start vector; the second, 88 to
    // 119, the seed further on. Both must be drawn anew for each save.
    for (const auto& [off, len] : {std::pair{16, 32}, {88, 32}})
        EXPECT_FALSE(std::equal(a.begin() + off, a.begin() + off + len, b.begin() + off));
    // Two unrelated ciphertexts agree in about one byte of 256 by chance. The bound of one in
    // twenty leaves ample room for that and still fails if a large part of the body repeats. The
    // loop runs over the first file, which is the shorter one.
    std::size_t same = 0;
    for (std::size_t i = kHeader; i < a.size(); ++i)
        same += a[i] == b[i];
    EXPECT_LT(same, (a.size() - kHeader) / 20);

    // The usual three meta entries and the additional custom value of the second save.
    EXPECT_EQ(Lines(RunFadBook({"dump", second, "qubek"}).out, 'M').size(), 4u);
    for (const std::string& path : {first, second}) {
        Physics reopened;
        ASSERT_EQ(Open(path, reopened), Physics::BOOK_SUCCESS);
        EXPECT_EQ(EntryNames(reopened), (std::vector<std::string>{"张三", "SYSTEM", "Many"}));
        // Opening forgets the custom values: the next save writes one again.
        const std::string again = path + ".again";
        ASSERT_EQ(reopened.SaveBook(again.c_str(), nullptr), Physics::BOOK_SUCCESS);
        // Three for both files, also for the second one, which held four before it was opened.
        EXPECT_EQ(Lines(RunFadBook({"dump", again, "qubek"}).out, 'M').size(), 3u);
    }
}

TEST_F(BookFileTest, BookWrittenByIndependentImplementationOpens) {
    REQUIRE_PYTHON();
    const std::string path = Path("py.fad");
    // The arguments after the password are the key rounds and the format version.
    ASSERT_EQ(RunFadBook({"build", path, "qubek", "6000", "0x00030003"}).status, 0);

    Physics store;
    ASSERT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    ASSERT_EQ(store.GetGroupCount(), 2u);
    EXPECT_EQ(store.GetGroup(0)->id, 7u);
    EXPECT_EQ(store.GetGroup(0)->name, "客户");
    EXPECT_EQ(store.GetGroup(0)->created, MakeTime(2019, 3, 4, 5, 6, 7));
    EXPECT_EQ(store.GetGroup(0)->expires, MakeTime(4092, 12, 28, 23, 59, 59));
    // The script wrote this group without an id. The store must not give it 0 or 0xFFFFFFFF, nor
    // the 7 that the first group already has.
    const std::uint32_t newId = store.GetGroup(1)->id;
    EXPECT_TRUE(newId != 0 && newId != 0xFFFFFFFF && newId != 7) << "a group without id gets one";
    EXPECT_EQ(store.GetGroup(1)->level, 1) << "levels are normalised";

    // The meta entry of the file is dropped; the unknown field 43 did not end "Wang" early.
    ASSERT_EQ(EntryNames(store), (std::vector<std::string>{"张三", "Li", "Wang"}));
    // The file gives this contact the id bytes 1 to 16, and they must arrive unchanged and in
    // order.
    const auto* zhang = store.GetEntry(0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zhang->id[i], i + 1);
    EXPECT_EQ(zhang->groupId, 7u);
    EXPECT_EQ(zhang->company, "华为");
    EXPECT_EQ(zhang->email, "zs@example.com");
    EXPECT_EQ(zhang->memberGroups[0], 7u);
    // Slots behind the last member are zero, so the list here has one member.
    EXPECT_EQ(zhang->memberGroups[1], 0u);
    EXPECT_EQ(zhang->protectedLength, 6u);
    EXPECT_EQ(zhang->created, MakeTime(2020, 5, 6, 7, 8, 9));
    // This contact comes in under the special group id for contacts that are known by their member
    // list; its own groups are in memberGroups.
    EXPECT_EQ(store.GetEntry(1)->groupId, Physics::MEMBER_LIST_GROUP_ID);
    EXPECT_EQ(store.GetEntry(1)->memberGroups[1], 9u);
    EXPECT_EQ(store.GetEntry(2)->groupId, 7u);
    // Compared with an all-zero id, which is what an entry would have if none had been assigned.
    EXPECT_NE(store.GetEntry(2)->id, (std::array<unsigned char, 16>{})) << "given a new id";
}

TEST_F(BookFileTest, OlderFieldNumberingIsReadAndWrittenBackInTheCurrentOne) {
    REQUIRE_PYTHON();
    const std::string path = Path("old.fad");
    // Version 0x00030002 selects the older field numbers, and 100 rounds differ from the default,
    // so the store must take the number from the file.
    ASSERT_EQ(RunFadBook({"build", path, "qubek", "100", "0x00030002"}).status, 0);

    Physics store;
    ASSERT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    EXPECT_EQ(store.GetRounds(), 100u);
    // The entry without a member list has no group and is refused.
    ASSERT_EQ(EntryNames(store), std::vector<std::string>{"张三"});
    // Email, company and notes are checked one by one, because a wrong numbering would put a text
    // into another field and not lose it.
    const auto* zhang = store.GetEntry(0);
    EXPECT_EQ(zhang->groupId, Physics::MEMBER_LIST_GROUP_ID);
    EXPECT_EQ(zhang->email, "zs@example.com");
    EXPECT_EQ(zhang->company, "华为");
    EXPECT_EQ(zhang->notes, "备注");
    EXPECT_EQ(zhang->memberGroups[1], 11u);

    const std::string saved = Path("saved.fad");
    ASSERT_EQ(store.SaveBook(saved.c_str(), nullptr), Physics::BOOK_SUCCESS);
    const PythonRun run = RunFadBook({"dump", saved, "qubek"});
    ASSERT_EQ(run.status, 0);
    // The version has moved from 00030002 to 00030003 while the 100 rounds of the opened file are
    // kept. The four entries are one contact and three meta entries.
    EXPECT_EQ(Lines(run.out, 'H')[0], "H\t2\t4\t00030003\t100\t3");
    // 2077463160 is MEMBER_LIST_GROUP_ID in decimal, written out as the group of the contact; the
    // member list 7,11 is kept beside it.
    EXPECT_EQ(Lines(run.out, 'E'),
              std::vector<std::string>{"E\t2077463160\t张三\t010-12345678\t华为\tzs@example.com\t"
                                       "备注\t7,11\t\t2004-01-01 00:00:00"});
}

TEST_F(BookFileTest, ZeroRoundsAndFailedOpenResetsRounds) {
    REQUIRE_PYTHON();
    const std::string path = Path("zero.fad");
    ASSERT_EQ(RunFadBook({"build", path, "qubek", "0", "0x00030003"}).status, 0);
    Physics store;
    ASSERT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    // Zero is a valid number of rounds and is not replaced by the default.
    EXPECT_EQ(store.GetRounds(), 0u);
    EXPECT_EQ(store.GetEntryCount(), 3u);

    // A wrong key fails before the tables are touched, and forgets the file's rounds.
    CFaxDialConfig::SetBookPassword("wrong");
    EXPECT_EQ(Open(path, store), Physics::BOOK_WRONG_KEY);
    // The store had 0 rounds from the first open, so the default seen here comes from the failed
    // one.
    EXPECT_EQ(store.GetRounds(), Physics::DEFAULT_ROUNDS);
    EXPECT_EQ(store.GetEntryCount(), 3u);
}

TEST_F(BookFileTest, EmptyBookIsOneBlockOfPadding) {
    REQUIRE_PYTHON();
    Physics store;
    ASSERT_EQ(store.SetBookPassword(), Physics::BOOK_SUCCESS);
    const std::string path = Path("empty.fad");
    ASSERT_EQ(store.SaveBook(path.c_str(), nullptr), Physics::BOOK_SUCCESS);
    // CBC padding adds at least one byte and fills the block, so a body of 0 bytes becomes 16. It
    // also shows that a store without contacts gets no meta entries.
    EXPECT_EQ(ReadBytes(path).size(), kHeader + 16);
    const PythonRun run = RunFadBook({"dump", path, "qubek"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Lines(run.out, 'H')[0], "H\t0\t0\t00030003\t6000\t3");

    Physics reopened;
    EXPECT_EQ(Open(path, reopened), Physics::BOOK_SUCCESS);
    // The counts are unsigned, so a sum of 0 stands for two empty tables.
    EXPECT_EQ(reopened.GetGroupCount() + reopened.GetEntryCount(), 0u);
}

TEST_F(BookFileTest, BookPasswordIsASetting) {
    REQUIRE_PYTHON();
    // A password outside ASCII also checks that both implementations turn the text into the same
    // key bytes.
    CFaxDialConfig::SetBookPassword("另一个密码");
    const std::string path = SaveSample();
    EXPECT_EQ(RunFadBook({"dump", path, "另一个密码"}).status, 0);
    EXPECT_NE(RunFadBook({"dump", path, "qubek"}).status, 0);

    Physics store;
    ASSERT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    // An empty setting is refused and keeps the key that was set before.
    CFaxDialConfig::SetBookPassword("");
    EXPECT_EQ(store.SetBookPassword(), Physics::BOOK_WRONG_KEY);
    // OpenBook directly and not Open, since Open would ask for the empty setting again. Success
    // proves that the earlier key is still in place.
    EXPECT_EQ(store.OpenBook(path.c_str()), Physics::BOOK_SUCCESS);
    CFaxDialConfig::ResetBookPassword();
    // Open now hands over the default, which does not fit this book.
    EXPECT_EQ(Open(path, store), Physics::BOOK_WRONG_KEY);

    // The machine setting replaces the built-in default; an empty one leaves it. The machine
    // hive is this test's own, so tests running beside it keep the default.
    fax::platform::setInstallRootOverride(Path("install"));
    // A destructor does this, so the override goes away even when an ASSERT leaves the test early.
    // The root is put back first, so that the reset which follows no longer sees this test's
    // machine hive.
    struct RestoreRoot {
        ~RestoreRoot() {
            fax::platform::setInstallRootOverride(std::string());
            CFaxDialConfig::ResetBookPassword();
        }
    } restoreRoot;
    // The reset after the write makes the setting be taken from the machine value and drops what
    // SetBookPassword had put in its place.
    auto setMachineValue = [](const std::string& value) {
        ASSERT_TRUE(fax::platform::registry().setString(
            fax::platform::RegRoot::LocalMachine, "Software\\Ternwick\\FaxDesk",
            CFaxDialConfig::BOOK_PASSWORD_VALUE, value));
        CFaxDialConfig::ResetBookPassword();
    };
    setMachineValue("另一个密码");
    EXPECT_EQ(Open(path, store), Physics::BOOK_SUCCESS);
    setMachineValue("");
    // Compares the setting itself too, because the failed open below would look the same with some
    // other wrong password.
    EXPECT_EQ(CFaxDialConfig::GetBookPassword(), CFaxDialConfig::DEFAULT_BOOK_PASSWORD);
    EXPECT_EQ(Open(path, store), Physics::BOOK_WRONG_KEY);
}

TEST_F(BookFileTest, ArgumentsAndWriteFailuresKeepTheStore) {
    Physics store;
    FillSample(store);
    // Null and empty paths are turned down alike, before the store is changed.
    EXPECT_EQ(store.OpenBook(nullptr), Physics::BOOK_INVALID_ARGUMENT);
    EXPECT_EQ(store.OpenBook(""), Physics::BOOK_INVALID_ARGUMENT);
    EXPECT_EQ(store.SaveBook(nullptr, nullptr), Physics::BOOK_INVALID_ARGUMENT);
    EXPECT_EQ(store.SaveBook("", nullptr), Physics::BOOK_INVALID_ARGUMENT);
    EXPECT_EQ(store.OpenBook(Path("missing.fad").c_str()), Physics::BOOK_CANNOT_READ);
    // The directory does not exist, so this fails at creating the file and not while writing it.
    EXPECT_EQ(store.SaveBook(Path("no/such/dir/book.fad").c_str(), nullptr),
              Physics::BOOK_CANNOT_CREATE);
    EXPECT_EQ(EntryNames(store), (std::vector<std::string>{"张三", "SYSTEM", "Many"}))
        << "no meta entry is left behind by a failed save";
}

// --- damaged files -------------------------------------------------------------------------

struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    std::uint32_t expected;
};

TEST_F(BookFileTest, DamagedFilesGiveTheirResult) {
    const Bytes good = ReadBytes(SaveSample());
    // The cases below write at fixed offsets in the header and in the first blocks of the body, so
    // these have to exist.
    ASSERT_GT(good.size(), kHeader + 64);
    // In the flags at offset 8, bit 2 stands for AES and bit 8 for Twofish: 3 is a normal AES
    // book, 9 a Twofish one, 10 has both and 1 neither. A body of 0 bytes is a multiple of 16 and
    // therefore ends as a wrong key, not as a wrong size, while 1000 is 62 blocks and 8 bytes.
    // With 5999 rounds in place of 6000 another key comes out. Damage to the encrypted body cannot
    // be told from a wrong password, so both give BOOK_WRONG_KEY.
    const Damage cases[] = {
        {"intact", [](Bytes&) {}, Physics::BOOK_SUCCESS},
        {"empty file", [](Bytes& b) { b.clear(); }, Physics::BOOK_FILE_TOO_SHORT},
        {"123 bytes", [](Bytes& b) { b.resize(123); }, Physics::BOOK_FILE_TOO_SHORT},
        {"header only", [](Bytes& b) { b.resize(kHeader); }, Physics::BOOK_WRONG_KEY},
        {"signature 1", [](Bytes& b) { b[0] ^= 1; }, Physics::BOOK_UNKNOWN_SIGNATURE},
        {"signature 2 older", [](Bytes& b) { SetU32(b, 4, 0xB54BFB64); },
         Physics::BOOK_UNKNOWN_SIGNATURE},
        {"signature 2 66", [](Bytes& b) { SetU32(b, 4, 0xB54BFB66); },
         Physics::BOOK_UNSUPPORTED_FORMAT},
        {"signature 2 67", [](Bytes& b) { SetU32(b, 4, 0xB54BFB67); },
         Physics::BOOK_UNSUPPORTED_FORMAT},
        {"no cipher flag", [](Bytes& b) { SetU32(b, 8, 1); }, Physics::BOOK_INVALID_STRUCTURE},
        {"both cipher flags read as AES", [](Bytes& b) { SetU32(b, 8, 10); },
         Physics::BOOK_SUCCESS},
        {"Twofish flag on an AES body", [](Bytes& b) { SetU32(b, 8, 9); }, Physics::BOOK_WRONG_KEY},
        {"body not a multiple of 16", [](Bytes& b) { b.erase(b.end() - 8, b.end()); },
         Physics::BOOK_INVALID_FILE_SIZE},
        {"body of 1000 bytes", [](Bytes& b) { b.resize(kHeader + 1000); },
         Physics::BOOK_INVALID_FILE_SIZE},
        {"last block missing", [](Bytes& b) { b.erase(b.end() - 16, b.end()); },
         Physics::BOOK_WRONG_KEY},
        {"flipped byte in the first block", [](Bytes& b) { b[kHeader + 3] ^= 0x40; },
         Physics::BOOK_WRONG_KEY},
        {"flipped byte in the middle", [](Bytes& b) { b[kHeader + (b.size() - kHeader) / 2] ^= 1; },
         Physics::BOOK_WRONG_KEY},
        {"flipped byte in the padding", [](Bytes& b) { b[b.size() - 1] ^= 0x80; },
         Physics::BOOK_WRONG_KEY},
        {"contents hash", [](Bytes& b) { b[60] ^= 1; }, Physics::BOOK_WRONG_KEY},
        {"master seed", [](Bytes& b) { b[20] ^= 1; }, Physics::BOOK_WRONG_KEY},
        {"rounds", [](Bytes& b) { SetU32(b, 120, 5999); }, Physics::BOOK_WRONG_KEY},
        // Refused before a single round runs.
        {"rounds past the ceiling", [](Bytes& b) { SetU32(b, 120, Physics::MAX_ROUNDS + 1); },
         Physics::BOOK_TOO_MANY_ROUNDS},
        {"largest rounds", [](Bytes& b) { SetU32(b, 120, 0xFFFFFFFF); },
         Physics::BOOK_TOO_MANY_ROUNDS},
        // The hash covers the body only: more records than the body holds run past its end.
        {"group count too high", [](Bytes& b) { SetU32(b, 48, 3); },
         Physics::BOOK_INVALID_STRUCTURE},
        {"entry count too high", [](Bytes& b) { SetU32(b, 52, GetU32(b, 52) + 1); },
         Physics::BOOK_INVALID_STRUCTURE},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the undamaged bytes, so the changes do not add up.
        Bytes bytes = good;
        c.apply(bytes);
        const std::string path = Path("damaged.fad");
        WriteBytes(path, bytes);
        Physics store;
        EXPECT_EQ(Open(path, store), c.expected);
        // The successful cases must also deliver the contacts, without the three meta entries.
        if (c.expected == Physics::BOOK_SUCCESS) {
            EXPECT_EQ(store.GetEntryCount(), 3u);
        }
        // Holds for all cases: a good book was saved with the default rounds, and a failed open
        // drops what the header said, such as 5999.
        EXPECT_EQ(store.GetRounds(), Physics::DEFAULT_ROUNDS);
    }
}

// --- crafted bodies: every field read stays inside the body ---------------------------------

Bytes Field(std::uint16_t type, const Bytes& data) {
    // A field is a 16-bit type, a 32-bit size and the data, little-endian and without gaps.
    // Field(2, Text("G")) gives 02 00, 02 00 00 00, 47 00. The size starts as zeros and is filled
    // in next.
    Bytes f{static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8), 0, 0, 0, 0};
    SetU32(f, 2, static_cast<std::uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes U32Bytes(std::uint32_t v) {
    Bytes b(4);
    SetU32(b, 0, v);
    return b;
}

Bytes Text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    // Texts carry their closing zero byte, and it counts towards the field size.
    b.push_back(0);
    return b;
}

Bytes Members(std::uint32_t count, std::uint32_t present) {
    // The stated count and the ids really present are separate, so a list can claim more than it
    // has: Members(3, 2) is 12 bytes that say 3 but hold only 1000 and 1001.
    Bytes b = U32Bytes(count);
    for (std::uint32_t i = 0; i < present; ++i) {
        const Bytes id = U32Bytes(1000 + i);
        b.insert(b.end(), id.begin(), id.end());
    }
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Type 0xFFFF without data closes a record. It must stay above kGroup, which copies it, as globals
// of one source file are initialised from top to bottom.
const Bytes kEnd = Field(0xFFFF, {});
// A complete group with id 5 and name G; the entries below refer to it by that id.
const Bytes kGroup = Cat({Field(1, U32Bytes(5)), Field(2, Text("G")), kEnd});

// One plain body with the record counts that go into its header. The check looks at the opened
// store and may be empty; it runs only where the book is expected to open.
struct Crafted {
    const char* name;
    std::uint32_t groups;
    std::uint32_t entries;
    Bytes body;
    std::uint32_t expected;
    std::function<void(const Physics&)> check;
};

TEST_F(BookFileTest, CraftedBodiesAreReadWithinTheirFields) {
    REQUIRE_PYTHON();
    Bytes wrapping = Field(2, Text("x"));
    // Added to a position in the body, this size overflows 32 bits and could seem to lie inside.
    SetU32(wrapping, 2, 0xFFFFFFFF);
    Bytes pastEnd = Field(2, Text("x"));
    // Claims 100 bytes where the field has 2 and the end record behind it has 6.
    SetU32(pastEnd, 2, 100);
    // Has no zero byte, so the reader has to stop at the field size and must not run on into the
    // next field.
    Bytes unterminated = Field(2, {'a', 'b', 'c'});
    // The counts decide how much is read. With one group announced, the stray byte after it is
    // never looked at and the book opens; with two announced, the second record lacks its end and
    // the book is refused. A number, time or list shorter than it must be spoils the whole book,
    // whereas an unusable text or an entry with a bad group is only dropped and the open succeeds.
    const Crafted cases[] = {
        {"one group", 1, 0, kGroup, Physics::BOOK_SUCCESS,
         [](const Physics& s) { EXPECT_EQ(s.GetGroup(0)->name, "G"); }},
        {"size wraps around", 1, 0, Cat({wrapping, kEnd}), Physics::BOOK_INVALID_STRUCTURE, {}},
        {"size past the body", 1, 0, Cat({pastEnd, kEnd}), Physics::BOOK_INVALID_STRUCTURE, {}},
        {"field header cut", 1, 0, Cat({kGroup, Bytes{0xFF}}), Physics::BOOK_SUCCESS, {}},
        {"record without end",
         2,
         0,
         Cat({kGroup, Field(2, Text("H"))}),
         Physics::BOOK_INVALID_STRUCTURE,
         {}},
        {"short u32 field",
         1,
         0,
         Cat({Field(1, {5, 0}), kEnd}),
         Physics::BOOK_INVALID_STRUCTURE,
         {}},
        {"short time field",
         1,
         0,
         Cat({Field(3, {1, 2, 3}), kEnd}),
         Physics::BOOK_INVALID_STRUCTURE,
         {}},
        {"text ends at the field's end", 1, 0, Cat({unterminated, kEnd}), Physics::BOOK_SUCCESS,
         [](const Physics& s) { EXPECT_EQ(s.GetGroup(0)->name, "abc"); }},
        {"text with a four-byte sequence is dropped", 1, 0,
         Cat({Field(2, {'a', 0xF0, 0x9F, 0x98, 0x80, 0}), kEnd}), Physics::BOOK_SUCCESS,
         [](const Physics& s) { EXPECT_EQ(s.GetGroup(0)->name, ""); }},
        {"member list larger than its field",
         1,
         1,
         Cat({kGroup, Field(2, U32Bytes(5)), Field(42, Members(3, 2)), kEnd}),
         Physics::BOOK_INVALID_STRUCTURE,
         {}},
        {"member list without count",
         1,
         1,
         Cat({kGroup, Field(42, {1, 0}), kEnd}),
         Physics::BOOK_INVALID_STRUCTURE,
         {}},
        {"member list capped at 50", 1, 1,
         Cat({kGroup, Field(2, U32Bytes(5)), Field(42, Members(60, 60)), kEnd}),
         Physics::BOOK_SUCCESS,
         [](const Physics& s) {
             ASSERT_EQ(s.GetEntryCount(), 1u);
             // The list holds 1000 to 1059. The 50th slot has 1049, and the ten ids after it are
             // cut off.
             EXPECT_EQ(s.GetEntry(0)->memberGroups[49], 1049u);
             EXPECT_EQ(s.GetEntry(0)->groupId, 5u);
         }},
        {"entry with group 0xFFFFFFFF is refused", 1, 1,
         Cat({kGroup, Field(2, U32Bytes(0xFFFFFFFF)), Field(4, Text("n")), kEnd}),
         Physics::BOOK_SUCCESS, [](const Physics& s) { EXPECT_EQ(s.GetEntryCount(), 0u); }},
        {"stream of an entry is not restored", 1, 1,
         Cat({kGroup, Field(2, U32Bytes(5)), Field(20, {1, 2, 3}), kEnd}), Physics::BOOK_SUCCESS,
         [](const Physics& s) { EXPECT_TRUE(s.GetEntry(0)->binaryData.empty()); }},
    };
    for (const Crafted& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = Path("body.bin"), path = Path("crafted.fad");
        WriteBytes(body, c.body);
        // The script encrypts the body and writes a matching header, so hash and padding are right
        // and only the records themselves can cause a refusal. Ten rounds keep the key derivation
        // short.
        ASSERT_EQ(RunFadBook({"wrap", path, "qubek", "10", "0x00030003", std::to_string(c.groups),
                              std::to_string(c.entries), body})
                      .status,
                  0);
        Physics store;
        EXPECT_EQ(Open(path, store), c.expected);
        // An empty function converts to false, which skips the cases that have no check.
        if (c.check && c.expected == Physics::BOOK_SUCCESS)
            c.check(store);
    }
}

// --- Twofish ----------------------------------------------------------------------------------

TEST(BookCipher, Twofish256KnownAnswers) {
    struct Vector {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Vector vectors[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000",
         "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
        {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff",
         "00000000000000000000000000000000", "37527be0052334b89f0cfccae87cfa20"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const Bytes key = FromHex(v.key);
        Bytes data = FromHex(v.plain);
        // Encryption works in place and padding adds a full block to the 16 bytes of text, so the
        // buffer must hold 32.
        data.resize(32);
        const unsigned char iv[16] = {};
        std::size_t size = 0;
        ASSERT_EQ(fax::dial::CbcEncrypt(fax::dial::CbcCipher::Twofish256, key.data(), iv,
                                        data.data(), 16, &size),
                  fax::dial::CbcResult::Ok);
        EXPECT_EQ(size, 32u);
        EXPECT_EQ(Hex(data.data(), 16), v.cipher);  // first block with a zero IV is plain ECB
        std::size_t plain = 0;
        ASSERT_EQ(fax::dial::CbcDecrypt(fax::dial::CbcCipher::Twofish256, key.data(), iv,
                                        data.data(), 32, &plain),
                  fax::dial::CbcResult::Ok);
        // Only the bytes reported as plain text are compared, so padding that was not removed
        // would show as extra digits.
        EXPECT_EQ(Hex(data.data(), plain), v.plain);
    }
}

TEST_F(BookFileTest, TwofishBookIsReadAndSavedAgainWithTwofish) {
    REQUIRE_PYTHON();
    // Re-encrypt an AES book's plain body with Twofish under the key the independent
    // implementation derives for its header.
    const std::string aes = SaveSample("aes.fad");
    const std::string plainPath = Path("plain.bin");
    ASSERT_EQ(RunFadBook({"plain", aes, "qubek", plainPath}).status, 0);
    PythonRun keyRun = RunFadBook({"key", aes, "qubek"});
    ASSERT_EQ(keyRun.status, 0);
    // The first 64 digits of the output are the 32-byte key.
    const Bytes key = FromHex(keyRun.out.substr(0, 64));
    Bytes file = ReadBytes(aes);
    Bytes body = ReadBytes(plainPath);
    const std::size_t plainSize = body.size();
    // Padding adds between 1 and 16 bytes, so 16 more are enough for each body length.
    body.resize(plainSize + 16);
    std::size_t encrypted = 0;
    // Uses the start vector already in the header, at offset 32, since the reader will take it
    // from there.
    ASSERT_EQ(fax::dial::CbcEncrypt(fax::dial::CbcCipher::Twofish256, key.data(), &file[32],
                                    body.data(), plainSize, &encrypted),
              fax::dial::CbcResult::Ok);
    // Keeps the header and replaces the body. The hash at offset 56 covers the plain body, which
    // is the same, so only the flags have to change.
    file.resize(kHeader);
    file.insert(file.end(), body.begin(), body.begin() + static_cast<long>(encrypted));
    SetU32(file, 8, 9);
    const std::string twofish = Path("twofish.fad");
    WriteBytes(twofish, file);

    Physics store;
    ASSERT_EQ(Open(twofish, store), Physics::BOOK_SUCCESS);
    EXPECT_EQ(store.GetCipher(), Physics::CIPHER_TWOFISH);
    EXPECT_EQ(EntryNames(store), (std::vector<std::string>{"张三", "SYSTEM", "Many"}));

    const std::string again = Path("again.fad");
    ASSERT_EQ(store.SaveBook(again.c_str(), nullptr), Physics::BOOK_SUCCESS);
    Bytes saved = ReadBytes(again);
    // The store has remembered the cipher of the opened book and writes the Twofish flags again.
    EXPECT_EQ(GetU32(saved, 8), 9u);
    // Decrypt the new file outside the store: Twofish with the independently derived key.
    keyRun = RunFadBook({"key", again, "qubek"});
    // The new save drew new seeds, so the key of the first file no longer fits and is derived
    // again for this header.
    const Bytes newKey = FromHex(keyRun.out.substr(0, 64));
    std::size_t newPlain = 0;
    ASSERT_EQ(fax::dial::CbcDecrypt(fax::dial::CbcCipher::Twofish256, newKey.data(), &saved[32],
                                    saved.data() + kHeader, saved.size() - kHeader, &newPlain),
              fax::dial::CbcResult::Ok);
    unsigned char hash[32];
    // Hashes the decrypted bytes without padding and compares them with the 32 bytes at offset 56,
    // so the check does not depend on the store's own reader.
    fax::dial::Sha256(saved.data() + kHeader, newPlain, hash);
    EXPECT_TRUE(std::equal(hash, hash + 32, saved.begin() + 56));

    Physics reopened;
    ASSERT_EQ(Open(again, reopened), Physics::BOOK_SUCCESS);
    EXPECT_EQ(EntryNames(reopened), (std::vector<std::string>{"张三", "SYSTEM", "Many"}));

    // The cipher belongs to each store: a Twofish book opened in another one does not change what
    // this one writes.
    Physics fresh;
    FillSample(fresh);
    const std::string never = Path("never.fad");
    ASSERT_EQ(fresh.SaveBook(never.c_str(), nullptr), Physics::BOOK_SUCCESS);
    EXPECT_EQ(GetU32(ReadBytes(never), 8), 3u) << "a book never opened is saved with AES";
}

}  // namespace
