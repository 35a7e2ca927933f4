// Text annotations: the text tool settings in the profile, drawing into pages of any
// resolution, the in-place editor and the text dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>

#include "desk/framework/appprofile.h"
#include "desk/framework/docview.h"
#include "desk/viewer/pages/dlgtext.h"
#include "desk/viewer/pages/textpostil.h"
#include "platform/registry.h"
#include "tests/desk/pagesfixture.h"
#include "tests/support/testfiles.h"

using namespace pagesfixture;
using TEXT_DATA = CFaxTextPostil::TEXT_DATA;

namespace {

// The client's profile in hive files of the test's own.
struct OwnProfile {
    // Both hives live in the temporary directory, so whatever a test saves stays out of the user's
    // real profile.
    OwnProfile() {
        registry = fax::platform::makeFileRegistry((dir / "user.xml").string(),
                                                   (dir / "machine.xml").string());
        // The global registry gets a plain pointer; this object keeps the ownership and has to
        // outlive its use.
        fax::platform::setRegistry(registry.get());
    }
    // The global pointer is cleared here because the registry member is destroyed right after this
    // body, and the pointer would otherwise dangle into the next test.
    ~OwnProfile() { fax::platform::setRegistry(nullptr); }
    void set(const char* entry, const std::string& value) {
        // A failed ASSERT returns from this helper alone; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(CAppProfile::writeString("TextTool", entry, value));
    }
    // Declared before the registry, so it is destroyed after it and the hive files' directory
    // still exists while the registry goes away.
    fax::test::TestDirectory dir;
    std::unique_ptr<fax::platform::Registry> registry;
};

struct TextSettings : WithApp, OwnProfile, ::testing::Test {
    // The tool settings are static and shared by all annotations, so each test starts by
    // overwriting what an earlier one left there.
    TextSettings() { CFaxTextPostil::textToolSettings() = marked(); }
    // Settings no profile value gives.
    static TEXT_DATA marked() {
        // The odd values tell three outcomes apart after a load: a field still at 5 was left
        // alone, one at its default was reset, and another value came from the profile.
        TEXT_DATA d;
        d.font.height = 7;
        d.font.faceName = "Marked";
        d.textColor = 5;
        d.align = 5;
        d.hasBackground = 5;
        d.backColor = 5;
        d.opacity = 0.25f;
        d.surround = 5;
        return d;
    }
};

// With no values in the profile the defaults replace the marked settings; fields are not just left
// as they were.
TEST_F(TextSettings, MissingValuesGiveTheDefaults) {
    CFaxTextPostil::loadTextToolSettings();
    const TEXT_DATA& s = CFaxTextPostil::textToolSettings();
    EXPECT_EQ(s.font.height, -24);
    EXPECT_EQ(s.font.weight, 400);
    EXPECT_EQ(s.font.charSet, 134);
    EXPECT_EQ(s.font.quality, 2);
    EXPECT_EQ(s.font.width + s.font.italic + s.font.pitchAndFamily, 0);
    EXPECT_EQ(s.font.faceName, "宋体");
    // Colours keep red in the lowest byte, so 255, 255, 160 reads backwards as a0 ff ff.
    EXPECT_EQ(s.textColor, 0xa0ffffu);  // RGB(255, 255, 160)
    EXPECT_EQ(s.align, 1);
    EXPECT_EQ(s.hasBackground, 1);
    EXPECT_EQ(s.backColor, 0x006020u);  // RGB(32, 96, 0)
    EXPECT_EQ(s.opacity, 0.0f);
    EXPECT_EQ(s.surround, 0);
}

// FontDesc is all or nothing and needs 13 numbers. When it fails, loading stops there: the first
// two rows have a good TextDesc and still none of its fields are taken. TextDesc is taken from the
// left until a number is missing or bad, and the fields before that point stay changed.
TEST_F(TextSettings, BadValuesChangeOnlyWhatParsed) {
    struct Row {
        const char* name;
        std::string fontDesc, textDesc;
        bool fontTaken;
        // Fields are counted from the left, so the checks below expect the profile's value for
        // positions under this count and the marked value from there on.
        int textFields;  // TextDesc fields taken
    } rows[] = {
        {"twelveNumbers", "-30:0:0:0:700:0:0:0:134:0:0:2", "1:2:3:4:5:6:7", false, 0},
        {"letterInFont", "-30:0:0:0:700:x:0:0:134:0:0:2:0", "1:2:3:4:5:6:7", false, 0},
        {"threeTextFields", "-30:0:0:0:700:0:0:0:134:0:0:2:0", "1:2:0", true, 3},
        {"badFourthField", "-30:0:0:0:700:0:0:0:134:0:0:2:0", "1:2:0:x:5:6:7", true, 3},
        {"allTextFields", "-30:0:0:0:700:0:0:0:134:0:0:2:0", "1:2:0:4:1056964608:6:7", true, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row, or a field taken in one row would look like one taken in the next.
        CFaxTextPostil::textToolSettings() = marked();
        set("FontDesc", row.fontDesc);
        set("FontName", "DejaVu Sans");
        set("TextDesc", row.textDesc);
        CFaxTextPostil::loadTextToolSettings();
        const TEXT_DATA& s = CFaxTextPostil::textToolSettings();
        const TEXT_DATA m = marked();
        // Height and face name change together: a bad FontDesc also keeps a valid FontName from
        // being used.
        EXPECT_EQ(s.font.height, row.fontTaken ? -30 : m.font.height);
        EXPECT_EQ(s.font.faceName, row.fontTaken ? "DejaVu Sans" : m.font.faceName);
        const int n = row.textFields;
        EXPECT_EQ(s.textColor, n > 0 ? 1u : m.textColor);
        EXPECT_EQ(s.align, n > 1 ? 2 : m.align);
        EXPECT_EQ(s.hasBackground, n > 2 ? 0 : m.hasBackground);
        EXPECT_EQ(s.backColor, n > 3 ? 4u : m.backColor);
        // Opacity is stored as the bits of a float written as a whole number: 1056964608 is
        // 0x3f000000, which is 0.5f. Converting the number itself to float would give about a
        // billion.
        EXPECT_EQ(s.opacity, n > 4 ? 0.5f : m.opacity);
        // Surround is the seventh number, hence n > 6.
        EXPECT_EQ(s.surround, n > 6 ? 7 : m.surround);
    }
}

// Values over 255 wrap instead of being refused or clamped: 257 gives 1, 390 gives 390 - 256 =
// 134, 513 gives 513 - 512 = 1 and 300 gives 44.
TEST_F(TextSettings, ByteFieldsTakeTheLowByte) {
    set("FontDesc", "-24:0:0:0:400:257:0:0:390:0:0:2:0");
    set("TextDesc", "0:0:513:0:0:0:300");
    CFaxTextPostil::loadTextToolSettings();
    const TEXT_DATA& s = CFaxTextPostil::textToolSettings();
    EXPECT_EQ(s.font.italic, 1);
    EXPECT_EQ(s.font.charSet, 134);
    EXPECT_EQ(s.hasBackground, 1);
    EXPECT_EQ(s.surround, 44);
}

TEST_F(TextSettings, SavedSettingsReadBackFromTheHive) {
    TEXT_DATA& s = CFaxTextPostil::textToolSettings();
    // This is a reference to the shared settings, so clearing it removes the marks. Fields not set
    // below are then saved as the zeros seen in the strings further down.
    s = TEXT_DATA{};
    s.font.height = -36;
    s.font.weight = 700;
    s.font.italic = 1;
    s.font.faceName = "DejaVu Serif";
    s.textColor = 0x0000ff;
    s.align = 2;
    s.backColor = 0xffffff;
    s.opacity = 0.5f;
    s.surround = 20;
    CFaxTextPostil::saveTextToolSettings();
    // Another reader of the same hive file sees the values under the client's key.
    auto reader = fax::platform::makeFileRegistry((dir / "user.xml").string(),
                                                  (dir / "machine.xml").string());
    const auto root = fax::platform::RegRoot::CurrentUser;
    const std::string key = "Software\\Ternwick\\FaxDesk\\TextTool";
    // All 13 numbers are written, which is what loading demands before it takes any part of the
    // font. The face name has a value of its own.
    EXPECT_EQ(reader->getString(root, key, "FontDesc"), "-36:0:0:0:700:1:0:0:0:0:0:0:0");
    // The colours appear as decimal numbers, 0xffffff as 16777215, and the opacity 0.5 as its bit
    // pattern.
    EXPECT_EQ(reader->getString(root, key, "TextDesc"), "255:2:0:16777215:1056964608:0:20");
    EXPECT_EQ(reader->getString(root, key, "FontName"), "DejaVu Serif");
    // The list is compared in order, so it also fixes the sequence in which the values stand in
    // the key.
    EXPECT_EQ(reader->valueNames(root, key),
              (std::vector<std::string>{"FontDesc", "TextDesc", "FontName"}));

    // Marked again before loading, since otherwise a load that read nothing would still find the
    // saved values in memory.
    s = marked();
    CFaxTextPostil::loadTextToolSettings();
    EXPECT_EQ(s.font.height, -36);
    EXPECT_EQ(s.font.italic, 1);
    EXPECT_EQ(s.font.faceName, "DejaVu Serif");
    EXPECT_EQ(s.align, 2);
    EXPECT_EQ(s.opacity, 0.5f);
    EXPECT_EQ(s.surround, 20);
}

// A new annotation copies font, colours and alignment from the shared settings but starts with an
// empty text, even when the settings hold one.
TEST_F(TextSettings, NewAnnotationsTakeTheSettingsWithoutTheirText) {
    CFaxTextPostil::textToolSettings().text = "left over";
    CFaxTextPostil postil(CRect{10, 20, 110, 60}, nullptr, nullptr);
    EXPECT_EQ(postil.data().text, "");
    EXPECT_EQ(postil.data().align, 5);
    EXPECT_EQ(postil.data().font.faceName, "Marked");

    postil.data().text = "copied";
    // Copying an existing annotation differs from creating one: its own text and box go along.
    std::unique_ptr<IFaxPostil> copy = copyPostil(postil);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->getType(), IFaxPostil::POSTIL_TEXT);
    EXPECT_EQ(static_cast<CFaxTextPostil&>(*copy).data().text, "copied");
    CRect r;
    copy->getRect(&r);
    EXPECT_EQ(r, (CRect{10, 20, 110, 60}));
}

TEST(TextPostil, GeometryExcludesEdgesAndMovesByTheCentre) {
    WithApp app;
    CFaxTextPostil postil(CRect{10, 20, 31, 41}, nullptr, nullptr);
    // One pixel inside the top-left corner is the first point that hits. The next two points lie
    // exactly on the left edge (x = 10) and the bottom edge (y = 41) and miss.
    EXPECT_TRUE(postil.hitTest(11, 21));
    EXPECT_FALSE(postil.hitTest(10, 30));
    EXPECT_FALSE(postil.hitTest(20, 41));
    // The point given becomes the centre and the size is kept. Width 21 halves to 10 in whole
    // numbers, so left is 100 - 10 = 90 and right is 90 + 21 = 111.
    postil.moveTo(nullptr, 100, 100);
    CRect r;
    postil.getRect(&r);
    EXPECT_EQ(r, (CRect{90, 90, 111, 111}));  // halves of 21 are 10
}

// The limit is 4095 characters, not bytes. The Chinese character takes three bytes in UTF-8, so
// its text keeps 4095 * 3 = 12285 bytes; a cut at byte 4095 would keep just 1365 characters.
TEST(TextPostil, TextsAreCutAtCharacters) {
    EXPECT_EQ(CFaxTextPostil::cutText(std::string(5000, 'a')), std::string(4095, 'a'));
    std::string chinese;
    for (int i = 0; i < 5000; ++i)
        chinese += "图";
    EXPECT_EQ(CFaxTextPostil::cutText(chinese), chinese.substr(0, 4095 * 3));
    EXPECT_EQ(CFaxTextPostil::cutText("short"), "short");
}

// ---- drawing

// A page of RGB pixels in one grey, at the resolution given.
std::unique_ptr<CxImage> greyPage(int w, int h, int xDpi, int yDpi, int grey = 200) {
    auto page = std::make_unique<CxImage>(w, h, 24, CXIMAGE_FORMAT_TIF);
    // Each byte gets the same value, so red, green and blue are equal and any pixel that differs
    // from the grey was drawn.
    page->Clear(grey);
    // The two resolutions are set apart because fax pages are often not square: 204 dots per inch
    // across and 98 down in the drawing tests.
    page->SetXDPI(xDpi);
    page->SetYDPI(yDpi);
    return page;
}

TEXT_DATA sample(const char* text, int align = 0, int background = 0) {
    TEXT_DATA d;
    d.text = text;
    d.font.height = -24;
    d.font.weight = 400;
    d.font.faceName = "DejaVu Sans";
    d.align = align;
    d.hasBackground = static_cast<std::uint8_t>(background);
    return d;
}

// Ink bounds: the box around the black pixels (rows from the top); empty without ink.
CRect inkBounds(const CxImage& page) {
    // The box starts inside out, left at the width and right at -1, so the first black pixel sets
    // all four sides. Unlike an ordinary CRect, right and bottom are the last black column and
    // row, so a height is bottom - top + 1.
    CRect r{page.GetWidth(), page.GetHeight(), -1, -1};
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if (isBlack(page, x, y)) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x);
                r.bottom = std::max(r.bottom, y);
            }
    return r;
}

// The font height is in screen pixels at 96 dpi, and drawing has to scale it by the page's own
// resolution in each direction. Otherwise text on a fine page would come out at half its height on
// paper.
TEST(TextDrawing, SamePhysicalHeightAtNormalAndFineResolution) {
    WithApp app;
    auto normal = greyPage(600, 200, 204, 98);
    auto fine = greyPage(600, 400, 204, 196);
    const TEXT_DATA text = sample("FAX 0123");
    CFaxTextPostil::renderText(normal.get(), CRect{20, 20, 580, 120}, text, 96, 96);
    // The box has doubled rows as well, so both calls describe the same area on paper.
    CFaxTextPostil::renderText(fine.get(), CRect{20, 40, 580, 240}, text, 96, 96);
    const CRect a = inkBounds(*normal);
    const CRect b = inkBounds(*fine);
    // Without ink bottom is -1 and lies above top, so this stops the test before the heights are
    // compared.
    ASSERT_GT(a.bottom, a.top);
    const int rowsNormal = a.bottom - a.top + 1;
    const int rowsFine = b.bottom - b.top + 1;
    // Capital letters of a 24-pixel font are about 17 pixels of 1/96 inch: 17 rows at 98 dpi.
    EXPECT_NEAR(rowsNormal, 17, 3);
    // 17 * 98 / 96 is about 17 rows, and 17 * 196 / 96 about 35. The tolerance of 2 leaves room
    // for rounding of the glyphs.
    EXPECT_NEAR(rowsFine, 2 * rowsNormal, 2);
    // Across, both pages have 204 dpi: the same columns.
    EXPECT_NEAR(b.right - b.left, a.right - a.left, 1);
    // The text starts at the box's top-left corner.
    EXPECT_NEAR(a.left, 20 + 2, 3);
    EXPECT_GE(a.top, 20);
}

TEST(TextDrawing, BackgroundWhitensTheBoxElseThePageShows) {
    WithApp app;
    // The box holds 320 * 100 = 32000 pixels. The limit of 20000 below leaves plenty of room for
    // the ink, whatever the exact shapes of the letters.
    const CRect box{40, 30, 360, 130};
    for (int background : {0, 1}) {
        SCOPED_TRACE(background);
        auto page = greyPage(400, 200, 96, 96);
        CFaxTextPostil::renderText(page.get(), box, sample("Ink", 0, background), 96, 96);
        int grey = 0, white = 0, black = 0, outsideChanged = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x) {
                // The image counts its rows from the bottom, while y here counts from the top, so
                // the row is flipped first.
                const QRgb c = page->GetPixelColor(x, page->flipRow(y));
                // Across, the left column is in and the right one out. Down it is the other way
                // round: row 30 is out and row 130 is in, which still makes 100 rows.
                const bool in = x >= box.left && x < box.right && y > box.top && y <= box.bottom;
                if (!in) {
                    // Nothing may be written outside the box, neither ink nor the white of the
                    // background.
                    outsideChanged += qRed(c) != 200;
                    continue;
                }
                grey += qRed(c) == 200 && qGreen(c) == 200;
                white += c == 0xffffffffu;
                black += qRed(c) == 0 && qGreen(c) == 0 && qBlue(c) == 0;
            }
        EXPECT_GT(black, 50);
        EXPECT_EQ(outsideChanged, 0);
        if (background) {
            // With a background no pixel of the page's grey may be left in the box; each one is
            // either white or part of a letter.
            EXPECT_EQ(grey, 0);
            EXPECT_GT(white, 20000);
        } else {
            // Only ink is written, and it is black: the page shows between the letters.
            EXPECT_EQ(white, 0);
            EXPECT_GT(grey, 20000);
        }
    }
}

// Alignment 0 is left, 1 centre and 2 right, and drawing treats other numbers, negative ones too,
// as centre. The in-place editor handles unknown numbers differently: it falls back to left.
TEST(TextDrawing, UnknownAlignmentCentres) {
    WithApp app;
    const CRect box{0, 0, 400, 60};
    auto draw = [&](int align) {
        // A fresh page for each call keeps the ink of an earlier alignment out of the measured
        // bounds.
        auto page = greyPage(400, 60, 96, 96);
        CFaxTextPostil::renderText(page.get(), box, sample("mid", align), 96, 96);
        return inkBounds(*page);
    };
    const CRect centred = draw(1);
    EXPECT_EQ(draw(7), centred);
    EXPECT_EQ(draw(-1), centred);
    EXPECT_NEAR((centred.left + centred.right) / 2, 200, 3);
    EXPECT_LT(draw(0).left, 10);
    EXPECT_GT(draw(2).right, 390);
}

TEST(TextDrawing, OneBitPagesAndEscape) {
    WithApp app;
    auto page = whitePage(400, 100, 204, 98);
    // A page with one bit per pixel takes the same route as a colour page and has to show real
    // ink.
    CFaxTextPostil::renderText(page.get(), CRect{10, 10, 390, 90}, sample("1234"), 96, 96);
    EXPECT_GT(blackCount(*page), 50);

    auto stopped = whitePage(400, 100, 204, 98);
    // The escape flag set on the image before drawing cancels it, and the page stays white.
    stopped->SetEscape(1);
    CFaxTextPostil::renderText(stopped.get(), CRect{10, 10, 390, 90}, sample("1234"), 96, 96);
    EXPECT_EQ(blackCount(*stopped), 0);

    // An image made without a size has no pixels. Drawing has to return without touching it or
    // giving it any.
    CxImage invalid;
    CFaxTextPostil::renderText(&invalid, CRect{0, 0, 10, 10}, sample("x"), 96, 96);
    EXPECT_FALSE(invalid.IsValid());
}

// ---- in-place editing

// A page view's window: it commits the annotation being edited when the editor goes, as the
// page view does with the selected one.
class EditHost : public QWidget, public CWnd {
public:
    QWidget* widget() override { return this; }
    // The end event arrives during endEdit itself: tests read the new text and the count right
    // after that call, with no event loop in between.
    bool event(QEvent* e) override {
        if (e->type() == CTextEditEndEvent::kType) {
            // Counted even when nothing is being edited, so tests can tell that one edit ends
            // exactly once.
            ++ends;
            // Still null until begin() has run for the first time.
            if (editing)
                editing->commitEdit();
            return true;
        }
        return QWidget::event(e);
    }
    CFaxTextPostil* editing = nullptr;
    int ends = 0;
};

class HostView final : public IFaxView {
public:
    explicit HostView(EditHost* host) : m_host(host) {}
    // Client, logical and image coordinates are the same in this view, so the editor's place can
    // be compared with the box directly.
    void clientToImage(CxImage*, CPoint&) override {}
    void clientToLogical(CPoint&) override {}
    void imageToClient(CxImage*, CPoint&) override {}
    int getScreenDpiX() override { return 96; }
    int getScreenDpiY() override { return 96; }
    void getTotalSize(CSize& size) override { size = {}; }
    // The editor becomes a child of this window, and the end event is sent to it.
    CWnd* getWnd() override { return m_host; }
    void getClientRect(CRect& rect) override { rect = {0, 0, 400, 300}; }

private:
    EditHost* m_host;
};

struct TextEditing : WithApp, ::testing::Test {
    TextEditing() {
        host.resize(400, 300);
        host.show();
        CFaxTextPostil::textToolSettings() = sample("");
    }
    // The editor has to end here, before the members are destroyed: ending it sends an event to
    // host, which then commits into the annotation.
    ~TextEditing() override { CFaxTextPostil::endEdit(); }
    void begin(CFaxTextPostil& postil, const std::string& initial = "") {
        // An editor open before is committed on the annotation it was opened on.
        postil.beginEdit(&view, CRect{10, 10, 210, 110}, initial);
        // Set after beginEdit and not before. Opening a second editor first ends the open one, and
        // during that event this pointer must still name the earlier annotation, or its text would
        // be committed to the wrong one.
        host.editing = &postil;
    }
    // Null when no editor is open, which is why tests assert it before they type.
    QTextEdit* editor() { return qobject_cast<QTextEdit*>(CFaxTextPostil::editor()); }

    EditHost host;
    HostView view{&host};
    CFaxTextPostil postil{CRect{10, 10, 210, 110}, nullptr, nullptr};
};

// Escape drops the typed text but takes the same way out as any other end: the host gets its event
// and calls commitEdit, and that call has to leave the old text alone.
TEST_F(TextEditing, EscapeKeepsTheOldTextAndEndsTheEditing) {
    postil.data().text = "old";
    begin(postil);
    ASSERT_TRUE(editor());
    EXPECT_TRUE(postil.isEditing());
    EXPECT_EQ(editor()->parentWidget(), &host);
    // begin() passed an empty initial text, and in that case the annotation's own text is shown.
    EXPECT_EQ(editor()->toPlainText(), "old");
    // The box is given by its edges, 10 to 210 and 10 to 110, while QRect takes a width and
    // height: 200 by 100.
    EXPECT_EQ(editor()->geometry(), QRect(10, 10, 200, 100));
    QTest::keyClicks(editor(), "new");
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(postil.data().text, "old");
    EXPECT_FALSE(postil.isEditing());
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
    // Ending when no editor is open is harmless and sends no second event, so destructors can call
    // it without asking first.
    CFaxTextPostil::endEdit();  // nothing more to end
    EXPECT_EQ(host.ends, 1);
}

TEST_F(TextEditing, EndingElsewhereTakesTheTypedText) {
    postil.data().text = "old";
    begin(postil, "start");
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->toPlainText(), "start");  // the initial text wins over the old one
    // Selecting everything makes the next keys replace "start"; without it they would be inserted
    // into that text.
    editor()->selectAll();
    QTest::keyClicks(editor(), "line one");
    QTest::keyClick(editor(), Qt::Key_Return);
    editor()->insertPlainText("二");
    CFaxTextPostil::endEdit();
    EXPECT_EQ(host.ends, 1);
    // Line breaks are stored as "\r\n", although the editor itself works with paragraphs.
    EXPECT_EQ(postil.data().text, "line one\r\n二");
    EXPECT_FALSE(postil.isEditing());
    // After an edit the font's character set is 1, whatever language was typed.
    EXPECT_EQ(postil.data().font.charSet, 1);
}

// The same limit as in cutText applies to typed text, again in characters: 4095 of either unit,
// though the second one takes three times the bytes.
TEST_F(TextEditing, LongTextsKeepTheirFirstCharacters) {
    for (const QString& unit : {QString("x"), QString("图")}) {
        SCOPED_TRACE(unit.toStdString());
        begin(postil);
        ASSERT_TRUE(editor());
        // In the second round the editor opens with the 4095 x's of the first. Its cursor stands
        // at the start, so the new characters go in front of them and the cut removes every x.
        editor()->insertPlainText(unit.repeated(5000));
        CFaxTextPostil::endEdit();
        EXPECT_EQ(QString::fromStdString(postil.data().text), unit.repeated(4095));
    }
}

// At most one editor is open at a time. Opening one on another annotation ends the first as if the
// user had clicked elsewhere, so its text is kept and not dropped.
TEST_F(TextEditing, OpeningAnotherEditorCommitsTheFirst) {
    CFaxTextPostil second(CRect{0, 0, 50, 50}, nullptr, nullptr);
    begin(postil);
    QTest::keyClicks(editor(), "first");
    begin(second);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(postil.data().text, "first");
    EXPECT_FALSE(postil.isEditing());
    EXPECT_TRUE(second.isEditing());
    // A closed editor is deleted later by Qt, not at once. Running the pending deletions leaves
    // the second editor as the sole QTextEdit child to be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.findChildren<QTextEdit*>().size(), 1);
    CFaxTextPostil::endEdit();
}

TEST_F(TextEditing, EditorAlignsLeftForUnknownAlignments) {
    for (auto [align, shown] : {std::pair{7, Qt::AlignLeft},
                                {1, Qt::AlignHCenter},
                                {2, Qt::AlignRight},
                                {0, Qt::AlignLeft}}) {
        SCOPED_TRACE(align);
        postil.data().align = align;
        postil.data().text = "abc";
        begin(postil);
        ASSERT_TRUE(editor());
        // The mask strips the vertical part of the alignment, which would make the comparison
        // fail.
        EXPECT_EQ(editor()->alignment() & Qt::AlignHorizontal_Mask, shown);
        CFaxTextPostil::endEdit();
    }
}

// ---- the dialog

struct TextDialog : TextSettings {
    // Runs `step` on the text dialog once it shows.
    void whenShown(std::function<void(QDialog*)> step) {
        // The dialog blocks its caller, so the step has to be queued before it opens. The timer
        // then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [step] {
            // Waits until the dialog is really on screen, as the timer may fire before it is
            // shown. If that times out, the macro returns from the lambda and the step does not
            // run.
            QTRY_VERIFY(CDlgText::active() && CDlgText::active()->isVisible());
            step(CDlgText::active());
        });
    }
    // Clicking the real button takes the same path as a user, including whatever the dialog does
    // on accept or reject.
    static void press(QDialog* d, QDialogButtonBox::StandardButton which) {
        d->findChild<QDialogButtonBox*>("buttons")->button(which)->click();
    }
};

// OK changes three things: the annotation, the shared settings that later annotations start from,
// and the profile. The text goes into the annotation alone.
TEST_F(TextDialog, OkTakesTheSettingsForTheNextAnnotation) {
    CFaxTextPostil postil(CRect{0, 0, 100, 40}, nullptr, nullptr);
    postil.data().text = "before";
    // Queued first, because editProperties below returns only after this step has closed the
    // dialog.
    whenShown([](QDialog* d) {
        auto* edit = d->findChild<QPlainTextEdit*>("c5351");
        EXPECT_EQ(edit->toPlainText(), "before");
        EXPECT_TRUE(d->findChild<QRadioButton*>("c5449")->isChecked());  // align 5: centre
        // The dialog accepts 5000 characters; the cut to 4095 shows in the annotation after OK.
        edit->setPlainText(QString("图").repeated(5000));
        // This radio button stands for alignment 2, right.
        d->findChild<QRadioButton*>("c5451")->click();
        d->findChild<QCheckBox*>("c5558")->click();  // background 5 shows checked: now off
        press(d, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(postil.editProperties(nullptr));
    EXPECT_EQ(QString::fromStdString(postil.data().text), QString("图").repeated(4095));
    EXPECT_EQ(postil.data().align, 2);
    EXPECT_EQ(postil.data().hasBackground, 0);

    CFaxTextPostil next(CRect{0, 0, 10, 10}, nullptr, nullptr);
    EXPECT_EQ(next.data().text, "");
    EXPECT_EQ(next.data().align, 2);
    EXPECT_EQ(next.data().hasBackground, 0);
    // The step did not touch the font, so the marked face name comes through the dialog unchanged.
    EXPECT_EQ(next.data().font.faceName, "Marked");
    // Saved: a fresh load gives the same.
    CFaxTextPostil::textToolSettings() = marked();
    // The settings in memory were just overwritten with alignment 5, so the 2 below can come only
    // from the saved profile.
    CFaxTextPostil::loadTextToolSettings();
    EXPECT_EQ(CFaxTextPostil::textToolSettings().align, 2);
}

// Cancel has to leave all three places alone: the annotation, the shared settings and the profile.
TEST_F(TextDialog, CancelChangesNothing) {
    CFaxTextPostil postil(CRect{0, 0, 100, 40}, nullptr, nullptr);
    postil.data().text = "kept";
    whenShown([](QDialog* d) {
        d->findChild<QPlainTextEdit*>("c5351")->setPlainText("dropped");
        d->findChild<QRadioButton*>("c5450")->click();
        press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(postil.editProperties(nullptr));
    EXPECT_EQ(postil.data().text, "kept");
    EXPECT_EQ(postil.data().align, 5);
    EXPECT_EQ(CFaxTextPostil::textToolSettings().align, 5);
    // The key does not even exist, which shows that nothing was written; comparing values would
    // miss a save of unchanged settings.
    EXPECT_FALSE(registry->keyExists(fax::platform::RegRoot::CurrentUser,
                                     "Software\\Ternwick\\FaxDesk\\TextTool"));
}

// ---- text annotations in the page set

// The page view's side: client points are page pixels shifted by (5, 5), and the editor's end
// commits the selected text annotation.
class PageViewHost : public QWidget, public CWnd, public IFaxView {
public:
    explicit PageViewHost(CTIFFPageSet& pages) : m_pages(pages) { resize(600, 400); }
    QWidget* widget() override { return this; }
    bool event(QEvent* e) override {
        if (e->type() != CTextEditEndEvent::kType)
            return QWidget::event(e);
        // The page set finds the annotation by its selection, so the selection may not move to
        // another one before the open editor has ended.
        m_pages.commitSelectedText();
        return true;
    }
    // The shift makes client and page coordinates differ, so a conversion that is left out or done
    // twice shows up in the checks.
    void clientToImage(CxImage*, CPoint& p) override { p = {p.x + 5, p.y + 5}; }
    void clientToLogical(CPoint&) override {}
    // Has to be the exact inverse of clientToImage, or an editor reopened on a stored box would
    // appear in another place.
    void imageToClient(CxImage*, CPoint& p) override { p = {p.x - 5, p.y - 5}; }
    int getScreenDpiX() override { return 96; }
    int getScreenDpiY() override { return 96; }
    void getTotalSize(CSize& size) override { size = {}; }
    CWnd* getWnd() override { return this; }
    void getClientRect(CRect& rect) override { rect = {0, 0, 600, 400}; }

private:
    CTIFFPageSet& m_pages;
};

struct PageTexts : PageDocument, ::testing::Test {
    PageTexts() {
        CFaxTextPostil::textToolSettings() = sample("");
        // The index names the page to insert after: -1 puts the first page at the front, and 0
        // puts the second one behind it.
        for (int i = 0; i < 2; ++i)
            pages.insertPage(std::make_unique<CTIFFPageSet::PAGE_DATA>(whitePage(800, 400)), i - 1,
                             false);
        pages.setCurrentPage(nullptr, 0);
        host.show();
    }
    // Ends the editor while the host window and the pages still exist, since the end event reaches
    // both.
    ~PageTexts() override { CFaxTextPostil::endEdit(); }
    QTextEdit* editor() { return qobject_cast<QTextEdit*>(CFaxTextPostil::editor()); }
    // The cast is unchecked, so the caller has to know that this entry is a text annotation; at()
    // throws for an index out of range.
    CFaxTextPostil& text(int index) {
        return static_cast<CFaxTextPostil&>(*pages.getCurrentPageData()->postils.at(index));
    }
    PageViewHost host{pages};
};

TEST_F(PageTexts, NewTextIsEditedInPlaceAndCommittedWhenThePageChanges) {
    // The box is given in client points and the result is the annotation's index on the current
    // page, 0 for the first.
    const int index = pages.createText(&host, CRect{20, 30, 220, 90}, "typed");
    ASSERT_EQ(index, 0);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->geometry(), QRect(20, 30, 200, 60));
    EXPECT_EQ(editor()->toPlainText(), "typed");
    CRect r;
    text(0).getRect(&r);
    // Stored in page pixels: each edge is 5 more than the client box, so 20 becomes 25 and 90
    // becomes 95. The editor above stays at the client position.
    EXPECT_EQ(r, (CRect{25, 35, 225, 95}));
    // While edited it is left out of the screen's drawing.
    CxImage shown(*pages.getCurrentImage());
    // The open editor already shows the text, so drawing the annotation as well would put it on
    // screen twice.
    pages.drawPostils(&shown, 0, false);
    EXPECT_EQ(blackCount(shown), 0);

    // The cursor stands before the initial text, which is why the result reads "more typed".
    QTest::keyClicks(editor(), "more ");
    // Kept now, because after the change getCurrentPageData returns the other page, while the text
    // belongs to this one.
    CTIFFPageSet::PAGE_DATA* first = pages.getCurrentPageData();
    // Changing the page has to end the editor while the old page is still current, so that the
    // text reaches the annotation it was opened on.
    pages.setCurrentPage(nullptr, 1);
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
    auto& committed = static_cast<CFaxTextPostil&>(*first->postils.at(0));
    EXPECT_EQ(committed.data().text, "more typed");
    EXPECT_FALSE(committed.isEditing());
}

TEST_F(PageTexts, DoubleClickEditsTextsOnly) {
    pages.createText(&host, CRect{20, 30, 220, 90}, "");
    QTest::keyClicks(editor(), "kept");
    CFaxTextPostil::endEdit();
    pages.createRect(&host, 300, 300, 400, 350, CFaxRectPostil::RECT_HOLLOW);

    // True means that something was hit and selected, not that an editor opened: for a rectangle
    // there is none.
    EXPECT_TRUE(pages.selectOrEditAt(&host, 340, 320));  // the rectangle
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
    EXPECT_FALSE(pages.editSelectedText(&host));

    // Client point (100, 50) is page point (105, 55), inside the text's box of 25 to 225 by 35 to
    // 95.
    EXPECT_TRUE(pages.selectOrEditAt(&host, 100, 50));  // the text: its own text shown
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->toPlainText(), "kept");
    EXPECT_EQ(editor()->geometry(), QRect(20, 30, 200, 60));
    editor()->selectAll();
    QTest::keyClicks(editor(), "new");
    // Deleting while the editor is open has to close it first, or the editor would later commit
    // into an annotation that no longer exists.
    EXPECT_TRUE(pages.deleteSelectedPostil());
    // The editor went with it; the rectangle left is untouched.
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
    // The text stood at index 0, and its removal moves the rectangle down to that place.
    ASSERT_EQ(pages.getCurrentPageData()->postils.size(), 1u);
    EXPECT_EQ(pages.getCurrentPageData()->postils[0]->getType(), IFaxPostil::POSTIL_RECT);
}

TEST_F(PageTexts, DeletingThePageEndsItsEditor) {
    pages.createText(&host, CRect{20, 30, 220, 90}, "");
    ASSERT_TRUE(editor());
    // Deleting the page destroys its annotations, so the editor that refers to one of them has to
    // end as part of this call.
    ASSERT_TRUE(pages.deletePage(0));
    // The static pointer is cleared at once, though the widget itself lives on until Qt runs its
    // deferred deletion. Code that asks for the editor therefore does not get one that is about to
    // go.
    EXPECT_EQ(CFaxTextPostil::editor(), nullptr);
    EXPECT_EQ(host.findChildren<QTextEdit*>().size(), 1);  // gone once the loop runs
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.findChildren<QTextEdit*>().isEmpty());
}

}  // namespace
