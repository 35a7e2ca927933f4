// Stamp passwords: the trailer at the end of a stamp file, read from any bytes, written through
// the safe save and checked by an independent PBKDF2; the two dialogs and their messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "desk/viewer/pages/ecstamp.h"
#include "desk/viewer/pages/stamppassword.h"
#include "framework.h"
#include "platform/textcodec.h"
#include "tests/desk/modalscript.h"
#include "tests/desk/pagesfixture.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fs = std::filesystem;
using fax::test::readFile;
using fax::test::writeFile;
using pagesfixture::ModalScript;

namespace {

// A GIF's head and end, standing in for the image bytes a trailer must never touch.
const std::string kImage = std::string("GIF89a\x02\x00\x02\x00\x80\x00\x00", 13) +
                           std::string(40, '\x5a') + std::string("\x00\x3b", 2);

// Builds a trailer of 3 + 32 + 64 + 3 = 102 bytes without checking its arguments, so callers can
// also damage the result afterwards to make invalid cases.
std::string salted(const std::string& salt32, const std::string& digest64) {
    return "qvm" + salt32 + digest64 + "zqd";
}

// The salt bytes all differ and run from 0x00 to 0xff, so a reader that swaps or shifts them is
// caught by looking at the first and last byte. The digest is 32 times the byte 0xcc.
const std::string kSalt = "00112233445566778899aabbccddeeff";
const std::string kDigest(64, 'c');

// One input file and what the reader must report for it. `form` takes the CEcStamp::FORM_ values,
// and `length` counts the whole trailer including both markers, 0 when there is none.
struct TrailerCase {
    const char* name;
    std::string file;
    int form;
    std::string password;  // plain form
    int length;
};

std::vector<TrailerCase> trailerCases() {
    // Index 50 falls in the digest, which fills 35 to 98, and 'g' is the first letter past the hex
    // digits. Index 10 below falls in the salt, where 'A' is a valid hex digit but in the case the
    // reader refuses. One bad character in either part makes the whole trailer count as none.
    std::string badHex = salted(kSalt, kDigest);
    badHex[50] = 'g';
    std::string upperHex = salted(kSalt, kDigest);
    upperHex[10] = 'A';
    return {
        {"none", kImage, CEcStamp::FORM_NONE, "", 0},
        {"plain", kImage + "qvmsecretzqd", CEcStamp::FORM_PLAIN, "secret", 12},
        {"plainShort", kImage + "qvmabczqd", CEcStamp::FORM_PLAIN, "abc", 9},
        {"salted", kImage + salted(kSalt, kDigest), CEcStamp::FORM_SALTED, "", 102},
        {"saltedWholeFile", salted(kSalt, kDigest), CEcStamp::FORM_SALTED, "", 102},
        {"nonHexDigit", kImage + badHex, CEcStamp::FORM_NONE, "", 0},
        {"upperCaseHex", kImage + upperHex, CEcStamp::FORM_NONE, "", 0},
        {"noEndMarker", kImage + "qvmsecretzq", CEcStamp::FORM_NONE, "", 0},
        {"emptyPassword", kImage + "qvmzqd", CEcStamp::FORM_NONE, "", 0},
        // A zero byte ends nothing: the marker after it is found.
        {"zeroInWindow", kImage + std::string("\0qvmab\0cdzqd", 12), CEcStamp::FORM_PLAIN,
         std::string("ab\0cd", 5), 11},
        // The end marker must end the file; else the offset would point into the password.
        {"endMarkerNotLast", kImage + "qvmabzqdxyz", CEcStamp::FORM_NONE, "", 0},
        {"shorterThanWindow", "qvmabcdezqd", CEcStamp::FORM_NONE, "", 0},
        {"markerOnlyInWindow", kImage + "xxxxxxxxxxqvm", CEcStamp::FORM_NONE, "", 0},
        {"empty", "", CEcStamp::FORM_NONE, "", 0},
    };
}

class StampTrailerRead : public ::testing::TestWithParam<TrailerCase> {};

// Runs each case from a real file, since the reader takes a path.
TEST_P(StampTrailerRead, FindsTheFormAndItsPlace) {
    const TrailerCase& c = GetParam();
    fax::test::TestDirectory dir;
    const std::string path = (dir / "stamp.gif").string();
    writeFile(path, c.file);
    CEcStamp::TRAILER_DATA t;
    // The return value only says whether the file could be read. A file without a trailer, even an
    // empty one, still gives true, and `form` carries the answer.
    ASSERT_TRUE(CEcStamp::readTrailer(path, t));
    EXPECT_EQ(t.form, c.form);
    EXPECT_EQ(t.password, c.password);
    EXPECT_EQ(t.length, c.length);
    // The offset has a meaning only when a trailer was found. For "plain" the file has 55 + 12 =
    // 67 bytes, so the trailer starts at 67 - 12 = 55, right behind the image; for
    // "saltedWholeFile" it starts at 0.
    if (c.form != CEcStamp::FORM_NONE) {
        EXPECT_EQ(t.offset, static_cast<std::int64_t>(c.file.size()) - c.length);
    }
    // Salt and digest come back decoded, two hex digits to a byte: 16 bytes of salt and 32 of
    // digest.
    if (c.form == CEcStamp::FORM_SALTED) {
        EXPECT_EQ(t.salt[0], 0x00);
        EXPECT_EQ(t.salt[15], 0xff);
        EXPECT_EQ(t.digest[31], 0xcc);
    }
    EXPECT_EQ(CEcStamp::hasPassword(path), c.form != CEcStamp::FORM_NONE);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Trailers, StampTrailerRead, ::testing::ValuesIn(trailerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StampTrailer, UnreadableFileHasNoPasswordAndMatchesNothing) {
    fax::test::TestDirectory dir;
    CEcStamp::TRAILER_DATA t;
    // Preset to another form so that the check below proves a failed read resets it, and a caller
    // who ignores the return value does not see a stale trailer.
    t.form = CEcStamp::FORM_PLAIN;
    EXPECT_FALSE(CEcStamp::readTrailer((dir / "missing.gif").string(), t));
    EXPECT_EQ(t.form, CEcStamp::FORM_NONE);
    EXPECT_FALSE(CEcStamp::hasPassword((dir / "missing.gif").string()));
    // Even the empty password is refused here. An unreadable file must not be taken for a stamp
    // without a password, which accepts everything.
    EXPECT_FALSE(CEcStamp::checkPassword((dir / "missing.gif").string(), ""));
    // A directory exists, but its bytes cannot be read, so it fails like a missing file.
    EXPECT_FALSE(CEcStamp::readTrailer(dir.path().string(), t));
}

// The plain form compares the whole string: another case, a missing last character and an added
// blank each fail.
TEST(StampTrailer, PlainPasswordComparesExactly) {
    fax::test::TestDirectory dir;
    const std::string path = (dir / "stamp.gif").string();
    writeFile(path, kImage + "qvmSecretzqd");
    EXPECT_TRUE(CEcStamp::checkPassword(path, "Secret"));
    EXPECT_FALSE(CEcStamp::checkPassword(path, "secret"));
    EXPECT_FALSE(CEcStamp::checkPassword(path, "Secre"));
    EXPECT_FALSE(CEcStamp::checkPassword(path, "Secret "));
    // Without a trailer there is nothing to compare, so every password passes.
    writeFile(path, kImage);
    EXPECT_TRUE(CEcStamp::checkPassword(path, "anything"));
}

// Sets the password without a dialog: the asker answers `password`, or cancels when empty.
bool setTo(const std::string& path, const std::string& password,
           CEcStamp::TRAILER_DATA* seen = nullptr) {
    // setPassword hands the asker the trailer it found before writing anything, and takes the new
    // password through `out`. That is how `seen` shows the old state of the file.
    return CEcStamp::setPassword(path, [&](const CEcStamp::TRAILER_DATA& t, std::string* out) {
        if (seen)
            *seen = t;
        *out = password;
        // Returning false means cancel, so an empty password cannot be sent through this helper as
        // an accepted answer.
        return !password.empty();
    });
}

// PBKDF2 of the trailer recomputed by Python's hashlib: "ok" when the digest matches.
std::string pythonCheck(const fs::path& dir, const std::string& file, const std::string& utf8) {
    const fs::path script = dir / "check.py";
    // The script takes the last 102 bytes and cuts them as marker 0-2, salt 3-34, digest 35-98 and
    // marker 99-101. It hashes the password in GBK with 10000 rounds; a change to the encoding,
    // the round count or the layout in the writer makes it print "bad".
    writeFile(script, R"(import hashlib, sys
b = open(sys.argv[1], 'rb').read()[-102:]
pw = open(sys.argv[2], 'rb').read().decode('utf-8').encode('gbk')
ok = (b[:3] == b'qvm' and b[99:] == b'zqd' and b[3:99].decode() == b[3:99].decode().lower()
      and hashlib.pbkdf2_hmac('sha256', pw, bytes.fromhex(b[3:35].decode()), 10000, 32).hex()
      == b[35:99].decode())
print('ok' if ok else 'bad')
)");
    // The password goes through a file, which keeps its bytes away from shell quoting and the
    // locale.
    writeFile(dir / "password.txt", utf8);
    const std::string command = "/usr/bin/python3 " + script.string() + " " + file + " " +
                                (dir / "password.txt").string() + " > " +
                                (dir / "out.txt").string() + " 2>&1";
    // When Python itself fails, its whole output is returned, stderr included, so the traceback
    // shows up in the failed comparison with "ok".
    if (std::system(command.c_str()) != 0)
        return readFile(dir / "out.txt");
    // Two characters drop the newline after "ok"; "bad" becomes "ba" and still differs.
    return readFile(dir / "out.txt").substr(0, 2);
}

TEST(StampTrailer, WrittenTrailersAgreeWithHashlib) {
    SKIP_WITHOUT_PEER(fs::exists("/usr/bin/python3")
                          ? std::string()
                          : std::string("Debian's /usr/bin/python3 is not installed"));
    fax::test::TestDirectory dir;
    const std::string path = (dir / "stamp.gif").string();
    writeFile(path, kImage);
    // Six GBK bytes each: ASCII, Chinese, and both.
    for (const std::string password : {"abc123", "图章密", "ab图章"}) {
        SCOPED_TRACE(password);
        // The file is not reset between passwords, so the second and third start from a stamp that
        // already carries a salted trailer.
        ASSERT_TRUE(setTo(path, password));
        EXPECT_EQ(pythonCheck(dir.path(), path, password), "ok");
        EXPECT_TRUE(CEcStamp::checkPassword(path, password));
        EXPECT_FALSE(CEcStamp::checkPassword(path, password + "x"));
    }
}

TEST(StampTrailer, SettingKeepsTheImageAndReplacesTheOldTrailer) {
    fax::test::TestDirectory dir;
    const std::string path = (dir / "stamp.gif").string();
    writeFile(path, kImage);
    ::chmod(path.c_str(), 0640);

    // First password: exactly 102 bytes appended.
    CEcStamp::TRAILER_DATA seen;
    ASSERT_TRUE(setTo(path, "first1", &seen));
    EXPECT_EQ(seen.form, CEcStamp::FORM_NONE);
    std::string data = readFile(path);
    ASSERT_EQ(data.size(), kImage.size() + 102);
    EXPECT_EQ(data.substr(0, kImage.size()), kImage);
    const std::string firstTrailer = data.substr(kImage.size());
    struct stat st {};
    // A save that writes a new file and renames it over the old one loses the mode unless it
    // copies it. The mask removes the file type bits from st_mode.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Changed: the length stays, the salt is fresh.
    ASSERT_TRUE(setTo(path, "second", &seen));
    EXPECT_EQ(seen.form, CEcStamp::FORM_SALTED);
    data = readFile(path);
    ASSERT_EQ(data.size(), kImage.size() + 102);
    EXPECT_EQ(data.substr(0, kImage.size()), kImage);
    // Skips the 3-byte marker and compares the 32 hex digits of the salt. A reused salt would give
    // equal passwords equal digests.
    EXPECT_NE(data.substr(kImage.size() + 3, 32), firstTrailer.substr(3, 32));
    EXPECT_TRUE(CEcStamp::checkPassword(path, "second"));
    EXPECT_FALSE(CEcStamp::checkPassword(path, "first1"));

    // A plain trailer of a 6-character password grows by 90 bytes into a salted one.
    writeFile(path, kImage + "qvmsecretzqd");
    ASSERT_TRUE(setTo(path, "third3", &seen));
    EXPECT_EQ(seen.form, CEcStamp::FORM_PLAIN);
    data = readFile(path);
    // The old trailer is cut off at its offset before the new one is added: 55 + 12 becomes 55 +
    // 102 bytes, not 55 + 12 + 102.
    ASSERT_EQ(data.size(), kImage.size() + 102);
    EXPECT_EQ(data.substr(0, kImage.size()), kImage);
    EXPECT_TRUE(CEcStamp::checkPassword(path, "third3"));

    // A damaged trailer counts as none: the new one is appended after it.
    const std::string damaged = kImage + "qvm" + std::string(96, 'G') + "zqd";
    writeFile(path, damaged);
    ASSERT_TRUE(setTo(path, "fourth"));
    data = readFile(path);
    // The damaged block has the right length but no hex digits, so it is kept like image data: 55
    // + 102 + 102 = 259 bytes.
    EXPECT_EQ(data.size(), damaged.size() + 102);
    EXPECT_EQ(data.substr(0, damaged.size()), damaged);
}

// The fuzz target's seeds are trailers this writer makes, so the fuzzer starts from real ones.
TEST(StampTrailer, FuzzSeedsHoldWrittenTrailers) {
    // These seeds are files in the source tree, so a change to the trailer format makes this test
    // fail until they are made again.
    const fs::path seeds = fs::path(FAX_SOURCE_TREE) / "fuzz/corpus/fuzz_stamp_trailer";
    for (const auto& [name, password] :
         {std::pair<std::string, std::string>{"salted", "abc123"}, {"salted_chinese", "图章密"}}) {
        SCOPED_TRACE(name);
        const std::string path = (seeds / name).string();
        CEcStamp::TRAILER_DATA t;
        ASSERT_TRUE(CEcStamp::readTrailer(path, t));
        ASSERT_EQ(t.form, CEcStamp::FORM_SALTED);
        // The salt is taken from the seed itself, which makes the rebuilt trailer repeatable
        // although new salts are random. The comparison runs to the end of the file, so nothing
        // may follow the trailer.
        EXPECT_EQ(readFile(path).substr(static_cast<std::size_t>(t.offset)),
                  CEcStamp::saltedTrailer(password, t.salt));
    }
    EXPECT_TRUE(CEcStamp::hasPassword((seeds / "plain").string()));
    EXPECT_FALSE(CEcStamp::hasPassword((seeds / "none").string()));
}

TEST(StampTrailer, CancelLeavesTheFileAndSaysWhetherItIsProtected) {
    fax::test::TestDirectory dir;
    const std::string path = (dir / "stamp.gif").string();
    for (const std::string& file : {kImage, kImage + "qvmsecretzqd"}) {
        writeFile(path, file);
        // A cancel returns true for the bare image and false for the protected one: the result
        // tells whether the stamp may be used without a password, not whether one was set.
        EXPECT_EQ(setTo(path, ""), file == kImage);
        EXPECT_EQ(readFile(path), file);
    }
    // The directory must hold the stamp alone, so a cancelled change leaves no temporary file
    // behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"stamp.gif"});
}

// The file is tested before the asker runs, so nobody types a password that cannot be saved. The
// failed attempt must not create the file either.
TEST(StampTrailer, UnwritableFileFailsBeforeAsking) {
    fax::test::TestDirectory dir;
    bool asked = false;
    EXPECT_FALSE(CEcStamp::setPassword((dir / "missing.gif").string(),
                                       [&](const CEcStamp::TRAILER_DATA&, std::string*) {
                                           asked = true;
                                           return true;
                                       }));
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(dir / "missing.gif"));
}

// The OK check of the password dialog, in its order.
TEST(StampTrailer, NewPasswordRules) {
    CEcStamp::TRAILER_DATA none;
    CEcStamp::TRAILER_DATA plain;
    plain.form = CEcStamp::FORM_PLAIN;
    plain.password = "secret";
    // `message` is 0 when the password is accepted, else the number of the message to show.
    // `trimmed` is what the new password must hold after the call.
    struct Row {
        const char* name;
        const CEcStamp::TRAILER_DATA* trailer;
        std::string old, fresh, repeat;
        unsigned message;
        std::string trimmed;
    } rows[] = {
        {"accepted", &none, "", "abc123", "abc123", 0, "abc123"},
        {"empty", &none, "", "", "", 2408, ""},
        {"blanksOnly", &none, "", "   ", "", 2408, ""},
        {"fiveCharacters", &none, "", "abcde", "abcde", 2409, "abcde"},
        {"blanksDoNotCount", &none, "", " abcde ", "abcde", 2409, "abcde"},
        {"trimmedNewButRepeatAsTyped", &none, "", " abc123", " abc123", 2410, "abc123"},
        {"trimmedToSix", &none, "", " abc123 ", "abc123", 0, "abc123"},
        {"threeChineseAreSixBytes", &none, "", "图章密", "图章密", 0, "图章密"},
        {"twoChineseAreFourBytes", &none, "", "图章", "图章", 2409, "图章"},
        {"repeatDiffers", &none, "", "abc123", "abc124", 2410, "abc123"},
        {"oldMatches", &plain, "secret", "abc123", "abc123", 0, "abc123"},
        {"oldInAnotherCase", &plain, "SECRET", "abc123", "abc123", 2410, "abc123"},
        {"lengthBeforeOld", &plain, "wrong", "abc", "abc", 2409, "abc"},
    };
    // The checks run on the trimmed password: empty gives 2408, not six bytes gives 2409, and a
    // wrong old password or a different repeat gives 2410. Length counts GBK bytes: "图章" has 4 and
    // is refused, although it has 6 in UTF-8. Only the new password is trimmed, so " abc123" typed
    // twice becomes "abc123" against " abc123" and fails with 2410.
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        // checkNewPassword trims its argument in place, so it gets a copy.
        std::string fresh = row.fresh;
        EXPECT_EQ(CEcStamp::checkNewPassword(*row.trailer, row.old, fresh, row.repeat),
                  row.message);
        // The trimmed text is handed back on refusal too; the dialog can then show it in the
        // field.
        EXPECT_EQ(fresh, row.trimmed);
    }
}

// ---- dialogs

QLineEdit* edit(QWidget* dialog, unsigned id) {
    // The fields are found by object name, "c" and the control number, as in "c5281". An unknown
    // number gives null.
    return dialog->findChild<QLineEdit*>(QString("c%1").arg(id));
}

// Sends key events instead of setting the text, so the field's length limit applies as it does for
// a user.
void type(QWidget* dialog, unsigned id, const QString& text) {
    QLineEdit* e = edit(dialog, id);
    e->clear();
    QTest::keyClicks(e, text);
}

// The click runs the dialog's OK handling before it returns. If that opens a message box, the call
// lasts until the box is closed, which is why the scripts start it from a timer.
void pressOk(QWidget* dialog) {
    dialog->findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
}

// A message box seen as the next modal: closed, and the dialog under it is used again.
void closeBox(QWidget* w) {
    QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->done(QMessageBox::Ok); });
}

// `path` is built from `dir`, so it must stay declared after it.
struct StampDialogs : pagesfixture::WithApp, ::testing::Test {
    fax::test::TestDirectory dir;
    std::string path = (dir / "stamp.gif").string();
};

// Three visits to one dialog: too short, then a differing repeat, then accepted. Two message boxes
// come between them.
TEST_F(StampDialogs, NewPasswordDialogStaysOpenUntilTheFieldsPass) {
    writeFile(path, kImage);
    bool oldHidden = false;
    int typedLength = 0;
    // After each message box the dialog is the modal widget again.
    ModalScript script({
        [&](QWidget* w) {
            // The stamp has no password yet, so the field for the old one and its label stay out
            // of sight.
            oldHidden = !edit(w, 5288)->isVisible() && !w->findChild<QLabel*>("c5515")->isVisible();
            type(w, 5281, "abcdefg");  // the seventh cannot be typed
            typedLength = edit(w, 5281)->text().size();
            // Six characters fit the field, but only four remain after trimming, so OK answers
            // with the length message.
            type(w, 5281, " abcd ");
            QTimer::singleShot(0, w, [w] { pressOk(w); });
        },
        closeBox,
        [&](QWidget* w) {
            EXPECT_EQ(edit(w, 5281)->text(), "abcd");  // trimmed in the field
            type(w, 5281, "abc123");
            type(w, 5283, "abc124");
            QTimer::singleShot(0, w, [w] { pressOk(w); });
        },
        closeBox,
        [&](QWidget* w) {
            // Only the repeat is typed again; the new password must have survived the mismatch
            // message for this OK to pass.
            type(w, 5283, "abc123");
            QTimer::singleShot(0, w, [w] { pressOk(w); });
        },
    });
    // The call returns only after the dialog has closed, with the script steps running inside it.
    // What they saw is kept in locals and checked afterwards.
    ASSERT_TRUE(setStampPassword(path, nullptr));
    EXPECT_TRUE(oldHidden);
    EXPECT_EQ(typedLength, 6);
    EXPECT_EQ(script.messages, (std::vector<std::string>{"请输入6位密码", "密码不一致"}));
    EXPECT_TRUE(CEcStamp::checkPassword(path, "abc123"));
}

TEST_F(StampDialogs, OldPasswordIsAskedAndCancelOnAProtectedStampFails) {
    writeFile(path, kImage + "qvmsecretzqd");
    bool oldShown = false;
    ModalScript script({
        [&](QWidget* w) {
            // The plain trailer makes the dialog show the field for the old password.
            oldShown = edit(w, 5288)->isVisible();
            QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->reject(); });
        },
        closeBox,  // 2406
    });
    // The stamp is still protected after the cancel, so the call fails and says so in a message;
    // the file keeps its old trailer.
    EXPECT_FALSE(setStampPassword(path, nullptr));
    EXPECT_TRUE(oldShown);
    EXPECT_EQ(script.messages, std::vector<std::string>{"图章密码失败"});
    EXPECT_EQ(readFile(path), kImage + "qvmsecretzqd");
}

TEST_F(StampDialogs, EmptyNewPasswordIsRefused) {
    writeFile(path, kImage);
    // OK with untouched fields gives the message for an empty password, not the one about its
    // length, and the dialog stays open for the third step to cancel.
    ModalScript script({
        [&](QWidget* w) { QTimer::singleShot(0, w, [w] { pressOk(w); }); },
        closeBox,  // 2408
        [&](QWidget* w) { static_cast<QDialog*>(w)->reject(); },
    });
    // Cancelled on a stamp without password: no failure and nothing written.
    EXPECT_TRUE(setStampPassword(path, nullptr));
    EXPECT_EQ(script.messages, std::vector<std::string>{"请输入密码"});
    EXPECT_EQ(readFile(path), kImage);
}

// The stamp tool gets one try: a wrong password shows a message and returns false without asking
// again, and Escape returns false silently.
TEST_F(StampDialogs, StampToolAsksForThePassword) {
    writeFile(path, kImage);
    ASSERT_TRUE(setTo(path, "Abc123"));
    struct Row {
        const char* name;
        const char* typed;  // null: Escape
        bool placed;
        std::vector<std::string> messages;
    } rows[] = {
        {"right", "Abc123", true, {}},
        {"otherCase", "abc123", false, {"图章密码错误"}},
        {"escape", nullptr, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget view;
        ModalScript script({
            [&](QWidget* w) {
                // The dialog must belong to the widget passed in, so that it is modal over the
                // right window.
                EXPECT_EQ(w->parentWidget(), &view);
                if (!row.typed) {
                    QTest::keyClick(w, Qt::Key_Escape);
                    return;
                }
                // The second step runs only for "otherCase", the one row that opens a message box.
                type(w, 5292, row.typed);
                QTimer::singleShot(0, w, [w] { pressOk(w); });
            },
            closeBox,
        });
        EXPECT_EQ(askStampPassword(path, &view), row.placed);
        EXPECT_EQ(script.messages, row.messages);
    }
    // Without a password nothing is asked.
    writeFile(path, kImage);
    // The single step reports a failure if a dialog opens at all. The call must return true by
    // itself, even without a parent widget.
    ModalScript none({[](QWidget*) { ADD_FAILURE() << "asked"; }});
    EXPECT_TRUE(askStampPassword(path, nullptr));
}

}  // namespace
