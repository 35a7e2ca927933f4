#pragma once
// A private CUPS whose queues keep every job as <queue>-<id>.pdf under <dir>/jobs, and the
// pages of a kept job counted by Ghostscript. For the tests that print through a real queue.

#include <QTest>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/common/pagetools.h"
#include "tests/peers/cupsserver.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace fax::test {

class PrintCapture {
public:
    // Starts the server with its capturing backend; false with the reason in *error.
    bool start(const std::filesystem::path& dir, std::string* error) {
        m_dir = dir;
        m_jobs = dir / "jobs";
        std::filesystem::permissions(dir, std::filesystem::perms::all);
        return m_cups.start(error) && m_cups.addCaptureBackend(m_jobs, "$PRINTER-$1.pdf", error);
    }
    void stop() { m_cups.stop(); }

    // For a fixture's SetUp: the server started under dir with the given queues, or the test
    // ended (skipped, or failed where peers are required).
    void setUp(const TestDirectory& dir, std::initializer_list<const char*> queues = {}) {
        SKIP_WITHOUT_PEER(faxtest::CupsServer::unavailableReason());
        ASSERT_FALSE(dir.path().empty());
        std::string error;
        ASSERT_TRUE(start(dir.path(), &error)) << error;
        for (const char* queue : queues)
            ASSERT_TRUE(addQueue(queue)) << queue;
    }

    // A queue that keeps its jobs; false when lpadmin refused it.
    bool addQueue(const std::string& name) {
        return pagetools::run({"lpadmin", "-p", name, "-E", "-v", "capture:/jobs"}) == 0;
    }

    // The jobs of a queue (of every queue when empty), once `count` have arrived or the wait
    // ran out; a count of none waits a little for jobs that should not come.
    std::vector<std::filesystem::path> jobs(const std::string& queue = {}, std::size_t count = 1) {
        std::vector<std::filesystem::path> found;
        (void)QTest::qWaitFor(
            [&] {
                found.clear();
                std::error_code error;
                for (const auto& e : std::filesystem::directory_iterator(m_jobs, error))
                    if (e.path().extension() == ".pdf" &&
                        (queue.empty() || e.path().filename().string().starts_with(queue + "-")))
                        found.push_back(e.path());
                return found.size() >= count;
            },
            count ? 60000 : 2000);
        return found;
    }

    // The pages of a kept job, rendered one bit a pixel; -1 when it never renders. The backend
    // may still be writing the job when it appears, so a failed render is tried again.
    int pagesOf(const std::filesystem::path& job) {
        const std::filesystem::path out = m_dir / ("render-" + job.stem().string());
        const bool rendered = QTest::qWaitFor(
            [&] {
                std::filesystem::remove_all(out);
                std::filesystem::create_directories(out);
                return pagetools::run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                       "-sDEVICE=pngmono", "-r10",
                                       "-sOutputFile=" + (out / "p%03d.png").string(),
                                       job.string()}) == 0;
            },
            30000);
        if (!rendered)
            return -1;
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(out),
                                              std::filesystem::directory_iterator()));
    }

    faxtest::CupsServer& cups() { return m_cups; }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_jobs;
    faxtest::CupsServer m_cups;
};

}  // namespace fax::test
