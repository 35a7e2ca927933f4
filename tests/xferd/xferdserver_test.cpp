// FaxXferd as a client meets it: the real program on loopback, Debian's tftp-hpa and curl as
// clients, and raw packets for options, errors and hostile names.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/skipwithout.h"
#include "tests/xferd/xferdfixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using xferdtest::TftpProbe;
using xferdtest::XferdProcess;

// What a test looks at after a client run: whether the program ended by itself, its exit code and
// the text it printed.
struct ClientRun {
    bool exited = false;
    int exitCode = -1;
    std::string output;
};

// Runs a client to its end, for at most 60 seconds. The wait matters for memory too:
// options.output points into the local run, which has to be filled before it is returned.
ClientRun runClient(const std::vector<std::string>& argv) {
    ClientRun run;
    fax::platform::SpawnOptions options;
    options.wait = true;
    options.timeoutMs = 60000;
    options.output = &run.output;
    const auto result = fax::platform::startProcess(argv, options);
    run.exited = result.exited;
    run.exitCode = result.exitCode;
    return run;
}

// Gives the first client that is missing as the reason to skip, or an empty text when both are
// installed.
std::string missingClients() {
    for (const char* tool : {"/usr/bin/tftp", "/usr/bin/curl"})
        if (!fs::exists(tool))
            return std::string(tool) + " is not installed (tftp-hpa, curl)";
    return {};
}

// Test data in which neighbouring blocks differ, so a lost, repeated or swapped block shows in a
// comparison. The part i * 7 alone repeats every 256 bytes; i / 251 shifts it. Byte 0 is 0, while
// byte 512 is (3584 + 2) & 0xff = 2.
std::string pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return data;
}

// Names of everything below a folder, subfolders included, relative to it. Links to folders are
// not entered. fs::relative resolves links, so innerlink is listed as inside.txt; were an upload
// to replace the link with a file, the new name innerlink would appear in the set.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// Gives each test its own folder. The tests start their servers as local variables, so a server
// has stopped before the folder it serves goes with the fixture.
class XferdServer : public ::testing::Test {
protected:
    // Runs before each test of the fixture, the raw packet tests included, so without the two
    // clients the whole group is skipped.
    void SetUp() override { SKIP_WITHOUT_PEER(missingClients()); }

    std::string url(const XferdProcess& server, const std::string& name) const {
        return "tftp://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
    }
    // Fetches one file with tftp-hpa; command is the name asked of the server. Each call saves to
    // the same file "got", so its content has to be checked before the next call. Callers judge
    // success by the printed text, which is empty when the transfer went well.
    ClientRun tftp(const XferdProcess& server, const std::string& command) const {
        return runClient({"/usr/bin/tftp", "-m", "binary", "127.0.0.1",
                          std::to_string(server.port()), "-c", "get", command,
                          (dir / "got").string()});
    }

    fax::test::TestDirectory dir;
};

TEST_F(XferdServer, RealClientsDownloadAndUpload) {
    XferdProcess server(dir.path(), "");
    ASSERT_GT(server.port(), 0) << server.log();
    const std::string data = pattern(300000);  // more than 512 blocks of 512 bytes
    fax::test::writeFile(server.root() / "sub" / "file.bin", data);

    EXPECT_EQ(tftp(server, "sub/file.bin").output, "");
    EXPECT_EQ(fax::test::readFile(dir / "got"), data);
    // With the larger block size, 300000 bytes take 211 blocks instead of 586, so the same file
    // also passes through option negotiation.
    ClientRun run = runClient({"/usr/bin/curl", "-sS", "--tftp-blksize", "1428", "-o",
                               (dir / "curl.bin").string(), url(server, "sub/file.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fax::test::readFile(dir / "curl.bin"), data);

    // 70000 bytes are 136 blocks of 512 and a last one of 368; that short block is what tells the
    // server that the upload is complete.
    fax::test::writeFile(dir / "put.bin", data.substr(0, 70000));
    run = runClient(
        {"/usr/bin/curl", "-sS", "-T", (dir / "put.bin").string(), url(server, "sub/put.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fax::test::readFile(server.root() / "sub" / "put.bin"), data.substr(0, 70000));
    run = runClient({"/usr/bin/tftp", "-m", "binary", "127.0.0.1", std::to_string(server.port()),
                     "-c", "put", (dir / "put.bin").string(), "second.bin"});
    EXPECT_EQ(fax::test::readFile(server.root() / "second.bin"), data.substr(0, 70000));
    // The log is polled instead of read once, because the server may write its line after the
    // client has already exited.
    EXPECT_TRUE(server.logShows("RRQ sub/file.bin: sent 300000 bytes"));
    EXPECT_TRUE(server.logShows("WRQ second.bin: received 70000 bytes"));

    // Bound to its port, the program holds no capability.
    const std::string status =
        fax::test::readFile("/proc/" + std::to_string(server.pid()) + "/status");
    // The permitted set is checked beside the effective one, since a capability that is still
    // permitted could be made effective again.
    EXPECT_NE(status.find("CapEff:\t0000000000000000\n"), std::string::npos) << status;
    EXPECT_NE(status.find("CapPrm:\t0000000000000000\n"), std::string::npos) << status;
}

TEST_F(XferdServer, NetasciiTransfersTurnLineEnds) {
    XferdProcess server(dir.path(), "");
    ASSERT_GT(server.port(), 0) << server.log();
    // Holds a bare LF, a CR LF pair and a bare CR, the cases netascii treats differently. LF
    // travels as CR LF and a bare CR as CR NUL, so "two\r\n" goes over the wire as "two\r\0\r\n"
    // and must come back as it was.
    const std::string text = "one\ntwo\r\nthree\rfour\n";
    fax::test::writeFile(server.root() / "text.txt", text);
    // tftp-hpa turns the netascii it receives back into local text.
    const ClientRun run =
        runClient({"/usr/bin/tftp", "-m", "netascii", "127.0.0.1", std::to_string(server.port()),
                   "-c", "get", "text.txt", (dir / "text.txt").string()});
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(fax::test::readFile(dir / "text.txt"), text);
    // Sends back the copy that was just downloaded, so the stored file equals the first text only
    // if both directions convert exactly.
    const ClientRun put =
        runClient({"/usr/bin/tftp", "-m", "netascii", "127.0.0.1", std::to_string(server.port()),
                   "-c", "put", (dir / "text.txt").string(), "back.txt"});
    // Waiting for the log line before reading the file keeps the comparison from meeting an upload
    // that is not finished yet.
    EXPECT_TRUE(server.logShows("WRQ back.txt: received"));
    EXPECT_EQ(fax::test::readFile(server.root() / "back.txt"), text);
}

TEST_F(XferdServer, RulesAndModesRefuse) {
    {
        // A rule for this host that denies downloads.
        XferdProcess server(dir.path(),
                            "[ACL]\nrules=1\nop_0=1\naddr_0=127.0.0.1\nmask_0=255.255.255.255\n"
                            "target_0=2\n");
        ASSERT_GT(server.port(), 0) << server.log();
        fax::test::writeFile(server.root() / "f.txt", "secret");
        // Code 2 is TFTP's access violation, and tftp-hpa prints the code it was sent.
        EXPECT_NE(tftp(server, "f.txt").output.find("Error code 2"), std::string::npos);
        // The client may have created its local file before the refusal came, so the content is
        // checked and not whether the file exists.
        EXPECT_NE(fax::test::readFile(dir / "got"), "secret");
    }
    fs::remove_all(dir / "root");
    // One upload against one WRQMode: exists says whether the server already has up.txt, stored
    // whether the new content must end up there.
    struct Row {
        const char* name;
        const char* mode;
        bool exists;
        bool stored;
    };
    const Row kRows[] = {
        {"no uploads", "3", false, false},
        {"confirm each upload: refused, nobody is asked", "2", false, false},
        {"ask when the file exists: a new file is stored", "1", false, true},
        {"ask when the file exists: an existing file stays", "1", true, false},
        {"all uploads, over an existing file", "0", true, true},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        fax::test::TestDirectory rowDir;
        // The text needs no line end of its own: the fixture puts its settings right after the
        // section header and starts the log section on a new line.
        XferdProcess server(rowDir.path(), std::string("[TFTPSettings]\nWRQMode=") + row.mode);
        ASSERT_GT(server.port(), 0) << server.log();
        // Written when the server is already running, since the mode has to look at the folder at
        // the time of the request.
        if (row.exists)
            fax::test::writeFile(server.root() / "up.txt", "old");
        fax::test::writeFile(rowDir / "up.txt", "new");
        const ClientRun run = runClient(
            {"/usr/bin/curl", "-sS", "-T", (rowDir / "up.txt").string(), url(server, "up.txt")});
        // The client's exit code must agree with the outcome, so a refused upload has to reach
        // curl as an error and not as a silent success.
        EXPECT_EQ(run.exitCode == 0, row.stored) << run.output;
        // Three results are possible: the new content, the old one untouched, or no file, which is
        // expected to read as an empty text.
        EXPECT_EQ(fax::test::readFile(server.root() / "up.txt"),
                  row.stored ? "new" : (row.exists ? "old" : ""));
        // Nothing else is left behind, no temporary file either.
        const std::set<std::string> expected =
            row.stored || row.exists ? std::set<std::string>{"up.txt"} : std::set<std::string>{};
        EXPECT_EQ(listing(server.root()), expected);
    }
}

// The cap is 1024, so a client asking for 8192 is offered 1024, while 600 lies below the cap and
// is granted as asked.
TEST_F(XferdServer, BlockSizeIsNegotiatedAndCapped) {
    XferdProcess server(dir.path(), "[TFTPSettings]\nTFTPBlockSize=1024\n");
    ASSERT_GT(server.port(), 0) << server.log();
    fax::test::writeFile(server.root() / "f.bin", pattern(3000));
    const struct {
        const char* asked;
        const char* granted;
    } kCases[] = {{"8192", "1024"}, {"600", "600"}};
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.asked);
        TftpProbe probe(server.port());
        // A tsize of 0 in a read request asks for the size, which the answer fills in as 3000. The
        // comparison below also fixes the order of the granted options.
        probe.request(xferd::makeRequest(xferd::RRQ, "f.bin", "octet",
                                         {{"blksize", row.asked}, {"tsize", "0"}, {"x", "1"}}));
        xferd::Packet p;
        ASSERT_TRUE(probe.receive(p));
        ASSERT_EQ(p.opcode, xferd::OACK);
        const std::vector<std::pair<std::string, std::string>> granted = {{"blksize", row.granted},
                                                                          {"tsize", "3000"}};
        EXPECT_EQ(p.options, granted);  // the unknown option is left out
        // Block 0 confirms the granted options; the server sends data block 1 after that.
        probe.send(xferd::makeAck(0));
        ASSERT_TRUE(probe.receive(p));
        EXPECT_EQ(p.opcode, xferd::DATA);
        EXPECT_EQ(p.block, 1);
        // At either size the file of 3000 bytes fills the first block, so its length is the block
        // size really in use.
        EXPECT_EQ(p.data.size(), std::stoul(row.granted));
        // An error packet ends the transfer early, so the server need not wait and send again to a
        // probe that is gone.
        probe.send(xferd::makeError(0, "enough"));
    }
    // A curl that asks for more than the cap still gets the whole file.
    const ClientRun run = runClient({"/usr/bin/curl", "-sS", "--tftp-blksize", "8192", "-o",
                                     (dir / "c.bin").string(), url(server, "f.bin")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(fax::test::readFile(dir / "c.bin"), pattern(3000));
}

// Plays a client that disappears in the middle of an upload. The short timeouts let the server
// give up well within the 15 seconds that logShows waits.
TEST_F(XferdServer, CutUploadLeavesNoFile) {
    XferdProcess server(dir.path(), "[TFTPSettings]\nRetryTimeout=1\nTFTPTimeout=2\n");
    ASSERT_GT(server.port(), 0) << server.log();
    TftpProbe probe(server.port());
    probe.request(xferd::makeRequest(xferd::WRQ, "cut.bin", "octet"));
    xferd::Packet p;
    ASSERT_TRUE(probe.receive(p));
    // A write request without options is answered with an ACK of block 0 and not with an OACK.
    ASSERT_EQ(p.opcode, xferd::ACK);
    EXPECT_EQ(p.block, 0);
    // A full block of 512 bytes means that more follows. A shorter one would end the upload, and
    // the file would rightly be stored.
    probe.send(xferd::makeData(1, pattern(512)));
    ASSERT_TRUE(probe.receive(p));
    EXPECT_EQ(p.opcode, xferd::ACK);
    EXPECT_EQ(p.block, 1);
    // The client goes away; the server gives up and keeps nothing, not even a partial file.
    EXPECT_TRUE(server.logShows("WRQ cut.bin: timed out after 512 bytes; nothing stored"))
        << server.log();
    EXPECT_TRUE(fs::is_empty(server.root()));
}

// Names that lead out of the served folder, or that subfolders or links would serve, are
// refused with a TFTP error; nothing outside the folder is read or written.
TEST_F(XferdServer, HostileNamesAreRefused) {
    // Lies beside the served folder within the same test folder, so "../outside" from the root
    // really leads there and a refusal cannot be due to a missing target.
    const fs::path outside = dir / "outside";
    fax::test::writeFile(outside / "secret.txt", "secret");
    fs::create_directories(dir / "root" / "a" / "b");
    fax::test::writeFile(dir / "root" / "inside.txt", "inside");
    fax::test::writeFile(dir / "root" / "a" / "b" / "deep.txt", "deep");
    // The links lead out by an absolute path, through a folder and by a relative path. The fourth
    // stays inside: uploads onto it are refused, though downloads through it work.
    fs::create_symlink(outside / "secret.txt", dir / "root" / "filelink");
    fs::create_symlink(outside, dir / "root" / "dirlink");
    fs::create_symlink("../outside/secret.txt", dir / "root" / "relativelink");
    fs::create_symlink("inside.txt", dir / "root" / "innerlink");
    const std::string secretPath = (outside / "secret.txt").string();
    // A request that must fail; subdirs picks the server it is sent to, the one that serves
    // subfolders or the one that does not.
    struct Row {
        const char* name;
        xferd::Opcode op;
        std::string file;
        bool subdirs;
    };
    const Row kRows[] = {
        {"parent", xferd::RRQ, "../outside/secret.txt", true},
        {"parent after a folder", xferd::RRQ, "a/../../outside/secret.txt", true},
        {"absolute", xferd::RRQ, secretPath, true},
        {"absolute system file", xferd::RRQ, "/etc/passwd", true},
        {"backslash parent", xferd::RRQ, "..\\outside\\secret.txt", true},
        {"subfolder without subfolders", xferd::RRQ, "a/b/deep.txt", false},
        {"backslash subfolder without subfolders", xferd::RRQ, "a\\b\\deep.txt", false},
        {"empty name", xferd::RRQ, "", true},
        {"link to a file outside", xferd::RRQ, "filelink", true},
        {"relative link to a file outside", xferd::RRQ, "relativelink", true},
        {"link to a folder outside", xferd::RRQ, "dirlink/secret.txt", true},
        {"a folder", xferd::RRQ, "a", true},
        {"upload to the parent", xferd::WRQ, "../outside/new.txt", true},
        {"upload absolute", xferd::WRQ, (outside / "new.txt").string(), true},
        {"upload through a link to a folder outside", xferd::WRQ, "dirlink/new.txt", true},
        {"upload onto a link to a file outside", xferd::WRQ, "filelink", true},
        {"upload onto a link inside", xferd::WRQ, "innerlink", true},
        {"upload into a subfolder without subfolders", xferd::WRQ, "a/new.txt", false},
        {"upload onto a folder", xferd::WRQ, "a", true},
    };
    // Taken before any server runs, so a file that a refused upload creates, replaces or leaves
    // half written under the root shows as a difference.
    const std::set<std::string> rootBefore = listing(dir / "root");
    // Starts one server for each setting and sends it just the rows meant for that setting. With
    // subfolders off, a/b/deep.txt must fail although the file exists.
    for (const bool subdirs : {true, false}) {
        XferdProcess server(dir.path(),
                            std::string("[TFTPSettings]\nSubdirs=") + (subdirs ? "1" : "0"));
        ASSERT_GT(server.port(), 0) << server.log();
        for (const Row& row : kRows) {
            if (row.subdirs != subdirs)
                continue;
            SCOPED_TRACE(row.name);
            TftpProbe probe(server.port());
            // The empty name is spelled out in bytes. The parser refuses such a packet as
            // malformed, yet the client must still get an error and not silence.
            probe.request(row.file.empty() ? "\0\1\0octet\0"s
                                           : xferd::makeRequest(row.op, row.file, "octet"));
            xferd::Packet p;
            ASSERT_TRUE(probe.receive(p));
            EXPECT_EQ(p.opcode, xferd::ERROR);
        }
    }
    // Checked after both servers have had their requests: an error answer alone would not prove
    // that nothing was written on the way.
    EXPECT_EQ(listing(outside), std::set<std::string>{"secret.txt"});
    EXPECT_EQ(fax::test::readFile(outside / "secret.txt"), "secret");
    EXPECT_EQ(listing(dir / "root"), rootBefore);
    EXPECT_EQ(fax::test::readFile(dir / "root" / "inside.txt"), "inside");
    // A link that stays inside the folder is served.
    XferdProcess server(dir.path(), "");
    EXPECT_EQ(tftp(server, "innerlink").output, "");
    EXPECT_EQ(fax::test::readFile(dir / "got"), "inside");
}

}  // namespace
