// What the client's commands and input controls decide without a window: the progress bar's
// shades, the characters dial-string and login-name edits take, the addresses a contact page may
// open, the stored form of the local access password and the states of the main document's
// commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "desk/app/deskcommands.h"
#include "desk/app/localpassword.h"
#include "desk/controls/inputrules.h"
#include "desk/controls/progresscolors.h"
#include "resources/commandids.h"
#include "tests/support/testfiles.h"

namespace {

// Light shades add 0x33 to a channel and dark ones subtract it, each starting from the shade
// before. A channel whose next step would leave 0 to 255 keeps its value while the others move on.
// In "dim", 0x40 darkens to 0x0D and then stays, since 0x0D is below the step, so dark1 equals
// dark2.
TEST(ProgressShades, FollowTheBaseColourChannelByChannel) {
    struct Row {
        const char* name;
        COLORREF base;
        COLORREF light1, light2, light3, dark1, dark2;
    };
    const Row rows[] = {
        // Blue 0xC8 + 51 = 0xFB; adding again would pass 255, so the channel stays.
        {"dark blue", 0xC80000, 0xFB3333, 0xFB6666, 0xFB9999, 0x950000, 0x620000},
        {"white", 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xCCCCCC, 0x999999},
        // A channel below the step is kept when darkening, not clipped to 0.
        {"dim", 0x203040, 0x536373, 0x8696A6, 0xB9C9D9, 0x20300D, 0x20300D},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ProgressShades s = progressShades(r.base, 0x000000, 0x808080);
        EXPECT_EQ(s.light1, r.light1);
        EXPECT_EQ(s.light2, r.light2);
        EXPECT_EQ(s.light3, r.light3);
        EXPECT_EQ(s.dark1, r.dark1);
        EXPECT_EQ(s.dark2, r.dark2);
    }
}

// C++ integer division truncates towards zero, so a plain -129 / 2 would give -64 and a mid of
// 0x41. The second case has a middle channel of 0 on both sides, which must stay 0.
TEST(ProgressShades, MidRoundsTowardsMinusInfinity) {
    // Button shadow 0x81 to dark shadow 0x00: -129 / 2 is -65 rounded down, so 0x40 not 0x41.
    EXPECT_EQ(progressShades(0, 0x000000, 0x818181).mid, 0x404040u);
    // Upwards, per channel: 0x10 + (0x31 - 0x10) / 2 = 0x20.
    EXPECT_EQ(progressShades(0, 0x310031, 0x100010).mid, 0x200020u);
}

// Digits pass whatever the extras say, as '5' with an empty list shows. The extras replace the
// default list rather than add to it: '#' is refused once the list is "P".
TEST(DialStringInput, TakesDigitsAndTheAllowedCharacters) {
    struct Row {
        char32_t c;
        const char* extras;
        bool accepted;
    };
    // As control codes, 8 is backspace and 22 is Ctrl+V. Both must pass, or the filter would block
    // correcting and pasting; pasted text has its own check below. Ctrl+C (3) and Ctrl+Z (26) are
    // refused here.
    const Row rows[] = {{'7', kDefaultDialChars, true},
                        {'#', kDefaultDialChars, true},
                        {'a', kDefaultDialChars, false},
                        {' ', kDefaultDialChars, false},
                        {8, kDefaultDialChars, true},
                        {22, kDefaultDialChars, true},
                        {3, kDefaultDialChars, false},
                        {26, kDefaultDialChars, false},
                        {0x4E00, kDefaultDialChars, false},
                        {'#', "P", false},
                        {'P', "P", true},
                        {'5', "", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "char " << static_cast<unsigned>(r.c) << " extras " << r.extras);
        EXPECT_EQ(dialCharAccepted(r.c, r.extras), r.accepted);
    }
    // A paste is taken or refused as a whole: one blank rejects "010 8888", and the "-" that
    // passes with the default list fails with "P".
    EXPECT_TRUE(dialPasteAccepted("010-8888,9", kDefaultDialChars));
    EXPECT_TRUE(dialPasteAccepted("", kDefaultDialChars));
    EXPECT_FALSE(dialPasteAccepted("010 8888", kDefaultDialChars));
    EXPECT_FALSE(dialPasteAccepted("010-8888", "P"));
    EXPECT_FALSE(dialPasteAccepted("８８", kDefaultDialChars));  // full-width digits
}

// The flag says whether the field is still empty, and it decides the digit rows: '9' is refused as
// the first character and taken later.
TEST(LoginNameInput, NeverBeginsWithADigit) {
    struct Row {
        char32_t c;
        bool empty;
        bool accepted;
    };
    const Row rows[] = {{'9', true, false},  {'9', false, true},  {'x', true, true},
                        {'_', false, true},  {'.', true, true},   {'-', false, true},
                        {'@', false, false}, {' ', false, false}, {0xE9, false, false},
                        {8, true, true},     {22, true, true},    {1, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message()
                     << "char " << static_cast<unsigned>(r.c) << " empty " << r.empty);
        EXPECT_EQ(loginCharAccepted(r.c, r.empty), r.accepted);
    }
    EXPECT_TRUE(loginPasteAccepted("zhang.san-2"));
    EXPECT_FALSE(loginPasteAccepted("zhang_san"));  // "_" may be typed, not pasted
    EXPECT_FALSE(loginPasteAccepted("2zhang"));
    EXPECT_FALSE(loginPasteAccepted("zhang san"));
    // Strips just the run of digits at the front: the 4 at the end stays, and a name of digits
    // alone becomes empty.
    EXPECT_EQ(withoutLeadingDigits("123abc4"), "abc4");
    EXPECT_EQ(withoutLeadingDigits("42"), "");
}

TEST(ContactLink, OpensOnlyWebAndMailAddresses) {
    struct Row {
        const char* typed;
        const char* opened;  // empty: refused
    };
    const Row rows[] = {
        {"http://www.example.com/a?b=1", "http://www.example.com/a?b=1"},
        {"HTTPS://example.com", "HTTPS://example.com"},
        {"  www.example.com ", "http://www.example.com"},
        {"example.com:8080/page", "http://example.com:8080/page"},
        {"li@example.com", "mailto:li@example.com"},
        {"mailto:li@example.com", "mailto:li@example.com"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"ftp://example.com", ""},
        {"smb://server/share", ""},
        {"http:example.com", ""},
        {"http://", ""},
        {"example.com; rm -rf ~", ""},
        {"", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        EXPECT_EQ(openableLink(r.typed), r.opened);
    }
}

TEST(LocalPasswordEntry, DigestMatchesOnlyItsPassword) {
    // Blanks around the password are dropped before hashing, while the one inside counts. That is
    // why the texts with no blanks and with other blanks around them both match below.
    const std::string entry = makeLocalPasswordEntry(" 密码 secret ");
    // Stops here on failure: an entry not recognised as a digest is compared as plain text, and
    // the checks below would prove nothing about hashing.
    ASSERT_TRUE(isLocalPasswordDigest(entry)) << entry;
    EXPECT_EQ(entry.find("secret"), std::string::npos);
    EXPECT_TRUE(localPasswordMatches("密码 secret", entry));
    EXPECT_TRUE(localPasswordMatches("  密码 secret\t", entry));
    EXPECT_FALSE(localPasswordMatches("密码 Secret", entry));
    EXPECT_FALSE(localPasswordMatches("", entry));
    // The text of the entry itself is no password.
    EXPECT_FALSE(localPasswordMatches(entry, entry));
    // A fresh salt each time: the same password gives another entry.
    const std::string again = makeLocalPasswordEntry("密码 secret");
    EXPECT_NE(again, entry);
    EXPECT_TRUE(localPasswordMatches("密码 secret", again));

    // One digit of the digest changed: no match.
    std::string tampered = entry;
    // Picks a different character that is still a hex digit, so the entry keeps its valid form and
    // the refusal comes from comparing digests, not from the format.
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_TRUE(isLocalPasswordDigest(tampered));
    EXPECT_FALSE(localPasswordMatches("密码 secret", tampered));
}

// An entry that fails the digest form is compared as text after trimming both sides: " letmein \n"
// equals "letmein ". An empty entry means no password is set, so blanks alone match it.
TEST(LocalPasswordEntry, OtherEntriesHoldThePasswordItself) {
    struct Row {
        const char* name;
        std::string entry;
        std::string typed;
        bool matches;
    };
    // The right lengths in hex digits: 16 bytes of salt and the 32 bytes of a SHA-256 digest. With
    // both parts valid, the rows with 0 and 99999999 rounds fail the form for their round count
    // alone.
    const std::string salt(32, 'a');
    const std::string digest(64, 'b');
    const Row rows[] = {
        {"older plain entry", "letmein", "letmein", true},
        {"older entry with blanks", " letmein \n", "letmein ", true},
        {"older entry, wrong text", "letmein", "letmeout", false},
        {"none set, empty typed", "", "  ", true},
        {"none set, text typed", "", "x", false},
        // Entries that only look like digests are taken as they stand.
        {"too few fields", "pbkdf2-sha256$1000$" + salt, "pbkdf2-sha256$1000$" + salt, true},
        {"short digest", "pbkdf2-sha256$1000$" + salt + "$abcd",
         "pbkdf2-sha256$1000$" + salt + "$abcd", true},
        {"no rounds", "pbkdf2-sha256$0$" + salt + "$" + digest,
         "pbkdf2-sha256$0$" + salt + "$" + digest, true},
        // A stored entry cannot make the check run for minutes.
        {"too many rounds", "pbkdf2-sha256$99999999$" + salt + "$" + digest,
         "pbkdf2-sha256$99999999$" + salt + "$" + digest, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(isLocalPasswordDigest(r.entry));
        EXPECT_EQ(localPasswordMatches(r.typed, r.entry), r.matches);
    }
}

TEST(MainDocumentCommands, StatesFollowAccountsStoreAndPrograms) {
    struct Row {
        const char* name;
        unsigned id;
        DeskCommandFacts facts;
        bool enabled;
    };
    // The first value is the account count, the flags follow. optionsWindow stays off here, which
    // the row for preferences without their window relies on.
    DeskCommandFacts all{1, true, true, true, true, true};
    all.ruleWizardWindow = true;
    DeskCommandFacts withOptions = all;
    withOptions.optionsWindow = true;
    auto with = [](DeskCommandFacts f, int accounts) {
        f.accountCount = accounts;
        return f;
    };
    // WEB_ADMIN needs exactly one account: 0 and 2 both disable it. DeskCommandFacts{1} has one
    // account and its flags at their defaults, so those rows fail for the window, store or program
    // they lack.
    const Row rows[] = {
        {"web admin, no account", fax::cmdid::WEB_ADMIN, with(all, 0), false},
        {"web admin, one account", fax::cmdid::WEB_ADMIN, with(all, 1), true},
        {"web admin, two accounts", fax::cmdid::WEB_ADMIN, with(all, 2), false},
        {"user admin, one account", fax::cmdid::USER_ADMIN, with(all, 1), true},
        {"user admin, two accounts", fax::cmdid::USER_ADMIN, with(all, 2), false},
        {"user admin without its window", fax::cmdid::USER_ADMIN, DeskCommandFacts{1}, false},
        {"forced move with the store", fax::cmdid::FORCE_MOVE_INBOX, all, true},
        {"forced move without the store", fax::cmdid::FORCE_MOVE_INBOX, DeskCommandFacts{1}, false},
        {"archive viewer present", fax::cmdid::ARCHIVE_VIEWER, all, true},
        {"archive viewer missing", fax::cmdid::ARCHIVE_VIEWER, DeskCommandFacts{1}, false},
        {"image viewer present", fax::cmdid::FAX_EDITOR, all, true},
        {"send sheet", fax::cmdid::NEW_FAX, all, false},
        {"scanning", fax::cmdid::SCAN, all, false},
        {"account wizard", fax::cmdid::ACCOUNT_SETUP, all, true},
        {"account wizard without accounts", fax::cmdid::ACCOUNT_SETUP, with(all, 0), true},
        {"account wizard without its window", fax::cmdid::ACCOUNT_SETUP, DeskCommandFacts{1},
         false},
        {"preferences", fax::cmdid::OPTIONS, withOptions, true},
        {"preferences without their window", fax::cmdid::OPTIONS, all, false},
        {"TFTP settings", fax::cmdid::TFTP_SETTINGS, all, false},
        {"rule wizard", fax::cmdid::RULE_WIZARD, all, true},
        {"rule wizard without its window", fax::cmdid::RULE_WIZARD, DeskCommandFacts{1}, false},
        {"address book", fax::cmdid::LOCAL_ADDRESS_BOOK, all, false},
        {"new contact", fax::cmdid::NEW_CONTACT, all, false},
        {"stamp library", fax::cmdid::STAMP_LIBRARY, all, false},
        {"not the document's", fax::cmdid::APP_ABOUT, all, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(deskCommandEnabled(r.id, r.facts), r.enabled);
    }
}

TEST(MainDocumentCommands, BinProgramMustBeAnExecutableFile) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::current_path() / "deskrules-bin";
    // Clears what an aborted earlier run may have left; a leftover FaxRaster could still carry the
    // execute bit and spoil the first check.
    fs::remove_all(bin);
    fs::create_directories(bin / "faxledgerview.d");
    fax::test::writeFile(bin / "FaxRaster", "#!/bin/sh\n");
    EXPECT_FALSE(binProgramPresent(bin.string(), "FaxRaster"));  // not executable
    fs::permissions(bin / "FaxRaster", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(binProgramPresent(bin.string(), "FaxRaster"));
    // The folder faxledgerview.d exists but faxledgerview does not, so a matching beginning is not
    // enough. Folders normally carry the execute bit too, so testing that bit alone would let the
    // next name through.
    EXPECT_FALSE(binProgramPresent(bin.string(), "faxledgerview"));
    EXPECT_FALSE(binProgramPresent(bin.string(), "faxledgerview.d"));  // a folder
    EXPECT_FALSE(binProgramPresent("", "FaxRaster"));
    fs::remove_all(bin);
}

}  // namespace
