#include "print/render/pagepipeline.h"

#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>

using fax::render::Drawn;
using fax::render::FaxPageLayout;

namespace {

// Whichever side fails, and however, the run ends with false, the writer joined, and no page
// after the failure written.
TEST(PagePipelineTest, AFailureOnEitherSideEndsTheRunCleanly) {
    enum class Fault { None, Throws, ThrowsBadAlloc, ThrowsNonStd, ReturnsFalse };
    struct Row {
        const char* name;
        Fault drawFault, writeFault;
        int failAt;  // page the fault hits
        int last;    // pages asked for
        int endAt;   // page the drawer has no more of (0: none)
        bool ok;
        int written;
    };
    const Row rows[] = {
        {"all_pages", Fault::None, Fault::None, 0, 5, 0, true, 5},
        {"ends_before_last", Fault::None, Fault::None, 0, 5, 3, true, 2},
        {"writer_throws_logic_error", Fault::None, Fault::Throws, 2, 5, 0, false, 1},
        {"writer_throws_non_std", Fault::None, Fault::ThrowsNonStd, 2, 5, 0, false, 1},
        {"writer_runs_out_of_memory", Fault::None, Fault::ThrowsBadAlloc, 1, 5, 0, false, 0},
        // The drawer is then blocked on a full queue and must be let go.
        {"writer_throws_while_drawer_waits", Fault::None, Fault::Throws, 1, 50, 0, false, 0},
        {"writer_refuses", Fault::None, Fault::ReturnsFalse, 3, 5, 0, false, 2},
        {"drawer_throws_system_error", Fault::Throws, Fault::None, 3, 5, 0, false, 2},
        {"drawer_throws_non_std", Fault::ThrowsNonStd, Fault::None, 1, 5, 0, false, 0},
        {"drawer_runs_out_of_memory", Fault::ThrowsBadAlloc, Fault::None, 4, 5, 0, false, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::mutex mutex;
        std::vector<int> written;
        const auto fail = [](Fault f) {
            switch (f) {
                case Fault::Throws:
                    throw std::system_error(
                        std::make_error_code(std::errc::resource_deadlock_would_occur));
                case Fault::ThrowsBadAlloc:
                    throw std::bad_alloc();
                case Fault::ThrowsNonStd:
                    throw 42;
                default:
                    break;
            }
        };
        const bool ok = fax::render::drawAndWritePages(
            r.last,
            [&](int k, FaxPageLayout& layout, std::vector<uint8_t>& canvas) {
                if (k == r.failAt)
                    fail(r.drawFault);
                if (k == r.endAt)
                    return Drawn::End;
                layout.width = k;
                canvas.assign(3, static_cast<uint8_t>(k));
                return k % 2 ? Drawn::Page : Drawn::Blank;
            },
            [&](Drawn drawn, FaxPageLayout& layout, const std::vector<uint8_t>& canvas) {
                const int k = layout.width;
                EXPECT_EQ(drawn, k % 2 ? Drawn::Page : Drawn::Blank);
                EXPECT_EQ(canvas, std::vector<uint8_t>(3, static_cast<uint8_t>(k)));
                if (k == r.failAt) {
                    if (r.writeFault == Fault::Throws)
                        throw std::logic_error("page writer");
                    fail(r.writeFault);
                    if (r.writeFault == Fault::ReturnsFalse)
                        return false;
                }
                std::lock_guard lock(mutex);
                written.push_back(k);
                return true;
            });
        EXPECT_EQ(ok, r.ok);
        std::lock_guard lock(mutex);
        ASSERT_EQ(static_cast<int>(written.size()), r.written);
        for (int i = 0; i < r.written; ++i)
            EXPECT_EQ(written[i], i + 1) << "pages are written in order";
    }
}

}  // namespace
