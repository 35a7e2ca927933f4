// Putting a book file image on disk without ever leaving a partial book.
#include "dial/bookfilewrite.h"

#include "dial/faxdialphysics.h"

#include "dialtestutil.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>

using namespace dialtest;
using fax::dial::WriteBookFile;

namespace {

class BookWriteTest : public DialDirTest {
protected:
    // The bytes repeat every 256, and images with different salts differ at every index, so
    // leftover old bytes cannot pass for new ones.
    Bytes Image(std::size_t size, unsigned char salt) {
        Bytes b(size);
        for (std::size_t i = 0; i < size; ++i)
            b[i] = static_cast<unsigned char>(i * 31 + salt);
        return b;
    }
};

TEST_F(BookWriteTest, LargeImageReplacesTheBookAndKeepsItsMode) {
    const std::string book = Path("book.fad");
    WriteBytes(book, Image(1000, 1));
    // 0640 differs from the 0600 expected of a fresh book, so the later check tells a kept mode
    // from a default one.
    ASSERT_EQ(::chmod(book.c_str(), 0640), 0);

    const Bytes image = Image(200000, 2);  // several pieces of at most 65535 bytes
    ASSERT_EQ(WriteBookFile(image.size(), book.c_str(), image.data()), Physics::BOOK_SUCCESS);
    EXPECT_EQ(ReadBytes(book), image);
    EXPECT_FALSE(std::filesystem::exists(book + ".tmp"));
    struct stat st {};
    ASSERT_EQ(::stat(book.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A new book is readable by its owner alone, whatever the umask.
    const std::string fresh = Path("fresh.fad");
    // With no umask bits set, nothing but the writer itself can narrow the mode to 0600. The umask
    // belongs to the whole process, so it is put back before the assertion on rc can leave the
    // test.
    const mode_t oldMask = ::umask(0);
    const auto rc = WriteBookFile(3, fresh.c_str(), image.data());
    ::umask(oldMask);
    ASSERT_EQ(rc, Physics::BOOK_SUCCESS);
    EXPECT_EQ(ReadBytes(fresh), Bytes(image.begin(), image.begin() + 3));
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(BookWriteTest, FailuresLeaveTheOldBookWhole) {
    const Bytes old = Image(500, 3), image = Image(70000, 4);
    struct Case {
        const char* name;
        std::string target;
        std::function<void(const std::string&)> prepare;
        std::uint32_t expected;
    };
    // The first target has no parent folder, the second holds an old book, and the third is a
    // directory with content, which a file cannot replace.
    const Case cases[] = {
        {"folder missing", Path("missing/book.fad"), [](const std::string&) {},
         Physics::BOOK_CANNOT_CREATE},
        {"disk full", Path("full.fad"), [&](const std::string& t) { WriteBytes(t, old); },
         Physics::BOOK_WRITE_FAILED},
        {"target cannot be replaced", Path("dir.fad"),
         [&](const std::string& t) { std::filesystem::create_directories(t + "/inside"); },
         Physics::BOOK_CANNOT_REPLACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(c.target);
        // The limit stands in for a full disk: 70000 bytes cannot fit under 4096. It starts after
        // prepare has written the old book and ends before the checks, so neither they nor the
        // next case run under it.
        std::optional<fax::test::FileSizeLimit> full;
        if (c.expected == Physics::BOOK_WRITE_FAILED)
            full.emplace(4096);
        EXPECT_EQ(WriteBookFile(image.size(), c.target.c_str(), image.data()), c.expected);
        full.reset();
        // Just the disk-full case leaves a regular file here; the other targets are absent or a
        // directory.
        if (std::filesystem::is_regular_file(c.target)) {
            EXPECT_EQ(ReadBytes(c.target), old);
        }
        EXPECT_FALSE(std::filesystem::exists(c.target + ".tmp"));
    }
}

}  // namespace
