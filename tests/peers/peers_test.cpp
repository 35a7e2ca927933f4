// The test peers themselves, driven by a plain socket client: what the server link's tests
// rely on must hold here first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/peers/peerfixtures.h"
#include "tests/peers/rawcontrolclient.h"
#include "tests/support/testfiles.h"

namespace faxtest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

using fax::test::readFile;

// Every byte value, CR LF pairs and lone line ends included, so that any text-mode conversion
// on the way shows.
std::string binaryPayload(size_t size) {
    std::string data;
    // Since 7 is odd, i * 7 runs through all 256 byte values in each block of 256, and i / 256
    // shifts each block by one, so neighbouring blocks differ. Byte 0 is 0, byte 1 is 7, and byte
    // 256 is (1792 + 1) & 0xff = 1. A lost, repeated or swapped block therefore changes the
    // content.
    for (size_t i = 0; i < size; ++i)
        data += static_cast<char>((i * 7 + i / 256) & 0xff);
    data += "\r\n\n\r\x00\xff";
    return data;
}

// The server's document name in a 150 reply to "STOT": from the first slash up to " (".
std::string uploadedName(const std::string& text) {
    // For "FILE: /tmp/doc7 (Opening" this gives "/tmp/doc7". Without a slash the result is empty,
    // which the callers' check for "/tmp/" rejects. Without " (" the length comes out huge and
    // substr cuts it to the rest of the text.
    size_t slash = text.find('/');
    if (slash == std::string::npos)
        return {};
    return text.substr(slash, text.find(" (", slash) - slash);
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A final line end adds no empty line, and empty text gives no lines, but blank lines in
    // between are kept: "a\r\n\nb\n" becomes "a", "", "b".
    while (std::getline(in, line)) {
        // back() is undefined on an empty string, so the empty check has to come first.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------
// hfaxd

class HfaxdPeerTest : public HfaxdTest {
protected:
    // The ASSERT macros only return from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The password goes out exactly as given, so
    // a caller must add quotes and escapes itself. An account without a password does not fit
    // here: it answers USER with 230, not 331.
    void login(RawControlClient& client, const std::string& user, const std::string& password) {
        ASSERT_TRUE(client.connect(server_.port()));
        ASSERT_EQ(client.readReply().code, 220);
        ASSERT_EQ(client.command("USER " + user).code, 331);
        ASSERT_EQ(client.command("PASS " + password).code, 230);
    }
};

TEST_F(HfaxdPeerTest, AcceptsTheConfiguredAccountsOnly) {
    struct Case {
        const char* name;
        const char* user;
        int userCode;
        std::optional<std::string> pass;  // the PASS argument as sent
        int passCode;
    };
    // Inside the quoted argument a backslash escapes a quote or another backslash, so the password
    // pa"ss\word travels as "pa\"ss\\word". For "guest" no PASS is sent, and its passCode of 0 is
    // not looked at.
    const Case cases[] = {
        {"user password", "faxuser", 331, "\"userpw\"", 230},
        {"wrong password", "faxuser", 331, "\"userpw2\"", 530},
        {"account without password", "guest", 230, std::nullopt, 0},
        {"escaped quote and backslash", "quoter", 331, R"("pa\"ss\\word")", 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own connection, so a login that succeeded in one case cannot
        // influence the next.
        RawControlClient client;
        ASSERT_TRUE(client.connect(server_.port()));
        RawReply greeting = client.readReply();
        EXPECT_EQ(greeting.code, 220);
        EXPECT_EQ(client.command(std::string("USER ") + c.user).code, c.userCode);
        if (c.pass) {
            EXPECT_EQ(client.command("PASS " + *c.pass).code, c.passCode);
        }
        // This also holds after the 530 case: a refused password leaves the session open for
        // further commands.
        EXPECT_EQ(client.command("QUIT").code, 221);
    }
}

TEST_F(HfaxdPeerTest, GrantsAdministratorRightsForTheAdminPasswordOnly) {
    struct Case {
        const char* name;
        const char* user;
        const char* pass;
        const char* admin;
        int code;
    };
    // The second case logs in correctly and then offers the same password to ADMIN, which shows
    // that the two passwords are checked separately.
    const Case cases[] = {
        {"admin password", "faxuser", "userpw", "\"adminpw\"", 230},
        {"user password as admin", "faxuser", "userpw", "\"userpw\"", 530},
        {"escaped admin password", "quoter", R"("pa\"ss\\word")", R"("ad\"min\\")", 230},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawControlClient client;
        ASSERT_NO_FATAL_FAILURE(login(client, c.user, c.pass));
        RawReply reply = client.command(std::string("ADMIN ") + c.admin);
        EXPECT_EQ(reply.code, c.code);
        // The account recognises administrators by this exact text.
        if (c.code == 230) {
            EXPECT_EQ(reply.text, "Administrative privileges established.");
        }
    }
}

// The fixture starts hfaxd alone, so the first listing has to report the scheduler as not running.
// The second listing uses the same session, which shows that the status is worked out per request
// and not fixed at login.
TEST_F(HfaxdPeerTest, ListsTheStatusOverAPassiveConnection) {
    RawControlClient client;
    ASSERT_NO_FATAL_FAILURE(login(client, "faxuser", "userpw"));
    std::string status;
    RawReply closing;
    ASSERT_TRUE(client.receiveData("LIST status", &status, &closing));
    EXPECT_EQ(closing.code, 226);
    EXPECT_THAT(status, HasSubstr("scheduler on"));
    EXPECT_THAT(status, HasSubstr("Not running"));

    ASSERT_EQ(server_.startScheduler(), "");
    status.clear();
    ASSERT_TRUE(client.receiveData("LIST status", &status));
    // The colon and the capital letter matter: "Not running" cannot match this text.
    EXPECT_THAT(status, HasSubstr(": Running"));
}

TEST_F(HfaxdPeerTest, ListsTheQueuesItWasFilledWith) {
    // The scheduler is left off in this test, so nothing acts on the queued jobs and they are
    // still in sendq when it is listed.
    ASSERT_EQ(server_.addJobs(JobQueue::Send, 1, 3), "");
    FakeJob done;
    done.status = "done ok";
    ASSERT_EQ(server_.addJobs(JobQueue::Done, 10, 2, done), "");
    FakeFax fax;
    fax.sender = "5550123";
    fax.pages = 3;
    ASSERT_EQ(server_.addReceivedFaxes(1, 2, fax), "");

    RawControlClient client;
    ASSERT_NO_FATAL_FAILURE(login(client, "faxuser", "userpw"));
    // The formats put "|" between the fields so that each line can be compared whole. Job 1 comes
    // out as "1|faxuser|S|5550000001||1": id, owner, state letter, dial number, an empty status
    // text and the page count.
    ASSERT_EQ(client.command(R"(JOBFMT "%j|%o|%a|%e|%s|%y")").code, 200);
    ASSERT_EQ(client.command(R"(RCVFMT "%f|%s|%p")").code, 200);
    std::string sendq, doneq, recvq;
    ASSERT_TRUE(client.receiveData("LIST sendq", &sendq));
    ASSERT_TRUE(client.receiveData("LIST doneq", &doneq));
    ASSERT_TRUE(client.receiveData("LIST recvq", &recvq));

    // The order in which the server lists a queue is not under test, so the lines are sorted
    // first. The sort is by text, not by number: with ids 9 and 10, "10|" would come before "9|".
    auto sorted = [](std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_THAT(sorted(splitLines(sendq)),
                ElementsAre("1|faxuser|S|5550000001||1", "2|faxuser|S|5550000002||1",
                            "3|faxuser|S|5550000003||1"));
    EXPECT_THAT(sorted(splitLines(doneq)), ElementsAre("10|faxuser|D|5550000010|done ok|1",
                                                       "11|faxuser|D|5550000011|done ok|1"));
    EXPECT_THAT(sorted(splitLines(recvq)),
                ElementsAre("fax00000001.tif|5550123|3", "fax00000002.tif|5550123|3"));

    // A new job is numbered after the fake ones.
    RawReply created = client.command("JNEW");
    // The highest fake id is 11 (two jobs from 10 on), so the counter that addJobs moved must hand
    // out 12.
    EXPECT_EQ(created.code, 200);
    EXPECT_THAT(created.text, HasSubstr("jobid: 12"));
}

TEST_F(HfaxdPeerTest, DownloadsAnUploadByteForByte) {
    RawControlClient client;
    ASSERT_NO_FATAL_FAILURE(login(client, "faxuser", "userpw"));
    // Image type and stream mode ask for the bytes as they are, without line end conversion or
    // compression, which a byte for byte comparison depends on.
    ASSERT_EQ(client.command("TYPE I").code, 200);
    ASSERT_EQ(client.command("MODE S").code, 200);

    const std::string payload = binaryPayload(3 * 4071 + 17);
    RawReply opening;
    ASSERT_TRUE(client.sendData("STOT", payload, &opening));
    EXPECT_EQ(opening.code, 150);
    const std::string name = uploadedName(opening.text);
    // This has to be an ASSERT: on an empty name, substr(1) below would throw.
    ASSERT_THAT(name, StartsWith("/tmp/"));
    // The leading slash is removed because joining a path with an absolute one discards the left
    // side: spool / "/tmp/doc7" would name the machine's own /tmp. Reading the stored file
    // directly checks the upload apart from the download, so a failure shows which direction
    // changed the data.
    EXPECT_EQ(readFile(server_.spool() / name.substr(1)), payload);

    std::string downloaded;
    ASSERT_TRUE(client.receiveData("RETR " + name, &downloaded));
    EXPECT_EQ(downloaded.size(), payload.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both binary payloads; the size
    // check above gives the readable hint.
    EXPECT_TRUE(downloaded == payload);
}

TEST(HfaxdServerLifecycle, StopEndsEverySessionProcess) {
    // There is no fixture here, because the test stops the server itself halfway through, so it
    // has to do the skip check on its own.
    SKIP_WITHOUT_PEER(HfaxdServer::unavailableReason());
    HfaxdServer server;
    ASSERT_EQ(server.start(), "");
    ASSERT_EQ(server.startScheduler(), "");
    // spool() returns a reference into the server object, so the path is copied before stop() for
    // the check that the directory is gone.
    const std::filesystem::path spool = server.spool();
    // An open session is served by a process of its own.
    RawControlClient client;
    ASSERT_TRUE(client.connect(server.port()));
    // Reading the greeting makes sure that the session is really being served before the server is
    // stopped.
    ASSERT_EQ(client.readReply().code, 220);

    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_FALSE(std::filesystem::exists(spool));
    std::string rest;
    // The client sees the end of the connection only when the last process holding the server's
    // side of the socket has closed it. Reaching it within five seconds therefore shows that the
    // session process ended too, not just the listening one.
    EXPECT_TRUE(readUntilClosed(client.fd(), &rest, 5000)) << "the session process survived";
}

// ---------------------------------------------------------------------------------------------
// The scripted appliance

class ApplianceProtocolTest : public ApplianceTest {
protected:
    // Connects and returns the greeting.
    RawReply connect(RawControlClient& client) {
        // ASSERT cannot be used in a function that returns a value, so a failed connection is only
        // recorded here and the callers check the greeting's code.
        EXPECT_TRUE(client.connect(appliance_.port()));
        return client.readReply();
    }
};

// The greeting's fields as the account reads them.
struct GreetingFields {
    // The number of fields sscanf filled: 8 for a full greeting, 7 when the server information is
    // absent.
    int count = 0;
    std::string mac, model, srvver, cliver, clitftp, srvtype, authtype, srvinfo;
};

GreetingFields parseGreeting(std::string text) {
    // A %[ conversion fails on an empty match and would end the scan, losing every later field.
    // Filling "[]" with a placeholder avoids that, so an empty field reads as "c". The loop ends
    // because the replacement does not contain "[]" itself.
    for (size_t at; (at = text.find("[]")) != std::string::npos;)
        text.replace(at, 2, "[c]");
    // Zeroed, so fields that the scan does not reach read as empty strings. The width of 255 in
    // the format leaves room for the terminating zero.
    char f[8][256] = {};
    GreetingFields g;
    // The leading %*[^[] skips the text before the first bracket and is not counted in the result.
    g.count = std::sscanf(text.c_str(),
                          "%*[^[][%255[^]]] model [%255[^]]] srvver [%255[^]]] cliver [%255[^]]] "
                          "clitftp [%255[^]]] srvtype [%255[^]]] authtype [%255[^]]] "
                          "srvinfo [%255[^]]]",
                          f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
    g.mac = f[0], g.model = f[1], g.srvver = f[2], g.cliver = f[3], g.clitftp = f[4];
    g.srvtype = f[5], g.authtype = f[6], g.srvinfo = f[7];
    return g;
}

TEST_F(ApplianceProtocolTest, GreetsWithMacAndVersions) {
    struct Case {
        const char* name;
        const char* scenario;
        int fields;
        const char* srvinfo;
    };
    const Case cases[] = {
        {"eight fields", R"({"mac": "0011AABBCCDD", "srvver": "010312", "srvinfo": "lab unit"})", 8,
         "lab unit"},
        {"no server information", R"({"mac": "0011AABBCCDD", "srvver": "010312",
           "srvinfo": null})",
         7, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returning ends the whole test and not just this case, since an appliance that cannot run
        // here would fail the remaining cases as well.
        if (!startAppliance(c.scenario))
            return;
        RawControlClient client;
        RawReply greeting = connect(client);
        ASSERT_EQ(greeting.code, 220);
        GreetingFields g = parseGreeting(greeting.text);
        EXPECT_EQ(g.count, c.fields);
        EXPECT_EQ(g.mac, "0011AABBCCDD");
        EXPECT_EQ(g.srvver, "010312");
        // The scenarios do not set this field, so the value is the appliance's default.
        EXPECT_EQ(g.authtype, "local");
        EXPECT_EQ(g.srvinfo, c.srvinfo);
    }
}

TEST_F(ApplianceProtocolTest, LoginReplyCarriesTheRights) {
    if (!startAppliance(R"({"accounts": {
            "clerk": {"password": "a\"b\\c", "rights": ",1-30,1-31,"},
            "open": {"rights": ",4-10,4-11,"}}})"))
        return;
    struct Case {
        const char* name;
        const char* user;
        std::optional<std::string> pass;
        int code;
        const char* rights;
    };
    // The password is a"b\c. The wrong one, abc, is the same text without the quote and the
    // backslash, so dropping those characters instead of comparing them would be noticed.
    const Case cases[] = {
        {"quoted password", "clerk", R"("a\"b\\c")", 230, ",1-30,1-31,"},
        {"wrong password", "clerk", R"("abc")", 530, nullptr},
        {"no password needed", "open", std::nullopt, 230, ",4-10,4-11,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawControlClient client;
        ASSERT_EQ(connect(client).code, 220);
        RawReply reply = client.command(std::string("USER ") + c.user);
        // The reply that settles the login is the one examined: the answer to PASS if one was
        // sent, otherwise the answer to USER.
        if (c.pass)
            reply = client.command("PASS " + *c.pass);
        EXPECT_EQ(reply.code, c.code);
        if (!c.rights)
            continue;
        char rights[256] = {};
        // The rights stand in the first pair of brackets, and the outer commas belong to the
        // value. The skipped prefix is not counted, so one filled field gives 1.
        ASSERT_EQ(std::sscanf(reply.text.c_str(), "%*[^[][%255[^]]", rights), 1) << reply.text;
        EXPECT_STREQ(rights, c.rights);
    }
}

TEST_F(ApplianceProtocolTest, TranscriptKeepsTheCommandOrder) {
    if (!startAppliance(R"({"srvver": "010206", "model": "0102020003",
            "accounts": {"clerk": {"password": "pw"}},
            "status": {"disk": [2048, 4096, 50],
                       "modems": [{"device": "ttyM0", "line": "", "state": "Running and idle"}]}})"))
        return;
    // It takes connection number 1, so the real session below is number 2.
    RawControlClient probe;  // a connection that only proves the appliance is there
    ASSERT_EQ(connect(probe).code, 220);
    probe.close();

    RawControlClient client;
    ASSERT_EQ(connect(client).code, 220);
    EXPECT_EQ(client.command("USER clerk").code, 331);
    EXPECT_EQ(client.command("PASS \"pw\"").code, 230);
    RawReply version = client.command("SITE VERSION");
    EXPECT_EQ(version.code, 200);
    EXPECT_EQ(version.text, "010206");
    RawReply compatibility = client.command("SITE COMPATIBILITY");
    // The first two parts are the scenario's model and srvver; the third is not set there and
    // comes from the appliance.
    EXPECT_EQ(compatibility.text, "0102020003:010206:030100");
    std::string status;
    ASSERT_TRUE(client.receiveData("LIST status", &status));
    EXPECT_THAT(splitLines(status), ElementsAre("Orvex scheduler on appliance: Running",
                                                "Orvex disk usage : 2048/4096(50%)",
                                                "Modem ttyM0 (): Running and idle"));
    EXPECT_EQ(client.command("QUIT").code, 221);

    // The 221 reply alone does not show that the session's end has been recorded, so the test
    // waits for the event before it reads the transcript.
    ASSERT_TRUE(appliance_.waitForEvent(2, "quit"));
    EXPECT_EQ(appliance_.connectionCount(), 2);
    EXPECT_TRUE(appliance_.commands(1).empty());
    // PASV appears although the test never sends it: receiveData asks for the data connection
    // before it sends its command.
    EXPECT_THAT(appliance_.commands(2),
                ElementsAre("USER clerk", "PASS \"pw\"", "SITE VERSION", "SITE COMPATIBILITY",
                            "PASV", "LIST status", "QUIT"));
}

TEST_F(ApplianceProtocolTest, RefusesDataConnectionsAsScripted) {
    if (!startAppliance(R"({"accounts": {"clerk": {}},
            "rules": [{"command": "LIST status", "times": 3,
                       "reply": ["425 Cannot build data connection."]}]})"))
        return;
    RawControlClient client;
    ASSERT_EQ(connect(client).code, 220);
    ASSERT_EQ(client.command("USER clerk").code, 230);
    int refusals = 0;
    std::string status;
    RawReply opening;
    // The rule answers three times and is then used up, so the fourth attempt succeeds. The limit
    // of 10 keeps a rule that never runs out from hanging the test; the count check below then
    // fails instead.
    while (!client.receiveData("LIST status", &status, nullptr, &opening) && refusals < 10) {
        ASSERT_EQ(opening.code, 425);
        ++refusals;
    }
    EXPECT_EQ(refusals, 3);
    EXPECT_THAT(status, StartsWith("Orvex scheduler on"));
    // Four PASV and LIST pairs: a refused attempt does not leave a data connection for the next
    // one to reuse.
    EXPECT_THAT(appliance_.commands(),
                ElementsAre("USER clerk", "PASV", "LIST status", "PASV", "LIST status", "PASV",
                            "LIST status", "PASV", "LIST status"));
}

TEST_F(ApplianceProtocolTest, SendsScriptedRepliesAndFailures) {
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<std::string> greetingLines;  // raw lines up to the final greeting line
        std::vector<int> noopCodes;              // replies to "NOOP" as the client reads them
        bool closed;                             // the appliance closes after "NOOP"
    };
    // A code of 0 stands for no reply, whether the wait timed out or the connection was closed.
    const Case cases[] = {
        {"continued greeting",
         R"({"greeting": ["220-first line", "220 ready."]})",
         {"220-first line", "220 ready."},
         {200},
         false},
        {"preliminary replies",
         R"({"rules": [{"command": "NOOP", "prefix": ["100 wait",
           "125 still"]}]})",
         {},
         {100, 125, 200},
         false},
        {"reply that never comes",
         R"({"rules": [{"command": "NOOP", "action": "silent"}]})",
         {},
         {0},
         false},
        {"dropped connection",
         R"({"rules": [{"command": "NOOP", "action": "drop"}]})",
         {},
         {0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scenario = c.scenario;
        // Inserted right after the opening brace. The text ends in a comma, so each scenario needs
        // at least one member of its own: "{}" would turn into invalid JSON.
        scenario.insert(1, R"("accounts": {"clerk": {}}, )");
        if (!startAppliance(scenario))
            return;
        RawControlClient client;
        // The silent case waits out this whole time, so it is kept short.
        client.setTimeoutMs(500);
        RawReply greeting = connect(client);
        EXPECT_EQ(greeting.code, 220);
        if (!c.greetingLines.empty()) {
            EXPECT_EQ(greeting.lines, c.greetingLines);
        }
        ASSERT_EQ(client.command("USER clerk").code, 230);
        // Only the line is sent, because command() would already take a reply, and the loop below
        // has to see each one, preliminary replies included.
        ASSERT_TRUE(client.sendLine("NOOP"));
        for (int code : c.noopCodes)
            EXPECT_EQ(client.readReply().code, code);
        if (c.closed) {
            // To the client a dropped connection and a silent one both read as 0, so the
            // appliance's own record tells them apart. The number is 1 because the appliance is
            // started anew for each case.
            EXPECT_TRUE(appliance_.waitForEvent(1, "drop"));
        } else {
            // A reply left over from NOOP would be read here in place of the 221.
            EXPECT_EQ(client.command("QUIT").code, 221);
        }
    }
}

TEST_F(ApplianceProtocolTest, SpeaksGbkOrUtf8ByServerVersion) {
    struct Case {
        const char* name;
        const char* srvver;
        std::string wire;  // 张三 as the account's encoding writes it
    };
    // The same two characters take four bytes in GBK and six in UTF-8. The versions are pairs of
    // digits: 010312 is 1.3.12, 010400 is 1.4.0.
    const Case cases[] = {
        {"GBK before 1.4.0", "010312", "\xd5\xc5\xc8\xfd"},
        {"UTF-8 from 1.4.0", "010400", "\xe5\xbc\xa0\xe4\xb8\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startAppliance(std::string(R"({"srvver": ")") + c.srvver +
                            R"(", "accounts": {"张三": {"password": "pw"}}})"))
            return;
        RawControlClient client;
        ASSERT_EQ(connect(client).code, 220);
        RawReply reply = client.command("USER " + c.wire);
        EXPECT_EQ(reply.code, 331);
        // The name comes back in the encoding it was sent in, while the transcript checked below
        // holds UTF-8 in both cases.
        EXPECT_EQ(reply.text, "Password required for " + c.wire + ".");
        EXPECT_EQ(client.command("PASS pw").code, 230);
        EXPECT_THAT(appliance_.commands(), ElementsAre("USER 张三", "PASS pw"));
    }
}

TEST_F(ApplianceProtocolTest, StoresAndServesFilesInItsTree) {
    if (!startAppliance(R"({"accounts": {"clerk": {}}})"))
        return;
    const std::string payload = binaryPayload(5000);
    std::filesystem::create_directories(appliance_.root() / "recvq");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the appliance is asked for it.
    std::ofstream(appliance_.root() / "recvq" / "fax1.tif", std::ios::binary) << payload;

    RawControlClient client;
    ASSERT_EQ(connect(client).code, 220);
    ASSERT_EQ(client.command("USER clerk").code, 230);
    std::string downloaded;
    ASSERT_TRUE(client.receiveData("RETR /recvq/fax1.tif", &downloaded));
    EXPECT_TRUE(downloaded == payload);

    RawReply opening;
    ASSERT_TRUE(client.sendData("STOT", payload, &opening));
    const std::string name = uploadedName(opening.text);
    ASSERT_THAT(name, StartsWith("/tmp/"));
    EXPECT_TRUE(readFile(appliance_.root() / name.substr(1)) == payload);

    std::string names;
    ASSERT_TRUE(client.receiveData("LIST recvq", &names));
    // The exact match also shows that the upload, stored under /tmp, does not appear in recvq.
    EXPECT_EQ(names, "fax1.tif\n");
    // Paths never leave the appliance's tree.
    RawReply refused;
    // The refusal has to come as the opening reply, before any data is sent.
    EXPECT_FALSE(client.receiveData("RETR /../../etc/passwd", &downloaded, nullptr, &refused));
    EXPECT_EQ(refused.code, 550);
}

}  // namespace
}  // namespace faxtest
