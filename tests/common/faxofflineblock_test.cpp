// The offline block of a send job parked in the local outbox: written from a job, read back by
// the record model and by an independent reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "common/faxfilehelper.h"
#include "common/internal/faxsendfile.h"
#include "pagetools.h"
#include "platform/textcodec.h"
#include "tests/common/recordfakes.h"
#include "tests/support/skipwithout.h"

namespace {

namespace fs = std::filesystem;

// Appends whole copies of piece, so a multi-byte UTF-8 character is not split here. A count of
// zero or less gives an empty text.
std::string repeat(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Each test builds a job with makeJob, has saveToOffline turn it into a fixed-size block, and then
// reads that block back through ReadFromOfflineFile, by byte offset or with a Python script. The
// literal offsets in the tests pin the layout, so moving a field in the block means changing them
// too.
class OfflineBlock : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to run before writeTiff, because the page is written into this directory. A
        // directory that already exists is no error.
        fs::create_directories(dir);
        pagetools::writeTiff(faxPage, {pagetools::FixturePage(1728, 300, 204, 196)});
    }

    // A job as the send sheet makes it: options, destinations, cover texts, a fax page.
    std::unique_ptr<IFaxFile> makeJob(const std::string& document) {
        IFaxOptionConfig::CFaxSendOptionData options;
        // Given in hours. The job holds seconds, so 5 comes back as 5 * 3600 = 18000.
        options.killTime = 5;
        options.maxDials = 2;
        options.maxTries = 3;
        options.notify = 2;
        options.pageChop = 3;
        options.coverWanted = 1;
        options.coverPage = "standard";
        options.sender = "张三";
        options.senderCompany = "某某公司";
        options.senderLocation = "Beijing";
        options.senderVoiceNumber = "010-1234";
        options.senderFaxNumber = "010-5678";
        options.notifyAddress = "me@example.org";
        options.jobTag = "tag";
        options.sendTime = 1700000000;
        std::unique_ptr<IFaxFile> job(FaxFileHelper::initToSend(&options));
        // Borrowed from the job, so it is used only while the job lives and is not deleted here.
        IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
        // The two destinations fill different optional fields: only the first has a company, only
        // the second a location and a password. Empty entries must therefore keep their place in
        // the lists, or "Paris" would move to the first destination.
        IFaxSendFileData::DEST_DATA a, b;
        a.number = "5551234";
        a.receiver = "李四";
        a.company = "ACME";
        b.number = "5555678";
        b.receiver = "Bob";
        b.location = "Paris";
        b.password = "secret";
        data->addDest(a);
        data->addDest(b);
        data->setComments("请回复");
        data->setRegarding("invoice 42");
        // An empty path makes a job without an attachment, which is enough for the tests that look
        // only at texts and lists.
        if (!document.empty()) {
            // EXPECT rather than ASSERT, since a gtest ASSERT returns without a value and cannot
            // stand in a function that returns the job.
            EXPECT_TRUE(data->getAttachFile()->addFaxFile(document));
        }
        return job;
    }

    fs::path dir = fs::current_path() / "offline";
    std::string faxPage = (fs::current_path() / "offline" / "page.tif").string();
    FakeFolder outbox{IFaxFolder::TYPE_LOCAL_OUTBOX, "outbox"};
};

TEST_F(OfflineBlock, RoundTripKeepsTheJob) {
    std::unique_ptr<IFaxFile> job = makeJob(faxPage);
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::saveToOffline(job.get()));
    ASSERT_TRUE(block);
    // The last number read by the Python script lies at 31184 and takes four bytes; four zero
    // bytes after it complete the 31192.
    EXPECT_EQ(block->getSize(), 31192u);
    EXPECT_EQ(FaxFileHelper::getOfflineSizeof(), 31192u);

    // The store copies the bytes into an empty block of its own.
    std::unique_ptr<IFaxSendFileData::IOfflineFile> stored(FaxFileHelper::createOffline());
    // The number of bytes comes from the source block, so the empty block must be at least as
    // large. Both have the one fixed size checked above.
    std::copy_n(block->getData(), block->getSize(), stored->getData());
    std::unique_ptr<IFaxFile> back(FaxFileHelper::ReadFromOfflineFile(
        &outbox, "20240101.tif", "0\nMAC\nhost\nbob\nBob\n", stored.get()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getOrigin(), IFaxFile::ORIGIN_OFFLINE_SEND);
    // The id is the second argument of the read, and the login below is the fourth line of the
    // identity text. Neither is taken from the block.
    EXPECT_EQ(back->getServerId(), "20240101.tif");
    EXPECT_EQ(back->getServerLogin(), "bob");
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(back.get());
    EXPECT_EQ(data->getJobId(), -1);
    EXPECT_EQ(data->getState(), 0);
    EXPECT_EQ(data->getForm(), 1);
    // ASSERT, so that the getDest calls below do not ask for an entry the list does not have.
    ASSERT_EQ(data->getDestCount(), 2u);
    IFaxSendFileData::DEST_DATA a, b;
    data->getDest(0, &a);
    data->getDest(1, &b);
    EXPECT_EQ(a.number, "5551234");
    EXPECT_EQ(a.receiver, "李四");
    EXPECT_EQ(a.company, "ACME");
    EXPECT_EQ(b.receiver, "Bob");
    EXPECT_EQ(b.location, "Paris");
    EXPECT_EQ(b.password, "secret");
    EXPECT_EQ(data->getKillTime(), 5 * 3600);
    EXPECT_EQ(data->getMaxDials(), 2);
    EXPECT_EQ(data->getMaxTries(), 3);
    EXPECT_EQ(data->getNotify(), 2);
    EXPECT_EQ(data->getPageChop(), 3);
    // makeJob sets no priority, modem or chop threshold. 199, "any" and 3.0 are the values a new
    // job starts with, and they must survive the block as well.
    EXPECT_EQ(data->getSchedPri(), 199);
    EXPECT_EQ(data->getSendTime(), 1700000000);
    EXPECT_EQ(data->getModem(), "any");
    EXPECT_FLOAT_EQ(data->getChopThreshold(), 3.0);
    EXPECT_TRUE(data->isCover());
    EXPECT_EQ(data->getCoverPage(), "standard");
    EXPECT_EQ(data->getSender(), "张三");
    EXPECT_EQ(data->getFromCompany(), "某某公司");
    EXPECT_EQ(data->getFromVoice(), "010-1234");
    // This getter gives the sender's own fax number, not the number of a destination.
    EXPECT_EQ(data->getFaxNumber(), "010-5678");
    EXPECT_EQ(data->getNotifyAddr(), "me@example.org");
    EXPECT_EQ(data->getJobTag(), "tag");
    EXPECT_EQ(data->getComments(), "请回复");
    EXPECT_EQ(data->getRegarding(), "invoice 42");
    EXPECT_EQ(data->getResolution(), 196);
    EXPECT_FALSE(data->getAttachFile()->getDocumentPath().empty());
    int length = 0, width = 0;
    data->getAttachFile()->getPageSize(&length, &width);
    // The width is in millimetres: 1728 dots at 204 per inch are 8.47 inches, or 215 mm after
    // dropping the fraction.
    EXPECT_EQ(width, 215);
    // A restored job has no server job: no parameter reading, no job control.
    EXPECT_EQ(back->getAction() & (0x80u | 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20), 0u);
}

TEST_F(OfflineBlock, TextsAreCutAtCharacterBoundaries) {
    std::unique_ptr<IFaxFile> job = makeJob(std::string());
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
    // 100 two-byte characters for a field of 128 bytes: 63 whole characters fit.
    data->setSender(repeat("汉", 100));
    // An odd start makes the last whole character end one byte before the field's end.
    data->setCoverPage("x" + repeat("汉", 100));
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::saveToOffline(job.get()));
    ASSERT_TRUE(block);
    const unsigned char* bytes = block->getData();
    // The string ends at the first zero byte, so its size also shows that the field is closed
    // before the next one begins.
    const std::string sender(reinterpret_cast<const char*>(bytes + 28976));
    EXPECT_EQ(sender.size(), 126u);
    EXPECT_EQ(fax::platform::codePageToUtf8(sender, fax::platform::CodePage::Gbk),
              repeat("汉", 63));
    const std::string cover(reinterpret_cast<const char*>(bytes + 29136));
    // One byte for "x" and 63 * 2 for the characters make 127, which leaves exactly the last of
    // the 128 bytes for the closing zero.
    EXPECT_EQ(cover.size(), 127u);

    std::unique_ptr<IFaxFile> back(
        FaxFileHelper::ReadFromOfflineFile(&outbox, "id", "", block.get()));
    ASSERT_TRUE(back);
    IFaxSendFileData* read = FaxFileHelper::getSendFileProperty(back.get());
    EXPECT_EQ(read->getSender(), repeat("汉", 63));
    EXPECT_EQ(read->getCoverPage(), "x" + repeat("汉", 63));
}

TEST_F(OfflineBlock, ListsKeepOnlyTheDestinationsThatFit) {
    std::unique_ptr<IFaxFile> job = makeJob(std::string());
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(job.get());
    // Removes the two destinations makeJob added, so that the count below depends on the long
    // numbers alone.
    data->clearDests();
    // 60 numbers of 20 digits: 20 + 47 * 21 = 1007 characters hold 48 of them.
    for (int i = 0; i < 60; ++i) {
        IFaxSendFileData::DEST_DATA dest;
        // 10^19 is too large for a signed 64-bit integer, hence the ull suffix. Adding up to 59
        // keeps all the numbers at 20 digits.
        dest.number = std::to_string(10000000000000000000ull + i);
        dest.company = "company " + std::to_string(i);
        data->addDest(dest);
    }
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::saveToOffline(job.get()));
    ASSERT_TRUE(block);
    std::unique_ptr<IFaxFile> back(
        FaxFileHelper::ReadFromOfflineFile(&outbox, "id", "", block.get()));
    IFaxSendFileData* read = FaxFileHelper::getSendFileProperty(back.get());
    // A 49th number would need 1007 + 21 = 1028 characters, more than the 1024 bytes of the field.
    // It is left out whole instead of being cut to a wrong number.
    ASSERT_EQ(read->getDestCount(), 48u);
    IFaxSendFileData::DEST_DATA last;
    read->getDest(47, &last);
    EXPECT_EQ(last.number, "10000000000000000047");
    // The company must still be the one added with this number, so cutting one list must not shift
    // the others against it.
    EXPECT_EQ(last.company, "company 47");
}

TEST_F(OfflineBlock, ADocumentPathThatDoesNotFitFailsTheSave) {
    const std::string longName = (dir / (repeat("d", 140) + ".tif")).string();
    fs::copy_file(faxPage, longName);
    std::unique_ptr<IFaxFile> job = makeJob(longName);
    // Clears the error state first, so the failure checked below can only have been set by this
    // save.
    FaxErrorHelper::setException(FaxErrorHelper::FAX_OK, "", "");
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::saveToOffline(job.get()));
    EXPECT_FALSE(block);
    EXPECT_EQ(FaxErrorHelper::getErrNum(), FaxErrorHelper::FAX_FAILED);
    // The message has to name the file, so that the user can tell which document was refused.
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find(repeat("d", 140)), std::string::npos)
        << FaxErrorHelper::getErrorMessage();
}

TEST_F(OfflineBlock, DamagedBlocksReadWithoutOverrun) {
    // A block full of non-zero bytes: no text ends inside its field.
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::createOffline());
    std::fill_n(block->getData(), block->getSize(), 'A');
    std::unique_ptr<IFaxFile> back(
        FaxFileHelper::ReadFromOfflineFile(&outbox, "id", "", block.get()));
    ASSERT_TRUE(back);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(back.get());
    // Without a closing zero the text ends at the field's width of 128 and does not run on into
    // the next field.
    EXPECT_EQ(data->getSender().size(), 128u);
    // Destinations are separated by line feeds. A field of 1024 letters holds none, so it reads as
    // a single number of full length.
    EXPECT_EQ(data->getDestCount(), 1u);
    IFaxSendFileData::DEST_DATA dest;
    data->getDest(0, &dest);
    EXPECT_EQ(dest.number.size(), 1024u);
    EXPECT_FALSE(back->getLocalLine().empty());
}

TEST_F(OfflineBlock, IndependentReaderAgrees) {
    const char* python = "/usr/bin/python3";
    SKIP_WITHOUT_PEER(fs::exists(python)
                          ? std::string()
                          : std::string("Debian's /usr/bin/python3 is not installed"));
    std::unique_ptr<IFaxFile> job = makeJob(faxPage);
    std::unique_ptr<IFaxSendFileData::IOfflineFile> block(FaxFileHelper::saveToOffline(job.get()));
    ASSERT_TRUE(block);
    const fs::path blockFile = dir / "job.bin";
    // The temporary stream closes at the end of the statement, so the whole block is on disk
    // before Python opens it.
    std::ofstream(blockFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(block->getData()), block->getSize());
    const fs::path script = dir / "read.py";
    // The script repeats offsets and types by hand, little-endian, so it does not share a mistake
    // with the C++ layout. Decoding is strict: half a GBK character or a wrong size raises an
    // error and gives a non-zero exit.
    std::ofstream(script) << R"(import struct, sys
b = open(sys.argv[1], 'rb').read()
assert len(b) == 31192, len(b)
def text(o, w):
    return b[o:o + w].split(b'\0', 1)[0].decode('gbk')
def i32(o):
    return struct.unpack_from('<i', b, o)[0]
print(text(0, 1024).replace('\n', ','))
print(text(1024, 1024).replace('\n', ','))
print(i32(26756), struct.unpack_from('<f', b, 26760)[0], i32(29104), i32(29108), i32(29112))
print(i32(29116), i32(29120), i32(29124), struct.unpack_from('<q', b, 29128)[0], i32(31184))
print(text(28976, 128), text(29264, 128), text(29648, 1024), text(27812, 128))
print(b[31188:31192] == b'\0\0\0\0', all(x == 0 for x in b[28976 + len(text(28976, 128).encode('gbk')):29104]))
)";
    const fs::path out = dir / "out.txt";
    // Error output goes to the same file, so a Python traceback can be read there after a failure.
    const std::string command = std::string(python) + " " + script.string() + " " +
                                blockFile.string() + " > " + out.string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    std::string l1, l2, l3, l4, l5, l6;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    std::getline(in, l4);
    std::getline(in, l5);
    std::getline(in, l6);
    EXPECT_EQ(l1, "5551234,5555678");
    EXPECT_EQ(l2, "李四,Bob");
    // Page width in millimetres, chop threshold, kill time in seconds (5 * 3600), then the maximum
    // of dials and of tries.
    EXPECT_EQ(l3, "215 3.0 18000 2 3");
    EXPECT_EQ(l4, "2 1 199 1700000000 1");
    EXPECT_EQ(l5, "张三 某某公司 请回复 any");
    // The first value covers the four bytes at the block's end. The second covers the rest of the
    // sender field: the name takes 4 GBK bytes, so 28980 up to 29104 must be zero and carry no
    // stale memory.
    EXPECT_EQ(l6, "True True");
}

}  // namespace
