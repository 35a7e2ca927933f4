// Replacing a file must leave the old content or the new one, with the right permission bits,
// and never a temporary file, whichever step fails and however the new content is written.
#include "platform/safefile.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using fax::platform::isPendingName;
using fax::platform::PendingFile;
using fax::platform::saveCopy;
using fax::platform::saveFile;
using fax::platform::SaveMode;
using fax::platform::SaveStep;
using fax::test::readFile;
using fax::test::writeFile;

namespace {

// Each test gets a folder named after itself, so a listing shows what that one test left there.
// The path is built from the current directory, and file checks go through the real file system.
class SafeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::current_path() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // An existing folder is no error here, so a second run in the same directory gets past
        // this step.
        fs::create_directories(dir_);
    }

    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Names in the test's folder, to see that nothing was left beside the target.
    std::set<std::string> names() const {
        std::set<std::string> all;
        // The listing is not recursive. A subfolder counts as one name, and what lies inside it is
        // not seen.
        for (const auto& e : fs::directory_iterator(dir_))
            all.insert(e.path().filename().string());
        return all;
    }

    static unsigned modeOf(const std::string& file) {
        struct stat st {};
        // The mask drops the file type and keeps the permission, set-id and sticky bits. A path
        // that cannot be examined gives 0, which equals none of the modes expected in these tests.
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    fs::path dir_;
};

// Fills the text with a pattern that also holds zero and high bytes. With salt 1 it starts 1, 32,
// 63. As 31 is odd, the pattern repeats only after 256 bytes, so a short shift inside the content
// shows up in the comparison, and so does a write that stops at a zero byte.
std::string bigText(std::size_t size, char salt) {
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i * 31 + salt);
    return text;
}

TEST_F(SafeFileTest, ReplacesContentAndKeepsTheTargetsBits) {
    const std::string target = path("settings.xml");
    writeFile(target, "old");
    // 0640 differs from the 0600 a new file gets by default, so finding it after the save shows
    // that the bits were taken from the replaced file.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);

    const std::string text = bigText(300000, 1);
    ASSERT_TRUE(saveFile(target, text));
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(names(), std::set<std::string>{"settings.xml"});

    // Bits forced by the caller win over the target's own.
    ASSERT_TRUE(saveFile(target, "x", SaveMode{0600, false}));
    EXPECT_EQ(modeOf(target), 0600u);
}

TEST_F(SafeFileTest, NewFileGetsExactlyTheAskedBitsWhateverTheUmask) {
    struct Case {
        const char* name;
        mode_t umask;
        SaveMode mode;
        unsigned expected;
    };
    // With umask 0 nothing is masked, so 0600 has to come from the save itself. With umask 077 a
    // plain create asking for 0644 would give 0600, so the bits must be set apart from the create.
    const Case cases[] = {
        {"private by default, open umask", 0, {}, 0600},
        {"readable entry, strict umask", 077, {0644, true}, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = path(c.name);
        // The umask belongs to the whole process. It is put back before the first assertion,
        // because a failed ASSERT returns from the test and would leave the changed mask to the
        // tests after it.
        const mode_t old = ::umask(c.umask);
        const auto result = saveFile(target, "new", c.mode);
        ::umask(old);
        ASSERT_TRUE(result);
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(modeOf(target), c.expected);
    }
}

TEST_F(SafeFileTest, EachFailingStepLeavesTheOldFileAndNoTemporary) {
    const std::string old = "old content";
    struct Case {
        const char* name;
        std::string target;
        // Builds the state the step needs to fail, given the row's target path.
        std::function<void(const std::string&)> prepare;
        SaveStep step;
        int error;
    };
    // A missing folder already stops the creation of the temporary file. The full disk is imitated
    // by a file size limit of 4096 bytes against 70000 bytes of content, which is why the error is
    // EFBIG and not ENOSPC. A folder as target is refused when the finished file is to take its
    // name.
    const Case cases[] = {
        {"folder missing", path("missing/file"), [](const std::string&) {}, SaveStep::Create,
         ENOENT},
        {"disk full", path("full"), [&](const std::string& t) { writeFile(t, old); },
         SaveStep::Write, EFBIG},
        {"target is a folder", path("folder"),
         [](const std::string& t) { fs::create_directories(t + "/inside"); }, SaveStep::Replace,
         EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(c.target);
        // Listed after the preparation, so the old file or folder counts among the names that must
        // still be there.
        const auto before = names();
        fax::platform::SaveResult result;
        {
            // The limit object exists in this block alone and for the write case alone, so reading
            // the files and reporting failures happen outside it.
            std::optional<fax::test::FileSizeLimit> full;
            if (c.step == SaveStep::Write)
                full.emplace(4096);
            result = saveFile(c.target, bigText(70000, 2));
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.failed, c.step);
        EXPECT_EQ(result.error, c.error);
        // The message has to name the target the caller asked for, followed by a colon, whichever
        // step failed.
        EXPECT_NE(result.message(c.target).find(c.target + ": "), std::string::npos);
        // Holds for the full disk row. In the other rows the target is absent or a folder, and the
        // comparison of names covers them.
        if (fs::is_regular_file(c.target)) {
            EXPECT_EQ(readFile(c.target), old);
        }
        EXPECT_EQ(names(), before);
    }
}

TEST_F(SafeFileTest, PendingFileCommitsWhatAnotherWriterPutThere) {
    const std::string target = path("page.tif");
    writeFile(target, "old pages");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);

    // A writer that opens the path itself, as an external renderer does.
    {
        PendingFile pending(target);
        ASSERT_TRUE(pending.result());
        // The temporary file must lie in the target's own folder, since a rename works within one
        // file system and not across two.
        EXPECT_EQ(fs::path(pending.path()).parent_path(), dir_);
        // Gives up the object's own descriptor before the path is opened by name. The file has to
        // stay, as commit() later renames whatever is at that path.
        pending.close();
        std::FILE* out = std::fopen(pending.path().c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("rendered", out);
        std::fclose(out);
        EXPECT_EQ(readFile(target), "old pages");  // nothing visible before the commit
        ASSERT_TRUE(pending.commit());
    }
    EXPECT_EQ(readFile(target), "rendered");
    // The replaced file's bits carry over although the content was written by someone else. 0604
    // is an unusual mode, so it is unlikely to come from a default.
    EXPECT_EQ(modeOf(target), 0604u);

    // A writer that takes the descriptor over and closes it, as a TIFF library does.
    {
        PendingFile pending(target);
        // After release() the descriptor belongs to the stream, and fclose() closes it. The commit
        // must therefore work without a descriptor of its own.
        std::FILE* out = ::fdopen(pending.release(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs("written", out);
        std::fclose(out);
        ASSERT_TRUE(pending.commit());
        EXPECT_FALSE(pending.commit());  // once only
    }
    EXPECT_EQ(readFile(target), "written");
    EXPECT_EQ(names(), std::set<std::string>{"page.tif"});
}

TEST_F(SafeFileTest, UncommittedPendingFilesVanishAndNeverShareAName) {
    const std::string target = path("book.fad");
    writeFile(target, "book");
    {
        // Two writers on one target at the same time. Locals are destroyed in reverse order, so
        // the abandoned first goes last, after second has been committed, and its clean-up must
        // not touch the new target.
        PendingFile first(target), second(target);
        ASSERT_TRUE(first.result());
        ASSERT_TRUE(second.result());
        EXPECT_NE(first.path(), second.path());
        // The names a killed writer's clean-up looks for.
        for (const PendingFile* file : {&first, &second})
            EXPECT_TRUE(isPendingName("book.fad", fs::path(file->path()).filename().string()))
                << file->path();
        EXPECT_TRUE(first.write("abandoned"));
        EXPECT_TRUE(second.write("second"));
        ASSERT_TRUE(second.commit());
    }
    EXPECT_EQ(readFile(target), "second");
    EXPECT_EQ(names(), std::set<std::string>{"book.fad"});
}

TEST_F(SafeFileTest, CopyReplacesTheTargetWhole) {
    const std::string source = path("source"), target = path("target");
    const std::string text = bigText(200000, 3);
    writeFile(source, text);
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);

    ASSERT_TRUE(saveCopy(source, target));
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(modeOf(target), 0640u);  // a new copy takes the source's bits

    // A missing source is reported as a failed write, not as a failed create. ENOENT alone would
    // look like a missing target folder, so the step is what tells the two apart.
    const auto missing = saveCopy(path("nothing"), target);
    EXPECT_EQ(missing.failed, SaveStep::Write);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(readFile(target), text);
    EXPECT_EQ(names(), (std::set<std::string>{"source", "target"}));
}

// A move never replaces a file it was told to keep, on one file system or across two, and the
// file leaves its old place only once it is whole at the new one.
TEST_F(SafeFileTest, MovesKeepOrReplaceTheTargetAsAsked) {
    // Another file system, where there is one.
    const fs::path shm = "/dev/shm";
    struct stat here {
    }, there{};
    // Different device numbers mean that a rename between the two folders is impossible and the
    // move has to copy. The write check keeps the remote rows from failing for lack of rights.
    const bool otherFileSystem = ::stat(dir_.c_str(), &here) == 0 &&
                                 ::stat(shm.c_str(), &there) == 0 && here.st_dev != there.st_dev &&
                                 ::access(shm.c_str(), W_OK) == 0;
    // The process id keeps test runs that share this folder apart.
    const fs::path remote = shm / ("faxsafefile-" + std::to_string(::getpid()));
    struct Case {
        const char* name;
        bool remote;       // the target lies on the other file system
        bool targetThere;  // a file is at the target already
        bool replace;
        rlim_t limit;  // largest file this process may write, 0: none
        SaveStep step;
        int error;
    };
    // A kept target must give EEXIST at the replace step on both routes. In the last row the limit
    // of 4096 bytes stops the copy of 70000 bytes, so the source has to survive.
    const Case cases[] = {
        {"to a free name", false, false, false, 0, SaveStep::None, 0},
        {"onto a file that is kept", false, true, false, 0, SaveStep::Replace, EEXIST},
        {"over a file", false, true, true, 0, SaveStep::None, 0},
        // Last, as they are skipped where there is no other file system.
        {"to a free name elsewhere", true, false, false, 0, SaveStep::None, 0},
        {"onto a file elsewhere that is kept", true, true, false, 0, SaveStep::Replace, EEXIST},
        {"over a file elsewhere", true, true, true, 0, SaveStep::None, 0},
        {"elsewhere onto a full disk", true, false, false, 4096, SaveStep::Write, EFBIG},
    };
    const std::string text = bigText(70000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip returns from the whole test body, so the first remote row ends the loop.
        // Nothing has been created on the other side by then.
        if (c.remote && !otherFileSystem)
            GTEST_SKIP() << "no writable /dev/shm on another file system";
        const fs::path folder = c.remote ? remote : dir_;
        fs::create_directories(folder);
        const std::string from = path("from");
        const std::string to = (folder / "to").string();
        writeFile(from, text);
        ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
        // Clears the target first, so a row without one really starts with a free name.
        fs::remove(to);
        if (c.targetThere)
            writeFile(to, "kept");
        fax::platform::SaveResult result;
        {
            std::optional<fax::test::FileSizeLimit> full;
            if (c.limit)
                full.emplace(c.limit);
            result = fax::platform::moveFile(from, to, c.replace);
        }
        EXPECT_EQ(result.failed, c.step);
        EXPECT_EQ(result.error, c.error);
        if (result) {
            EXPECT_FALSE(fs::exists(from));
            EXPECT_EQ(readFile(to), text);
            // The moved file keeps the source's bits, also where it is a copy on another file
            // system and where it replaces a file. saveFile() differs here: it keeps the bits of
            // the target.
            EXPECT_EQ(modeOf(to), 0640u);
        } else {
            EXPECT_EQ(readFile(from), text);
            // The marker stands for an absent target, so one comparison covers both the file that
            // must be unchanged and the one that must not appear.
            EXPECT_EQ(fs::exists(to) ? readFile(to) : "<none>", c.targetThere ? "kept" : "<none>");
        }
        // No temporary file is left on either side.
        const std::set<std::string> beside = [&] {
            std::set<std::string> all;
            for (const auto& e : fs::directory_iterator(folder))
                all.insert(e.path().filename().string());
            return all;
        }();
        const bool hasTarget = fs::exists(to);
        // The source counts only if it is still there and in the listed folder. A local move
        // refused by a kept file leaves 1 + 1 = 2 names, a successful one 1 + 0, and the full disk
        // elsewhere 0 + 0, as its source lies in the other folder.
        EXPECT_EQ(beside.size(), (hasTarget ? 1u : 0u) + (c.remote || result ? 0u : 1u));
        // Removing a file that is already gone is no error, so this clears up after both outcomes.
        fs::remove(from);
        fs::remove(to);
    }
    fs::remove_all(remote);
}

}  // namespace
