// A real fax server for tests: hfaxd on a free loopback port with a private spool under /tmp,
// and faxq on the same spool when jobs must be queued. Needs root (hfaxd changes root into the
// spool and to the uucp user); where it cannot run, start() says why so the test can skip.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/peers/peerprocess.h"

namespace faxtest {

struct HfaxdAccount {
    std::string login;
    std::string password;       // empty: "USER" alone logs in (230)
    std::string adminPassword;  // empty: "ADMIN" is refused
    int uid = 100;              // the server-side id that owns the account's files
};

enum class JobQueue { Send, Done };

// One fake job description file; the job id and the dial number are filled in per job.
struct FakeJob {
    std::string owner = "faxuser";
    int ownerUid = 100;
    int state = 0;       // 0: 3 (sleeping) in sendq, 7 (done) in doneq
    std::string status;  // status text of the job
    std::string tagline;
    int totalPages = 1;
    int pagesSent = 0;
    std::time_t sendTime = 0;  // 0: one day from now
};

// One fake received fax (a G3 TIFF in recvq named "fax%08d.tif").
struct FakeFax {
    std::string sender = "5550199";  // the sender's identification
    int pages = 1;
    bool fine = false;     // 196 lines per inch instead of 98
    int ownerUid = 100;    // the file's group: hfaxd takes it for the owner's uid
    unsigned mode = 0644;  // group bits are the owner's rights, other bits everybody's
    // A page rendered by Ghostscript's G3 device, as a received fax; without a sender.
    bool ghostscript = false;
};

class HfaxdServer {
public:
    // The accounts of a fresh server: "faxuser" (password "userpw", administrator password
    // "adminpw"), "guest" (no password) and "quoter" (password `pa"ss\word`, administrator
    // password `ad"min\`), all allowed from 127.0.0.1 only.
    static std::vector<HfaxdAccount> defaultAccounts();

    // Empty when this machine can run the server, otherwise the reason it cannot.
    static std::string unavailableReason();

    HfaxdServer() = default;
    ~HfaxdServer();
    HfaxdServer(const HfaxdServer&) = delete;
    HfaxdServer& operator=(const HfaxdServer&) = delete;

    // Builds the spool and starts hfaxd; returns once it answers with its greeting. Empty on
    // success, otherwise the reason.
    std::string start(const std::vector<HfaxdAccount>& accounts = defaultAccounts());
    // Starts faxq on the spool (needed for "JSUBM" and a running scheduler in "LIST status").
    // Empty on success, otherwise the reason.
    std::string startScheduler();
    // Stops faxq and hfaxd (with every session process) and removes the spool.
    void stop();

    bool running();
    uint16_t port() const { return port_; }
    const std::filesystem::path& spool() const { return spool_; }
    // What hfaxd and faxq wrote to their output so far.
    std::string log() const;

    // Writes count job description files q<firstId>.. into sendq or doneq, each with its own
    // document in docq, and moves the server's job counter past them. Best done before
    // startScheduler(), which would otherwise act on sendq jobs. Empty on success or the reason.
    std::string addJobs(JobQueue queue, int firstId, int count, const FakeJob& job = {});
    // Writes count received faxes fax<firstNumber>.tif.. into recvq. Empty or the reason.
    std::string addReceivedFaxes(int firstNumber, int count, const FakeFax& fax = {});
    // Writes a file at `relative` below the spool, owned by the spool user with `ownerUid` as
    // its group (the server's owner id). Empty or the reason.
    std::string addSpoolFile(const std::filesystem::path& relative, const std::string& content,
                             int ownerUid = 100, unsigned mode = 0644);

private:
    std::string buildSpool(const std::vector<HfaxdAccount>& accounts);
    bool chownToSpoolUser(const std::filesystem::path& path, int gid = -1) const;

    std::filesystem::path root_;
    std::filesystem::path spool_;
    uint16_t port_ = 0;
    unsigned uucpUid_ = 0;
    unsigned uucpGid_ = 0;
    PeerProcess hfaxd_;
    PeerProcess faxq_;
};

}  // namespace faxtest
