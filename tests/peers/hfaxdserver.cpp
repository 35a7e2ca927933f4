/*
 * Runs a real hfaxd, and faxq on request, in a private spool under /tmp, and plants jobs, received
 * faxes and other files there. start() clears an earlier server, builds the spool with its account
 * file, then launches hfaxd on a free loopback port and waits for its greeting. The scheduler and
 * the add methods work on that spool and refuse while spool_ is empty. Steps that can fail return
 * a string: empty for success, otherwise the reason. stop() ends both processes and deletes the
 * folder with all that was planted.
 */
#include "tests/peers/hfaxdserver.h"

#include <crypt.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "tests/peers/rawcontrolclient.h"
#include "tests/support/testfiles.h"

namespace faxtest {
namespace fs = std::filesystem;
namespace {

constexpr const char* kHfaxd = "/usr/sbin/hfaxd";
constexpr const char* kFaxq = "/usr/sbin/faxq";
constexpr const char* kGhostscript = "/usr/bin/gs";
constexpr const char* kSystemSpool = "/var/spool/hylafax";
constexpr const char* kSystemConfig = "/etc/hylafax";
constexpr const char* kSpoolUser = "uucp";
// Directories of a spool; "etc" and "bin" belong to root, the rest to the spool user.
constexpr const char* kSpoolDirs[] = {"archive", "bin",   "client", "config", "dev",
                                      "docq",    "doneq", "etc",    "info",   "log",
                                      "pollq",   "recvq", "sendq",  "status", "tmp"};

// Reads errno when called, so it belongs directly after the failing call, before anything else can
// change errno.
std::string errnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool lookupUser(const char* name, unsigned* uid, unsigned* gid) {
    passwd pw{};
    passwd* found = nullptr;
    char buf[4096];
    // An unknown name is no error for getpwnam_r: it returns 0 and leaves found null, so both are
    // tested. The strings of the entry live in buf, but only the two numbers leave this function.
    if (getpwnam_r(name, &pw, buf, sizeof buf, &found) != 0 || !found)
        return false;
    *uid = found->pw_uid;
    *gid = found->pw_gid;
    return true;
}

// Hashes with SHA-512 crypt, chosen by the prefix "$6$", and a fresh salt of 16 characters, so the
// same password gives a different hash each time. An empty result means failure, and buildSpool
// gives up on it.
std::string cryptPassword(const std::string& password) {
    static const char kSaltChars[] =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device rd;
    std::string salt = "$6$";
    // The alphabet has exactly 64 characters, so the remainder is always a valid index and favours
    // none of them.
    for (int i = 0; i < 16; ++i)
        salt += kSaltChars[rd() % 64];
    // crypt_data is a large structure, so it is kept on the heap rather than on the stack.
    auto data = std::make_unique<crypt_data>();
    const char* hash = crypt_r(password.c_str(), salt.c_str(), data.get());
    // Depending on the library, crypt_r reports failure by null or by a string starting with an
    // asterisk.
    return hash && hash[0] != '*' ? hash : std::string();
}

// Puts a backslash before each character that is not a letter or digit, so a login matches
// literally in the patterns of hosts.hfaxd: "a.b" becomes "a\.b".
std::string regexEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            out += '\\';
        out += c;
    }
    return out;
}

// Copies a tree keeping modes, owners and symbolic links.
bool copyTree(const fs::path& from, const fs::path& to, std::string* error) {
    struct stat st {};
    // lstat looks at the link itself, so links are recreated with their target text and not
    // followed out of the tree.
    if (lstat(from.c_str(), &st) != 0) {
        *error = errnoText("cannot read " + from.string());
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        fs::path target = fs::read_symlink(from, ec);
        if (!ec)
            fs::create_symlink(target, to, ec);
        if (ec)
            *error = "cannot copy link " + from.string() + ": " + ec.message();
        // lchown changes the link, where chown would change the file it points to. Its result is
        // not checked, so a link with another owner does not stop the copy.
        if (!ec)
            lchown(to.c_str(), st.st_uid, st.st_gid);
        return !ec;
    }
    if (S_ISDIR(st.st_mode)) {
        // An existing folder is accepted, so a tree can be merged into one already there, as
        // buildSpool does with the configuration. The narrow mode 0700 holds only until the
        // contents are in; the source's mode is set at the end.
        if (mkdir(to.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = errnoText("cannot make " + to.string());
            return false;
        }
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(from, ec))
            if (!copyTree(entry.path(), to / entry.path().filename(), error))
                return false;
        if (ec) {
            *error = "cannot list " + from.string() + ": " + ec.message();
            return false;
        }
    } else if (S_ISREG(st.st_mode)) {
        std::error_code ec;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = "cannot copy " + from.string() + ": " + ec.message();
            return false;
        }
    } else {
        // The missing FIFO matters to startScheduler: it takes spool_/FIFO as the sign that faxq
        // is ready, and a copied one would give that sign too early.
        return true;  // sockets, FIFOs and devices of a used spool are not copied
    }
    // The owner is set before the mode, because chown can clear the set-user-ID and set-group-ID
    // bits. The mask 07777 keeps those and the sticky bit along with the permissions.
    if (chown(to.c_str(), st.st_uid, st.st_gid) != 0 || chmod(to.c_str(), st.st_mode & 07777)) {
        *error = errnoText("cannot set owner of " + to.string());
        return false;
    }
    return true;
}

bool writeFile(const fs::path& path, const std::string& content, mode_t mode) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // One write has to take the whole content; a short write counts as failure.
    bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // The mode given to open is cut by the umask and ignored for an existing file, so it is set
    // again here. The order of the && lets fchmod, and close below, run even after a failure.
    ok = fchmod(fd, mode) == 0 && ok;
    return close(fd) == 0 && ok;
}

using fax::test::readFile;

// A white G3 fax of the given pages; empty on failure.
std::string makeFaxTiff(const fs::path& path, int pages, const std::string& description,
                        bool fine) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif)
        return "cannot write " + path.string();
    const uint32_t width = 1728;
    // Twice the rows at twice the vertical resolution keep the page about an inch high: 200 / 196
    // or 100 / 98.
    const uint32_t rows = fine ? 200 : 100;
    // One bit per pixel makes 1728 / 8 = 216 bytes a row. Zero bits are white under
    // PHOTOMETRIC_MINISWHITE, so this one row serves for every line of every page.
    std::vector<unsigned char> row(width / 8, 0);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
        TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, 0);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, fine ? 196.0f : 98.0f);
        // The page number counts from 0 and is followed by the total, so the first of three pages
        // carries 0 and 3.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page),
                     static_cast<uint16_t>(pages));
        TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
        for (uint32_t r = 0; r < rows; ++r) {
            if (TIFFWriteScanline(tif, row.data(), r, 0) < 0) {
                TIFFClose(tif);
                return "cannot encode " + path.string();
            }
        }
        // Ends the current page and begins the next directory, which is why all tags are set again
        // for each page.
        if (!TIFFWriteDirectory(tif)) {
            TIFFClose(tif);
            return "cannot write a page of " + path.string();
        }
    }
    TIFFClose(tif);
    // The empty string stands for success, as in renderFaxPages.
    return {};
}

// Blank G3 pages of 204 dpi rendered by Ghostscript; empty on success, else the reason.
std::string renderFaxPages(const fs::path& path, int pages, bool fine) {
    // The page size is given in pixels, so the height follows the resolution: 2200 / 196 and 1100
    // / 98 are both about 11.2 inches. Each showpage in the program text puts out one blank page.
    std::string command = std::string(kGhostscript) +
                          " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg3 -r204x" +
                          (fine ? "196" : "98") + " -g1728x" + (fine ? "2200" : "1100") +
                          " -sOutputFile='" + path.string() + "' -c '";
    for (int page = 0; page < pages; ++page)
        command += "showpage ";
    command += "' >/dev/null 2>&1";
    if (access(kGhostscript, X_OK) != 0)
        return std::string(kGhostscript) + " is not installed (package ghostscript)";
    // The file is checked as well as the exit status, so a run that ends well without output still
    // counts as failure.
    if (std::system(command.c_str()) != 0 || !fs::exists(path))
        return "Ghostscript made no fax of " + path.string();
    return {};
}

}  // namespace

std::vector<HfaxdAccount> HfaxdServer::defaultAccounts() {
    // The three cover different cases: both passwords, none at all, and passwords with quotes and
    // backslashes that a client has to escape.
    return {{"faxuser", "userpw", "adminpw", 100},
            {"guest", "", "", 101},
            {"quoter", "pa\"ss\\word", "ad\"min\\", 102}};
}

std::string HfaxdServer::unavailableReason() {
    // Root is also needed by the spool setup, which gives files to other owners.
    if (geteuid() != 0)
        return "the fax server needs root (it changes root into its spool)";
    for (const char* program : {kHfaxd, kFaxq})
        if (access(program, X_OK) != 0)
            return std::string(program) + " is not installed (package hylafax-server)";
    unsigned uid = 0;
    unsigned gid = 0;
    if (!lookupUser(kSpoolUser, &uid, &gid))
        return "the spool user uucp does not exist";
    return {};
}

HfaxdServer::~HfaxdServer() {
    stop();
}

// The owner is always the spool user. A gid of 0 or more replaces the group, and a negative one
// means the spool user's own group; the add methods pass a fax's ownerUid here, so that account
// number ends up as the file's group.
bool HfaxdServer::chownToSpoolUser(const fs::path& path, int gid) const {
    return chown(path.c_str(), uucpUid_, gid >= 0 ? static_cast<gid_t>(gid) : uucpGid_) == 0;
}

std::string HfaxdServer::buildSpool(const std::vector<HfaxdAccount>& accounts) {
    char tmpl[] = "/tmp/faxpeer-hfaxd-XXXXXX";
    if (!mkdtemp(tmpl))
        return errnoText("cannot make a temporary directory");
    // Set as soon as the folder exists, so that the stop() in start() can remove a half-built
    // spool.
    root_ = tmpl;
    spool_ = root_ / "spool";
    // The spool user must reach the spool through the temporary directory.
    if (chmod(root_.c_str(), 0755) != 0)
        return errnoText("cannot open " + root_.string());

    std::string error;
    // The machine's spool is the base when there is one; otherwise the loop over kSpoolDirs fills
    // an empty folder. After a copy many of those folders exist already, hence the tolerated
    // EEXIST.
    if (fs::is_directory(kSystemSpool)) {
        if (!copyTree(kSystemSpool, spool_, &error))
            return error;
    } else if (mkdir(spool_.c_str(), 0755) != 0) {
        return errnoText("cannot make " + spool_.string());
    }
    if (!chownToSpoolUser(spool_) || chmod(spool_.c_str(), 0755) != 0)
        return errnoText("cannot give the spool to uucp");
    for (const char* dir : kSpoolDirs) {
        fs::path path = spool_ / dir;
        if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
            return errnoText("cannot make " + path.string());
        bool rootOwned = std::strcmp(dir, "etc") == 0 || std::strcmp(dir, "bin") == 0;
        if (!rootOwned && !chownToSpoolUser(path))
            return errnoText("cannot give " + path.string());
    }
    // Every user may create files in tmp, while the sticky bit keeps them from deleting each
    // other's.
    chmod((spool_ / "tmp").c_str(), 01777);
    std::error_code ec;
    if (fs::is_directory(kSystemConfig)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(kSystemConfig, ec)) {
            // The machine's account file stays out, as this server gets its own from the accounts
            // below.
            if (entry.path().filename() == "hosts.hfaxd")
                continue;
            if (!copyTree(entry.path(), spool_ / "etc" / entry.path().filename(), &error))
                return error;
        }
    }
    // Runs after both copies, so the short default is used only when neither brought a
    // configuration.
    if (!fs::exists(spool_ / "etc" / "config")) {
        if (!writeFile(spool_ / "etc" / "config", "InternationalPrefix:\t00\n", 0644))
            return errnoText("cannot write the scheduler configuration");
    }

    std::string hosts;
    for (const HfaxdAccount& account : accounts) {
        // A login faxuser with uid 100 begins as "^faxuser@127\.0\.0\.1$:100:", which matches that
        // user from the loopback address only.
        std::string line = "^" + regexEscape(account.login) +
                           "@127\\.0\\.0\\.1$:" + std::to_string(account.uid) + ":";
        for (const std::string* pw : {&account.password, &account.adminPassword}) {
            if (pw->empty()) {
                // An empty password still takes its field, so an admin password without a user
                // password stays in the second place.
                line += ":";
                continue;
            }
            std::string hash = cryptPassword(*pw);
            if (hash.empty())
                return "cannot encrypt the password of " + account.login;
            line += hash + ":";
        }
        // Drops the empty fields at the end: guest, with neither password, ends after its uid as
        // "...$:101".
        while (!line.empty() && line.back() == ':')
            line.pop_back();
        hosts += line + "\n";
    }
    fs::path hostsFile = spool_ / "etc" / "hosts.hfaxd";
    // The hashes are readable by the owner alone, so the file has to belong to the spool user.
    if (!writeFile(hostsFile, hosts, 0600) || !chownToSpoolUser(hostsFile))
        return errnoText("cannot write " + hostsFile.string());
    return {};
}

std::string HfaxdServer::start(const std::vector<HfaxdAccount>& accounts) {
    stop();
    if (std::string reason = unavailableReason(); !reason.empty())
        return reason;
    // Must come before buildSpool, whose chown calls use these ids. unavailableReason has just
    // found the user, so the result is not tested again.
    lookupUser(kSpoolUser, &uucpUid_, &uucpGid_);
    if (std::string error = buildSpool(accounts); !error.empty()) {
        stop();
        return error;
    }
    // A port found free can be taken by another process before hfaxd binds it: try again.
    std::string error;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Cleared each round, because an empty error after the wait is what tells a silent or
        // ended server from a bad greeting.
        error.clear();
        port_ = findFreePort();
        if (port_ == 0) {
            error = "no free loopback port";
            continue;
        }
        if (!hfaxd_.start({kHfaxd, "-d", "-q", spool_.string(), "-l", "127.0.0.1", "-i",
                           std::to_string(port_)},
                          root_ / "server.log", &error))
            break;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ends early when hfaxd exits, so a taken port does not cost the full 10 seconds.
        while (std::chrono::steady_clock::now() < deadline && hfaxd_.running()) {
            RawControlClient probe;
            probe.setTimeoutMs(2000);
            if (probe.connect(port_)) {
                RawReply greeting = probe.readReply();
                probe.command("QUIT");
                // 220 is the greeting of a server ready for commands. Any other code is a real
                // answer, so no further port is tried.
                if (greeting.code == 220)
                    return {};
                error = "unexpected greeting \"" +
                        (greeting.lines.empty() ? std::string() : greeting.lines[0]) + "\"";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Asked before stop(), after which a server that hung and one that exited by itself would
        // look the same.
        const bool exited = !hfaxd_.running();
        hfaxd_.stop();
        if (!error.empty())
            break;
        if (!exited) {
            error = "hfaxd did not answer within 10 s";
            break;
        }
        error = "hfaxd exited: " + log();  // most likely the port was taken: next attempt
    }
    // The server's log is already copied into error; the stop() below deletes the file it came
    // from.
    std::string reason = "cannot start hfaxd: " + error;
    stop();
    return reason;
}

std::string HfaxdServer::startScheduler() {
    if (spool_.empty())
        return "the server is not started";
    std::string error;
    // Shares server.log with hfaxd, so log() covers both programs.
    if (!faxq_.start({kFaxq, "-D", "-q", spool_.string()}, root_ / "server.log", &error))
        return "cannot start faxq: " + error;
    // faxq is ready once it has made its FIFO.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(spool_ / "FIFO"))
            return {};
        if (!faxq_.running())
            return "faxq exited: " + log();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // faxq is not stopped on this path; stop() does that.
    return "faxq made no FIFO within 10 s";
}

void HfaxdServer::stop() {
    // Both processes end before their folder is removed, so neither is still writing into it. With
    // root_ empty there is nothing to delete, so a repeated call does no harm.
    faxq_.stop();
    hfaxd_.stop();
    port_ = 0;
    if (!root_.empty()) {
        std::error_code ec;
        fs::remove_all(root_, ec);
        root_.clear();
        spool_.clear();
    }
}

bool HfaxdServer::running() {
    return hfaxd_.running();
}

std::string HfaxdServer::log() const {
    return root_.empty() ? std::string() : readFile(root_ / "server.log");
}

std::string HfaxdServer::addJobs(JobQueue queue, int firstId, int count, const FakeJob& job) {
    if (spool_.empty())
        return "the server is not started";
    const bool done = queue == JobQueue::Done;
    const fs::path dir = spool_ / (done ? "doneq" : "sendq");
    const std::time_t now = std::time(nullptr);
    // A zero sendTime puts the job a day (86400 seconds) ahead, and killtime below lies one more
    // day after that.
    const std::time_t tts = job.sendTime ? job.sendTime : now + 86400;
    // A zero state takes the default of the queue: 7 for done jobs, 3 for waiting ones.
    const int state = job.state ? job.state : (done ? 7 : 3);

    // Every job gets its own copy of one small document.
    const fs::path model = root_ / "document.tif";
    if (std::string error = makeFaxTiff(model, job.totalPages, "", false); !error.empty())
        return error;
    const std::string document = readFile(model);

    for (int id = firstId; id < firstId + count; ++id) {
        const std::string docName = "doc" + std::to_string(id) + ".tif";
        const fs::path docPath = spool_ / "docq" / docName;
        if (!writeFile(docPath, document, 0640) || !chownToSpoolUser(docPath, job.ownerUid))
            return errnoText("cannot write " + docPath.string());
        // Adding 10000000 and cutting the first digit pads the id to seven places: 42 gives
        // 10000042, then 0000042, then 5550000042. Numbers stay distinct for ids below ten
        // million.
        const std::string number = "555" + std::to_string(10000000 + id).substr(1);
        std::ostringstream q;
        q << "jobid:" << id << "\ngroupid:" << id << "\nstate:" << state << "\nowner:" << job.owner
          << "\nnumber:" << number << "\nexternal:" << number << "\nsender:" << job.owner
          << "\nmailaddr:" << job.owner << "@localhost"
          << "\njobtype:facsimile\ntts:" << tts << "\nkilltime:" << tts + 86400
          << "\nretrytime:0\npriority:127\nschedpri:127\nnpages:" << job.pagesSent
          << "\ntotpages:" << job.totalPages
          << "\nntries:0\nndials:0\ntotdials:0\nmaxdials:12\ntottries:0\nmaxtries:3"
          << "\nresolution:98\npagewidth:209\npagelength:296\nclient:localhost"
          << "\nstatus:" << job.status << "\ntagline:" << job.tagline
          << "\nnotify:none\nmodem:any\nfax:docq/" << docName << "\n";
        // The queue file is written after its document, so the document it names is already in
        // docq.
        const fs::path qfile = dir / ("q" + std::to_string(id));
        if (!writeFile(qfile, q.str(), 0644) || !chownToSpoolUser(qfile, job.ownerUid))
            return errnoText("cannot write " + qfile.string());
    }
    // The server numbers new jobs from the counter in sendq/seqf.
    const fs::path seqf = spool_ / "sendq" / "seqf";
    // Jobs 5, 6 and 7 make the next number 8. A counter already at 8 or higher stays as it is, so
    // numbers never go back to ones in use.
    const int next = firstId + count;
    if (std::atoi(readFile(seqf).c_str()) < next &&
        (!writeFile(seqf, std::to_string(next), 0600) || !chownToSpoolUser(seqf)))
        return errnoText("cannot write " + seqf.string());
    return {};
}

std::string HfaxdServer::addReceivedFaxes(int firstNumber, int count, const FakeFax& fax) {
    if (spool_.empty())
        return "the server is not started";
    const fs::path model = root_ / "received.tif";
    // Only makeFaxTiff stores the sender, as the image description; pages from Ghostscript do not
    // carry it.
    if (std::string error = fax.ghostscript ? renderFaxPages(model, fax.pages, fax.fine)
                                            : makeFaxTiff(model, fax.pages, fax.sender, fax.fine);
        !error.empty())
        return error;
    const std::string content = readFile(model);
    for (int n = firstNumber; n < firstNumber + count; ++n) {
        char name[32];
        // Number 7 becomes fax00000007.tif. A number used before overwrites that fax.
        std::snprintf(name, sizeof name, "fax%08d.tif", n);
        const fs::path path = spool_ / "recvq" / name;
        if (!writeFile(path, content, static_cast<mode_t>(fax.mode)) ||
            !chownToSpoolUser(path, fax.ownerUid))
            return errnoText("cannot write " + path.string());
    }
    return {};
}

std::string HfaxdServer::addSpoolFile(const fs::path& relative, const std::string& content,
                                      int ownerUid, unsigned mode) {
    if (spool_.empty())
        return "the server is not started";
    // The path must be relative, since an absolute one would replace spool_ in this join. Its
    // folder must exist, because writeFile creates only the file.
    const fs::path path = spool_ / relative;
    if (!writeFile(path, content, static_cast<mode_t>(mode)) || !chownToSpoolUser(path, ownerUid))
        return errnoText("cannot write " + path.string());
    return {};
}

}  // namespace faxtest
