// Typed INI reads and writes of the send drafts, checked against a file written by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/profileini.h"
#include "platform/textcodec.h"
#include "tests/support/testfiles.h"

namespace {

namespace fs = std::filesystem;

class ProfileIni : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(path, std::ios::binary)
            << "[Fax]\r\nPages = 3\r\nFine=TRUE\r\nScale=1.5\r\nCover=true\r\n"
            << "Subject=\"  quoted  \"\r\nLong=" << std::string(300, 'x') << "\r\n"
            << "Chinese=" << std::string(253, 'a') << "传真\r\n\r\n[Other]\r\nPages=9\r\n";
    }
    fs::path path = fs::current_path() / "draft.dox";
};

TEST_F(ProfileIni, ReadsTypedValuesWithTheirDefaults) {
    const CProfileIniReader ini(path.string());
    EXPECT_EQ(ini.readInt("fax", "PAGES", 0), 3);  // names are matched without case
    EXPECT_EQ(ini.readInt("Other", "Pages", 0), 9);
    EXPECT_EQ(ini.readInt("Fax", "Missing", -4), -4);
    EXPECT_EQ(ini.readInt("Nowhere", "Pages", 7), 7);
    EXPECT_FLOAT_EQ(ini.readFloat("Fax", "Scale", 0), 1.5f);
    EXPECT_FLOAT_EQ(ini.readFloat("Fax", "Missing", 2.25f), 2.25f);
    EXPECT_FALSE(ini.readBool("Fax", "Fine", true));  // "TRUE" in capitals is not true
    EXPECT_TRUE(ini.readBool("Fax", "Cover", false));
    EXPECT_TRUE(ini.readBool("Fax", "Missing", true));
    EXPECT_EQ(ini.readString("Fax", "Subject", ""), "  quoted  ");
    EXPECT_EQ(ini.readString("Fax", "Long", ""), std::string(254, 'x'));
    EXPECT_EQ(ini.readString("Fax", "Long", "", 1000),
              std::string(300, 'x'));  // the caller's limit
    EXPECT_EQ(ini.readString("Fax", "Long", "", 79), std::string(79, 'x'));
    // The cut does not split a character.
    EXPECT_EQ(ini.readString("Fax", "Chinese", ""), std::string(253, 'a'));
    EXPECT_EQ(CProfileIniReader("/nonexistent/x.ini").readString("A", "B", "d"), "d");
}

TEST_F(ProfileIni, SectionEntriesInFileOrder) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "[fax]\r\nPages=4\r\nnot an entry\r\n";
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const CProfileIniReader ini(path.string());
    // Both parts of a section named twice, whole values, quotes removed, other sections left out.
    const Entries fax = ini.readSection("FAX");
    ASSERT_EQ(fax.size(), 8u);
    EXPECT_EQ(fax[0], (std::pair<std::string, std::string>{"Pages", "3"}));
    EXPECT_EQ(fax[4], (std::pair<std::string, std::string>{"Subject", "  quoted  "}));
    EXPECT_EQ(fax[5].second, std::string(300, 'x'));
    EXPECT_EQ(fax[7], (std::pair<std::string, std::string>{"Pages", "4"}));
    EXPECT_EQ(ini.readSection("Other"), (Entries{{"Pages", "9"}}));
    EXPECT_TRUE(ini.readSection("Nowhere").empty());
    EXPECT_TRUE(CProfileIniReader("/nonexistent/x.ini").readSection("Fax").empty());
}

TEST_F(ProfileIni, WritesReplaceAddAndKeepTheRest) {
    const CProfileIniWriter writer(path.string());
    EXPECT_TRUE(writer.writeInt("FAX", "pages", 12));          // replaces, whatever the case
    EXPECT_TRUE(writer.writeBool("Fax", "Urgent", true));      // added to its section
    EXPECT_TRUE(writer.writeFloat("New", "Scale", 0.5f));      // a new section at the end
    EXPECT_TRUE(writer.writeString("Other", "Note", "a\nb"));  // no line break gets into the file
    const CProfileIniReader ini(path.string());
    EXPECT_EQ(ini.readInt("Fax", "Pages", 0), 12);
    EXPECT_TRUE(ini.readBool("Fax", "Urgent", false));
    EXPECT_FLOAT_EQ(ini.readFloat("New", "Scale", 0), 0.5f);
    EXPECT_EQ(ini.readString("Other", "Note", ""), "a b");
    EXPECT_EQ(ini.readInt("Other", "Pages", 0), 9);
    const std::string text = fax::test::readFile(path);
    EXPECT_LT(text.find("Urgent=True"), text.find("[Other]"));
    EXPECT_NE(text.find("[New]\r\nScale=0.500000\r\n"), std::string::npos);

    // A file that cannot be written stays as it was, and the write says so.
    const CProfileIniWriter lost("/nonexistent/dir/x.ini");
    EXPECT_FALSE(lost.writeInt("A", "B", 1));
    EXPECT_EQ(lost.lastError(), ENOENT);
    EXPECT_FALSE(fs::exists("/nonexistent/dir/x.ini"));
}

TEST_F(ProfileIni, GbkValuesAndFreshWrites) {
    using fax::platform::CodePage;
    const CProfileIniWriter writer(path.string(), ProfileCharset::Gbk);
    std::string chars;
    for (int i = 0; i < 130; ++i)
        chars += "真";
    ASSERT_TRUE(writer.writeString("Draft", "Comments", "x" + chars));
    // The file holds GBK bytes; the other sections stay.
    const std::string text = fax::test::readFile(path);
    EXPECT_NE(text.find("Comments=x" + fax::platform::utf8ToCodePage(chars, CodePage::Gbk)),
              std::string::npos);
    EXPECT_NE(text.find("[Other]"), std::string::npos);
    // 254 bytes of GBK: the "x" and 126 characters, never half of one.
    const CProfileIniReader ini(path.string(), ProfileCharset::Gbk);
    EXPECT_EQ(ini.readString("Draft", "Comments", ""), "x" + chars.substr(0, 126 * 3));
    EXPECT_EQ(ini.readSection("Draft").at(0).second, "x" + chars);
    EXPECT_EQ(ini.readString("Draft", "Missing", "默认"), "默认");

    // A fresh write leaves only its own entries.
    ASSERT_TRUE(writer.writeEntries({{"Draft", "Dest", ""}}, ProfileWrite::Fresh));
    EXPECT_EQ(fax::test::readFile(path), "[Draft]\r\nDest=\r\n");
}

}  // namespace
