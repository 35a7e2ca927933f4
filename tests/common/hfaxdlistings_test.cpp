// Listing lines as a real fax server writes them for the formats the record model asks for.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/faxfilehelper.h"
#include "tests/common/recordfakes.h"
#include "tests/peers/peerfixtures.h"
#include "tests/peers/rawcontrolclient.h"

namespace {

using faxtest::FakeFax;
using faxtest::FakeJob;
using faxtest::JobQueue;
using faxtest::RawControlClient;
using Record = std::unique_ptr<IFaxFile>;

// Splits a listing into lines, dropping the carriage return that getline leaves before each
// newline. Empty lines are skipped, but a line of blanks is kept, which the docq check relies on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

// Fixture for tests that log in to a running server, fetch a queue listing in the record model's
// own format and give the lines to the parser. GoogleTest builds a new fixture for each test, so
// each has its own connection.
class HfaxdListings : public faxtest::HfaxdTest {
protected:
    // The format travels as a quoted protocol argument. The stock server has no receive
    // protection field (the appliance's own): that field is asked as an empty text.
    std::string list(const char* command, IFaxFolder* folder, const char* queue) {
        std::string format = FaxFileHelper::getServerQueryFullFmt(folder);
        // The inbox format must contain %q, since erase would throw on npos. Only those two
        // characters go, so the text around the field stays and the later fields keep their
        // places.
        if (folder->getType() == IFaxFolder::TYPE_SERVER_INBOX)
            format.erase(format.find("%q"), 2);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void. The format has to be accepted before LIST, which then writes its lines
        // with it.
        EXPECT_EQ(client.command(std::string(command) + " \"" + format + "\"").code, 200);
        std::string data;
        EXPECT_TRUE(client.receiveData(std::string("LIST ") + queue, &data));
        return data;
    }

    // The greeting (220) must be read before USER, or it would be taken for the reply to that
    // command. A failed ASSERT only leaves this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void login() {
        ASSERT_TRUE(client.connect(server_.port()));
        ASSERT_EQ(client.readReply().code, 220);
        ASSERT_EQ(client.command("USER faxuser").code, 331);
        ASSERT_EQ(client.command("PASS userpw").code, 230);
    }

    RawControlClient client;
    FakeAccount account{"", "127.0.0.1", "faxuser"};
};

TEST_F(HfaxdListings, JobQueues) {
    FakeJob job;
    job.totalPages = 3;
    job.pagesSent = 1;
    job.tagline = "v1;bob;Alice;2024.01.02 03:04;see page 2";
    // Adds jobs 1 and 2 from the same template. An empty return text means success; otherwise the
    // text shows up in the failure message.
    ASSERT_EQ(server_.addJobs(JobQueue::Send, 1, 2, job), "");
    FakeJob done;
    done.status = "Busy signal detected";
    ASSERT_EQ(server_.addJobs(JobQueue::Done, 10, 1, done), "");
    ASSERT_NO_FATAL_FAILURE(login());

    // The folder type chooses the format requested and also how the line is parsed, so both calls
    // take the same folder.
    FakeFolder outbox{IFaxFolder::TYPE_SERVER_OUTBOX};
    const std::vector<std::string> sendq = lines(list("JOBFMT", &outbox, "sendq"));
    ASSERT_EQ(sendq.size(), 2u);
    for (const std::string& line : sendq) {
        SCOPED_TRACE(line);
        Record record(FaxFileHelper::parseServerJobLine(&outbox, &account, nullptr, line));
        ASSERT_TRUE(record);
        IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(record.get());
        // Either id is accepted, so the test does not depend on the order of the listing. The
        // other checks build on the id found: job 1 must have the number 5550000001.
        EXPECT_TRUE(data->getJobId() == 1 || data->getJobId() == 2);
        EXPECT_EQ(record->getServerId(), std::to_string(data->getJobId()));
        EXPECT_EQ(record->getOwner(), "faxuser");
        EXPECT_EQ(data->getState(), 3);  // sleeping
        EXPECT_EQ(data->getTotalPages(), 3);
        EXPECT_EQ(data->getPages(), 1);
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(0, &dest);
        EXPECT_EQ(dest.number, "555000000" + std::to_string(data->getJobId()));
    }

    FakeFolder flow{IFaxFolder::TYPE_SERVER_FLOW};
    // Reads an outbox line again as a flow record, without a new listing. The note is the last
    // semicolon-separated part of the tagline set above, "see page 2".
    Record forward(FaxFileHelper::parseServerJobLine(&flow, &account, nullptr, sendq.front()));
    ASSERT_TRUE(forward);
    EXPECT_EQ(FaxFileHelper::getFlowFileFlowProperty(forward.get())->getNote(), "see page 2");

    FakeFolder sent{IFaxFolder::TYPE_SERVER_SENT};
    const std::vector<std::string> doneq = lines(list("JOBFMT", &sent, "doneq"));
    ASSERT_EQ(doneq.size(), 1u);
    Record finished(FaxFileHelper::parseServerJobLine(&sent, &account, nullptr, doneq[0]));
    ASSERT_TRUE(finished);
    IFaxSendFileData* data = FaxFileHelper::getSendFileProperty(finished.get());
    EXPECT_EQ(data->getJobId(), 10);
    EXPECT_EQ(data->getState(), 7);
    // rfind with position 0 tests for a prefix: "Busy signal detected" must come out starting with
    // this code, and more text may follow.
    EXPECT_EQ(data->getStatus().rfind("SRV_ERR_01_005", 0), 0u) << data->getStatus();
}

TEST_F(HfaxdListings, ReceiveQueueAndFiles) {
    FakeFax fax;
    fax.sender = "5550123";
    fax.pages = 2;
    fax.fine = true;
    ASSERT_EQ(server_.addReceivedFaxes(7, 1, fax), "");
    // Puts a send job beside the received fax. The recvq listing must still hold one line, and
    // docq must describe exactly one file.
    ASSERT_EQ(server_.addJobs(JobQueue::Send, 1, 1), "");
    ASSERT_NO_FATAL_FAILURE(login());

    FakeFolder inbox{IFaxFolder::TYPE_SERVER_INBOX};
    const std::vector<std::string> recvq = lines(list("RCVFMT", &inbox, "recvq"));
    ASSERT_EQ(recvq.size(), 1u);
    SCOPED_TRACE(recvq[0]);
    Record received(FaxFileHelper::parseServerJobLine(&inbox, &account, nullptr, recvq[0]));
    ASSERT_TRUE(received);
    IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(received.get());
    // The fax was added with number 7, which appears in the name padded to eight digits.
    EXPECT_EQ(received->getServerId(), "fax00000007.tif");
    EXPECT_EQ(data->getSender(), "5550123");
    EXPECT_EQ(data->getPages(), "2");
    EXPECT_EQ(data->isReceiving(), 0);
    EXPECT_NE(received->getAction(), 0u);

    FakeFolder archive{IFaxFolder::TYPE_SERVER_ARCHIVE};
    const std::vector<std::string> docq = lines(list("FILEFMT", &archive, "docq"));
    int files = 0;
    for (const std::string& line : docq) {
        SCOPED_TRACE(line);
        // Parsed before the blank check because both outcomes are tested: null for a blank line, a
        // record for any other.
        Record file(FaxFileHelper::parseServerJobLine(&archive, &account, nullptr, line));
        // The server lists a blank line for an entry it cannot describe: no record.
        if (line.find_first_not_of(" \t") == std::string::npos) {
            EXPECT_FALSE(file);
            continue;
        }
        ASSERT_TRUE(file);
        ++files;
        IFaxNormalFileData* entry = FaxFileHelper::getNormalFileProperty(file.get());
        EXPECT_FALSE(entry->getFileName().empty());
        EXPECT_NE(entry->getFileSize(), "");
        // The modification time comes out in the dotted form.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // sscanf returns how many fields it converted, so a time such as 2024.01.02 03:04:05 gives
        // 6 and one without seconds gives 5 and fails.
        EXPECT_EQ(std::sscanf(entry->getModifyTime().c_str(), "%d.%d.%d %d:%d:%d", &y, &mo, &d, &h,
                              &mi, &s),
                  6)
            << entry->getModifyTime();
    }
    // Without this count the loop would also pass on an empty listing or one with only blank
    // lines.
    EXPECT_EQ(files, 1);
}

}  // namespace
