#include "print/render/emfpagefile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "tests/common/pagetools.h"

namespace fs = std::filesystem;
using fax::render::FaxPageLayout;

namespace {

// The caller's side of the page drawing program, against stand-in programs that answer with
// given bytes and then misbehave in given ways.
class EmfPageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "bin");
        fax::platform::setInstallRootOverride(root_.string());
        pagetools::writeFile(page_, "not looked at by the stand-ins");
    }
    void TearDown() override {
        fax::platform::setInstallRootOverride("");
        fs::remove_all(root_);
    }

    // A program that writes `output` to standard output, then runs `then` (shell).
    void program(const std::string& output, const std::string& then) {
        const fs::path out = root_ / "out.bin";
        pagetools::writeFile(out.string(), output);
        const fs::path bin = root_ / "bin" / "FaxEmfPage";
        pagetools::writeFile(bin.string(), "#!/bin/sh\ncat '" + out.string() + "'\n" + then + "\n");
        fs::permissions(bin, fs::perms::owner_all);
    }

    fs::path root_ = fs::current_path() / "emfpagefile";
    std::string page_ = (fs::current_path() / "emfpagefile-page.emf").string();
};

std::string ints(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values)
        s.append(reinterpret_cast<const char*>(&v), sizeof v);
    return s;
}

// A fine, unturned page 1216 pixels wide and 2 lines long, with `canvas` as its pixels.
std::string pageOf(const std::string& canvas,
                   std::initializer_list<int32_t> fields = {0, 1216, 2, 2, 196}) {
    return "P" + ints(fields) + canvas;
}

TEST_F(EmfPageFileTest, OnlyAWellFormedPageFromAProgramThatEndedWellIsTaken) {
    const std::string canvas(1216 * 2, '\x80');
    struct Row {
        const char* name;
        std::string output;
        std::string then;
        const char* error;  // part of the reason given; nullptr: the page is taken
        int timeoutMs = 20000;
    };
    const Row rows[] = {
        {"well_formed", pageOf(canvas), "exit 0", nullptr},
        {"reason_given", "E" + ints({15}) + "no end record!!", "exit 1", "no end record!!"},
        {"crash_before_output", "", "kill -SEGV $$", "crashed (signal 11)"},
        {"crash_inside_page", pageOf(canvas.substr(0, 100)), "kill -ABRT $$", "crashed (signal 6)"},
        {"nothing_sent", "", "exit 0", "sent nothing"},
        {"unknown_answer", "X", "exit 0", "damaged page"},
        {"reason_longer_than_allowed", "E" + ints({0x7fffffff}) + "abc", "exit 1",
         "damaged reason"},
        {"reason_cut_short", "E" + ints({40}) + "abc", "exit 1", "damaged reason"},
        {"width_not_a_fax_width", pageOf(std::string(1000 * 2, '\0'), {0, 1000, 2, 2, 196}),
         "exit 0", "damaged page"},
        {"lines_past_the_limit", pageOf("", {0, 1216, 1 << 30, 1 << 30, 196}), "exit 0",
         "damaged page"},
        {"standard_lines_for_a_fine_page", pageOf(canvas, {0, 1216, 2, 1, 98}), "exit 0",
         "damaged page"},
        {"turned_neither_0_nor_1", pageOf(canvas, {7, 1216, 2, 2, 196}), "exit 0", "damaged page"},
        {"canvas_cut_short", pageOf(canvas.substr(1)), "exit 0", "damaged page"},
        {"bytes_after_the_canvas", pageOf(canvas + "x"), "exit 0", "damaged page"},
        {"page_then_failure", pageOf(canvas), "exit 3", "did not end well"},
        {"hangs_before_output", "", "exec sleep 30", "too long", 300},
        {"hangs_inside_page", pageOf(canvas.substr(0, 10)), "exec sleep 30", "too long", 300},
        {"hangs_after_page", pageOf(canvas), "exec sleep 30", "too long", 300},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        program(r.output, r.then);
        FaxPageLayout layout;
        layout.width = -1;
        std::vector<uint8_t> got;
        std::string error;
        const bool ok =
            fax::render::drawEmfPageFile(page_, true, false, layout, got, error, r.timeoutMs);
        if (!r.error) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(layout.width, 1216);
            EXPECT_EQ(layout.fineLines, 2);
            EXPECT_EQ(std::string(got.begin(), got.end()), canvas);
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
        EXPECT_EQ(layout.width, -1) << "the layout is left alone";
    }
}

TEST_F(EmfPageFileTest, AMissingProgramIsAClearError) {
    FaxPageLayout layout;
    std::vector<uint8_t> canvas;
    std::string error;
    EXPECT_FALSE(fax::render::drawEmfPageFile(page_, true, false, layout, canvas, error));
    EXPECT_NE(error.find("cannot be started"), std::string::npos) << error;
}

}  // namespace
