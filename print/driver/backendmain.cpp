// The CUPS backend "faxdesk" of the fax printers: takes each job (a PDF, made by CUPS's
// filters), leaves the privileges of root for those of the job's user and runs the job through
// the driver callbacks, which hand it to the job notifier in the user's session.
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "print/driver/vekjob.h"
#include "print/driver/vekprintersys.h"

namespace {

// Exit codes of a CUPS backend. A job that can never be handed over is cancelled, so CUPS
// neither holds and retries it nor stops the queue.
constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;
constexpr int kBackendCancel = 5;

// Becomes the job's user for good; as another user than root the backend can only go on as it
// is, which it does when that is the job's user. Nothing runs as root: a job of root (or of a
// name that maps to uid 0) is refused, and so is a job of an unknown user.
bool becomeJobUser(const char* user) {
    const passwd* pw = ::getpwnam(user);
    if (!pw) {
        std::fprintf(stderr, "ERROR: unknown job user %s\n", user);
        return false;
    }
    if (pw->pw_uid == 0) {
        std::fprintf(stderr, "ERROR: jobs of %s are refused: the fax printer never runs as root\n",
                     user);
        return false;
    }
    if (::geteuid() != 0) {
        if (::getuid() != pw->pw_uid)
            std::fprintf(stderr, "WARNING: not root: the job of %s runs as uid %d\n", user,
                         static_cast<int>(::getuid()));
        return true;
    }
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    if (::initgroups(pw->pw_name, gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        std::fprintf(stderr, "ERROR: cannot become %s: %s\n", user, std::strerror(errno));
        return false;
    }
    if (::setuid(0) == 0 || ::geteuid() == 0) {
        std::fprintf(stderr, "ERROR: root could not be left\n");
        return false;
    }
    return true;
}

// PDF page objects ("/Type /Page") that start before `limit`.
int countPages(const std::string& text, std::size_t limit) {
    int pages = 0;
    for (std::size_t at = 0; (at = text.find("/Type", at)) != std::string::npos && at < limit;) {
        at += 5;
        const std::size_t p = text.find_first_not_of(" \r\n\t", at);
        if (p != std::string::npos && text.compare(p, 5, "/Page") == 0 &&
            (p + 5 >= text.size() || text[p + 5] != 's'))
            ++pages;
    }
    return pages;
}

// Copies the job into an anonymous file and counts its pages.
int readJob(int in, int& pages) {
    constexpr std::size_t kWindow = 64;  // a marker that starts here may end in the next piece
    const int fd = ::memfd_create("faxjob", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    pages = 0;
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && ::write(fd, buffer, static_cast<size_t>(got)) != got)) {
            ::close(fd);
            return -1;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kWindow) {
            pages += countPages(text, text.size() - kWindow);
            text.erase(0, text.size() - kWindow);
        }
    }
    pages += countPages(text, text.size());
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The value of option `name` in the job's options ("a=1 b='x y'"); empty when absent.
std::string jobOption(const char* options, const std::string& name) {
    const std::string text = options ? options : "";
    for (std::size_t at = 0; at < text.size();) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string::npos)
            break;
        std::size_t end = at;
        std::string token;
        for (char quote = 0; end < text.size() && (quote || text[end] != ' '); ++end) {
            if (quote ? text[end] == quote : (text[end] == '\'' || text[end] == '"')) {
                quote = quote ? 0 : text[end];
                continue;
            }
            token += text[end];
        }
        if (token.compare(0, name.size() + 1, name + "=") == 0)
            return token.substr(name.size() + 1);
        at = end;
    }
    return {};
}

// Reads what is left of the job, so the print service's filters end as they do for any
// printed job and nothing keeps the job waiting. A job refused without this would leave the
// filters writing into a closed pipe: they fail with errors of their own, which may take the
// place of the backend's reason in the job's state message.
void drain(int in) {
    char buffer[65536];
    for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) != 0;)
        if (got < 0 && errno != EINTR)
            return;
}

// A job sent raw ("lp -o raw") skips CUPS's filters: its bytes would reach the user's notifier
// as they came. Only the PDF the filters make is taken.
bool isRawJob(int data) {
    if (const char* type = std::getenv("CONTENT_TYPE");
        type && std::strcmp(type, "application/vnd.cups-raw") == 0)
        return true;
    char head[5] = {};
    const bool pdf = ::pread(data, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                     std::memcmp(head, "%PDF-", sizeof head) == 0;
    return !pdf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 1) {
        std::printf("direct faxdesk \"FaxDesk\" \"FaxDesk fax printer\"\n");
        return kBackendOk;
    }
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    const int jobId = std::atoi(argv[1]);
    const char* printer = std::getenv("PRINTER");
    int in = 0;
    if (argc == 7 && (in = ::open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
        std::fprintf(stderr, "ERROR: %s: %s\n", argv[6], std::strerror(errno));
        return kBackendFailed;
    }
    // The queue's option FaxPrinter names the fax printer whose jobs the client takes; a job of
    // another queue (the fax engine's) would reach nobody: it is cancelled at once, saying so.
    const std::string takenBy = jobOption(argv[5], "FaxPrinter");
    if (!takenBy.empty() && printer && takenBy != printer) {
        std::fprintf(stderr, "ERROR: %s takes no print jobs: print to %s\n", printer,
                     takenBy.c_str());
        drain(in);
        return kBackendCancel;
    }
    if (!becomeJobUser(argv[2])) {
        drain(in);
        return kBackendCancel;
    }
    int pages = 0;
    const int data = readJob(in, pages);
    if (data < 0) {
        std::fprintf(stderr, "ERROR: the job could not be read\n");
        return kBackendFailed;
    }
    if (isRawJob(data)) {
        std::fprintf(stderr,
                     "ERROR: raw jobs are refused: print the document without the raw option\n");
        ::close(data);
        return kBackendCancel;
    }
    std::vector<uint16_t> title;  // not used by the callbacks: Latin-1 is enough
    for (const char* c = argv[3]; *c; ++c)
        title.push_back(static_cast<unsigned char>(*c));
    title.push_back(0);
    StartDocEntry(title.data(), jobId);
    for (int page = 0; page < pages; ++page) {
        StartPageEntry();
        EndPageEntry();
    }
    VEK_PRINTER_JOB job{printer, data};
    EndDocEntry(&job);
    ::close(data);
    // Not reported as printed when the job never reached the user.
    return vek::LastJobHandedOver() ? kBackendOk : kBackendCancel;
}
