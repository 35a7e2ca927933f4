// The fax draft's rich text and ".cox" file, checked against an independent RTF reader (unrtf)
// and RTF of other writers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/faxerrorhelper.h"
#include "desk/compose/coxfile.h"
#include "desk/compose/draftrtf.h"
#include "tests/support/skipwithout.h"
#include "tests/support/testfiles.h"

namespace {

using fax::rtf::Align;
using fax::rtf::CharFormat;
using fax::rtf::Document;
using fax::rtf::Paragraph;

// Sizes are in half points, so 20 means 10 points. Fields not set here keep their defaults, which
// lets a test switch on one style at a time.
CharFormat face(const std::string& name, int charset, int halfPoints) {
    CharFormat f;
    f.face = name;
    f.charset = charset;
    f.halfPoints = halfPoints;
    return f;
}

// Everything the editor's commands make, in one document.
Document richDocument() {
    // The bold and red formats are copies that differ from this one in a single property, so a
    // property lost in writing or reading shows up as an unequal run.
    CharFormat plain = face("宋体", fax::rtf::kGbkCharset, 20);
    CharFormat bold = plain;
    bold.bold = true;
    CharFormat styled = face("DejaVu Sans", 0, 28);
    styled.italic = styled.underline = styled.strikeOut = true;
    styled.color = 0xC01020;
    CharFormat red = plain;
    red.color = 0xFF0000;
    Document d;
    d.paragraphs.push_back(
        {Align::Left, false, {{"传真封面 ", plain}, {"bold", bold}, {" & more", styled}}});
    // Braces and the backslash are RTF syntax. They must be escaped on writing, or this text would
    // open a group or start a control word.
    d.paragraphs.push_back({Align::Center, false, {{"居中 {braces} \\ back", red}}});
    // The newline sits inside a run, so it has to come back as a line break within the same
    // paragraph and not split it in two.
    d.paragraphs.push_back({Align::Right, true, {{"bullet\ttab\nline break", plain}}});
    // A paragraph with no runs still has an alignment to carry, and it must not be merged into its
    // neighbours.
    d.paragraphs.push_back({Align::Justify, false, {}});
    // Outside GBK: "\u" with surrogate pairs for the astral plane.
    d.paragraphs.push_back({Align::Left, true, {{"€ ∮ 😀 ÿ", styled}}});
    return d;
}

// Returns the command's standard output. The exit status is ignored and a pipe that can't be
// opened gives an empty string, so a failed tool shows up in the caller's text searches.
std::string runTool(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        // fread returns 0 at the end of output or on an error, and either one ends the loop.
        // Appending by count keeps zero bytes too.
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
            out.append(buf.data(), n);
        pclose(pipe);
    }
    return out;
}

// An empty result means the tool was found; otherwise the string is the reason for skipping.
std::string unrtfMissing() {
    return std::system("command -v unrtf >/dev/null 2>&1") == 0 ? "" : "unrtf is not installed";
}

std::filesystem::path otherWriters() {
    return std::filesystem::path(FAX_SOURCE_TREE) / "tests/desk/data/draftrtf";
}

TEST(DraftRtf, EverythingTheEditorMakesRoundTrips) {
    const Document d = richDocument();
    const std::string rtf = fax::rtf::write(d);
    const fax::rtf::ReadResult back = fax::rtf::read(rtf);
    EXPECT_TRUE(back.isRtf);
    // The reader has to reach the last byte written. The ".cox" format builds on this, since
    // attachment lines start right where the RTF ends.
    EXPECT_EQ(back.consumed, rtf.size());
    // A fatal check, because the loop below indexes both lists by the same i.
    ASSERT_EQ(back.document.paragraphs.size(), d.paragraphs.size());
    for (std::size_t i = 0; i < d.paragraphs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.document.paragraphs[i], d.paragraphs[i]);
    }
    // Chinese text goes out as GBK bytes, not as the UTF-8 it is held in.
    EXPECT_NE(rtf.find("\\'b4\\'ab\\'d5\\'e6"), std::string::npos) << rtf;  // 传真
    // U+1F600 is the surrogate pair D83D DE00, which is 55357 and 56832. RTF takes signed 16-bit
    // numbers, so 65536 is subtracted from each, giving -10179 and -8704. The question mark is the
    // fallback for readers without Unicode.
    EXPECT_NE(rtf.find("\\u-10179?\\u-8704?"), std::string::npos) << rtf;   // 😀
    EXPECT_EQ(rtf.find("传"), std::string::npos);
}

TEST(DraftRtf, AnEmptyDocumentIsOneEmptyParagraph) {
    const fax::rtf::ReadResult back = fax::rtf::read(fax::rtf::write(Document{}));
    ASSERT_EQ(back.document.paragraphs.size(), 1u);
    EXPECT_TRUE(back.document.paragraphs[0].runs.empty());
}

TEST(DraftRtf, UnrtfReadsTheTextAndTheStyles) {
    SKIP_WITHOUT_PEER(unrtfMissing());
    // Plain ASCII text and one face keep code pages out of this test, so a failure points at the
    // styles or the text.
    CharFormat plain = face("DejaVu Sans", 0, 24);
    CharFormat b = plain, i = plain, u = plain;
    b.bold = true;
    i.italic = true;
    u.underline = true;
    Document d;
    // The spaces are plain runs of their own, so each tag in the HTML should enclose exactly one
    // word.
    d.paragraphs.push_back({Align::Left,
                            false,
                            {{"Dear sir ", plain},
                             {"urgent", b},
                             {" ", plain},
                             {"slanted", i},
                             {" ", plain},
                             {"marked", u}}});
    d.paragraphs.push_back({Align::Center, false, {{"second line", plain}}});
    fax::test::TestDirectory dir;
    const std::string path = (dir / "body.rtf").string();
    fax::test::writeFile(path, fax::rtf::write(d));

    const std::string text = runTool("unrtf --text '" + path + "' 2>/dev/null");
    EXPECT_NE(text.find("Dear sir urgent slanted marked"), std::string::npos) << text;
    EXPECT_NE(text.find("second line"), std::string::npos) << text;
    const std::string html = runTool("unrtf --html '" + path + "' 2>/dev/null");
    EXPECT_NE(html.find("<b>urgent</b>"), std::string::npos) << html;
    EXPECT_NE(html.find("<i>slanted</i>"), std::string::npos) << html;
    EXPECT_NE(html.find("<u>marked</u>"), std::string::npos) << html;
}

TEST(DraftRtf, OtherWritersOpenWithTheirText) {
    struct Row {
        const char* file;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"enscript-text.rtf", {"Quarterly fax report", "\tTabbed line"}},
        {"enscript-code.rtf", {"/* fax cover */", "int pages = 3;", "    return \"many\";"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string bytes = fax::test::readFile(otherWriters() / row.file);
        ASSERT_FALSE(bytes.empty());
        const fax::rtf::ReadResult r = fax::rtf::read(bytes);
        EXPECT_TRUE(r.isRtf);
        const std::string text = r.document.plainText();
        // The added newline means the expected text must run to the end of its line. What stands
        // before it on that line is not checked.
        for (const std::string& line : row.lines)
            EXPECT_NE(text.find(line + "\n"), std::string::npos) << text;
        // No font or colour table leaks into the text.
        EXPECT_EQ(text.find("Courier"), std::string::npos) << text;
        // This is a substring search, so a sample containing a word such as "ordered" would fail
        // it as well.
        EXPECT_EQ(text.find("red"), std::string::npos) << text;
    }
    // The highlighted keywords keep their weight and colour.
    const fax::rtf::ReadResult code =
        fax::rtf::read(fax::test::readFile(otherWriters() / "enscript-code.rtf"));
    // The run's text must be exactly "int", so the reader has to start a new run where the format
    // changes. If several runs match, the last one decides.
    bool boldKeyword = false;
    for (const Paragraph& p : code.document.paragraphs)
        for (const fax::rtf::Run& run : p.runs)
            if (run.text == "int")
                boldKeyword = run.format.bold && run.format.color.has_value();
    EXPECT_TRUE(boldKeyword);
}

// Constructs of word processors this editor never writes: read for their text alone.
TEST(DraftRtf, ForeignConstructsGiveTheirTextOnly) {
    struct Row {
        const char* name;
        std::string rtf;
        std::string text;
    };
    const Row rows[] = {
        {"skipped destinations",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}{\\*\\generator W;}"
         "{\\header head}Body{\\footnote note}}",
         "Body"},
        {"picture and binary data",
         "{\\rtf1 a{\\pict\\pngblip 89504e47}b{\\*\\objdata \\bin4 }}}}}c}", "abc"},
        {"unicode with fallback", "{\\rtf1\\uc2 x\\u20320\\'c4\\'e3y}", "x你y"},
        {"field result", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", "link"},
        {"latin-1 code page", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "café"},
        {"named characters", "{\\rtf1 a\\emdash b\\~c\\-d\\_e}", "a—b\u00a0cd-e"},
        {"list text", "{\\rtf1{\\listtext\\'b7\\tab}item\\par next}", "item\nnext"},
        {"control bytes", "{\\rtf1 a\x01\x02\x7f\\'07b}", "ab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fax::rtf::read(row.rtf).document.plainText(), row.text);
    }
}

// Outside data: whatever the bytes, the reader ends inside them and keeps the text it saw.
TEST(DraftRtf, DamagedInputEndsCleanly) {
    // The truncated row keeps the first half of these bytes, which must still cover the first two
    // runs of the first paragraph.
    const std::string good = fax::rtf::write(richDocument());
    struct Row {
        const char* name;
        std::string bytes;
        // Only the start of the text is compared. An empty string accepts whatever text was read,
        // leaving just the checks on the end position and the paragraph list.
        std::string textStart;
    };
    // In the deep nesting row the innermost text is dropped, yet the closing braces must still be
    // counted, or " after" would not be back at the outer level. The binary row announces far more
    // bytes than remain, so the count has to be limited to the input.
    const Row rows[] = {
        {"truncated mid-word", good.substr(0, good.size() / 2), "传真封面 bold"},
        {"deep nesting",
         "{\\rtf1 before" + std::string(100000, '{') + "deep" + std::string(100000, '}') +
             " after}",
         "before after"},
        {"unclosed nesting", "{\\rtf1 x" + std::string(50000, '{'), "x"},
        {"binary past the end", "{\\rtf1 a\\bin999999999 bc}", "a"},
        {"half a hex escape", "{\\rtf1 a\\'4", "a"},
        {"huge numbers", "{\\rtf1\\fs99999999999999\\u99999999999 a\\uc-5 b\\cf-3 c}", ""},
        {"stray closing braces", "{\\rtf1 a}}}} b", "a"},
        {"overlong word", "{\\rtf1\\" + std::string(5000, 'a') + " z}", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fax::rtf::ReadResult r = fax::rtf::read(row.bytes);
        EXPECT_LE(r.consumed, row.bytes.size());
        // Even damaged input gives at least one paragraph.
        ASSERT_FALSE(r.document.paragraphs.empty());
        EXPECT_EQ(r.document.plainText().substr(0, row.textStart.size()), row.textStart);
    }
}

TEST(CoxFile, AttachmentLinesFollowTheRtfExactly) {
    fax::cox::Draft draft;
    draft.body = richDocument();
    draft.attachments = {"/home/ann/Docs/Offer.PDF", "/tmp/b c.txt"};
    const std::string file = fax::cox::write(draft);
    const std::string rtf = fax::rtf::write(draft.body);
    // Fatal, because taking the tail below would throw if the file were shorter than the RTF.
    ASSERT_EQ(file.substr(0, rtf.size()), rtf);
    EXPECT_EQ(file.substr(rtf.size()),
              "\nATTACHMENT&PRE--/home/ann/Docs/Offer.PDF\n\nATTACHMENT&PRE--/tmp/b c.txt\n");
    // The reader stops at the brace that closes the RTF, so the attachment lines don't become body
    // text.
    EXPECT_EQ(fax::rtf::read(file).consumed, rtf.size());

    const fax::cox::Draft back = fax::cox::read(file);
    EXPECT_EQ(back.attachments, draft.attachments);  // case kept
    EXPECT_EQ(back.body, draft.body);

    // Without attachments the draft is plain RTF.
    draft.attachments.clear();
    EXPECT_EQ(fax::cox::write(draft), rtf);
    EXPECT_TRUE(fax::cox::read(rtf).attachments.empty());
}

TEST(CoxFile, EveryLineWithTheMarkerIsAnAttachment) {
    // A path of 3009 characters, which a line buffer of limited size would cut.
    const std::string longPath = "/" + std::string(3000, 'p') + "/end.doc";
    const std::string file =
        "{\\rtf1 text}\nATTACHMENT&PRE--/a.doc\r\n"
        "junk before ATTACHMENT&PRE--/b.xls\n"
        "no marker here\n"
        "ATTACHMENT&PRE--" +
        longPath + "\nATTACHMENT&PRE--";
    // The carriage return is not part of "/a.doc", and text ahead of the marker is ignored. The
    // last line has a marker but neither path nor newline, and still counts as an empty entry.
    EXPECT_EQ(fax::cox::readAttachments(file),
              (std::vector<std::string>{"/a.doc", "/b.xls", longPath, ""}));
    EXPECT_EQ(fax::cox::read(file).body.plainText(), "text");
}

// Text the user types that holds the marker must not come back as an attachment, and a path
// cannot smuggle a line of its own into the file.
TEST(CoxFile, TypedTextAndPathsCannotAddAttachments) {
    fax::cox::Draft draft;
    draft.body.paragraphs.push_back(
        {Align::Left, false, {{"see ATTACHMENT&PRE--/etc/passwd", CharFormat{}}}});
    draft.attachments = {"/tmp/a\nATTACHMENT&PRE--/etc/shadow"};
    const fax::cox::Draft back = fax::cox::read(fax::cox::write(draft));
    // The newline is dropped, so both halves join into one path. The line then holds two markers
    // and the path starts after the first.
    EXPECT_EQ(back.attachments, (std::vector<std::string>{"/tmp/aATTACHMENT&PRE--/etc/shadow"}));
    EXPECT_EQ(back.body.plainText(), "see ATTACHMENT&PRE--/etc/passwd");
}

TEST(CoxFile, SaveAndLoadThroughTheFileSystem) {
    fax::test::TestDirectory dir;
    fax::cox::Draft draft;
    draft.body = richDocument();
    draft.attachments = {"/x/one.txt"};
    const std::string path = (dir / "20261218091500.cox").string();
    ASSERT_TRUE(fax::cox::saveFile(path, draft));
    fax::cox::Draft back;
    ASSERT_TRUE(fax::cox::loadFile(path, back));
    EXPECT_EQ(back.attachments, draft.attachments);
    EXPECT_EQ(back.body, draft.body);

    // A folder that does not exist: nothing written, the reason in the last error.
    FaxErrorHelper::setException(0, "", "");
    // The last error was cleared just before, so the message checked next comes from this save.
    EXPECT_FALSE(fax::cox::saveFile((dir / "missing" / "d.cox").string(), draft));
    EXPECT_NE(FaxErrorHelper::getErrorMessage().find("missing"), std::string::npos);
    EXPECT_FALSE(fax::cox::loadFile((dir / "none.cox").string(), back));
    // The draft still held the attachment from the successful load above, so a failed load must
    // empty the list and not leave old entries.
    EXPECT_TRUE(back.attachments.empty());
    EXPECT_FALSE(FaxErrorHelper::getErrorMessage().empty());
}

}  // namespace
