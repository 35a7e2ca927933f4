/*
 * Draws text annotations into page images and runs their in-place editor, dialog and stored
 * settings. Drawing lays the text out in a temporary bitmap, which copyTextBitmap then scales onto
 * the page. Editing goes from beginEdit to destroyWindow, which stores the typed text and sends
 * the end event; commitEdit has to run inside that event, while the editor still counts as alive.
 * All annotations share one editor and one settings object, and new annotations start from a copy
 * of those settings.
 */
#include "desk/viewer/pages/textpostil.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

#include "desk/framework/appprofile.h"
#include "desk/framework/docview.h"
#include "desk/framework/qtresources.h"
#include "desk/viewer/pages/cximage.h"
#include "desk/viewer/pages/dlgtext.h"
#include "desk/viewer/pages/faxview.h"
#include "framework.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

constexpr const char* kSection = "TextTool";
// In parseFontDesc's order: height -24, width, escapement and orientation 0, weight 400, no
// italic, underline or strikeout, charSet 134, then the four remaining byte fields.
constexpr const char* kDefaultFontDesc = "-24:0:0:0:400:0:0:0:134:0:0:2:0";
// In loadTextToolSettings' order: text colour 10551295 (0x00A0FFFF), align 1 for centred,
// background on, back colour 24608, then opacity bits, reserved and surround, all 0.
constexpr const char* kDefaultTextDesc = "10551295:1:1:24608:0:0:0";
constexpr int kTextLayoutDpi = 96;  // what the text bitmap says it was laid out at
constexpr QRgb kTextInk = 0xff000000u;
constexpr QRgb kTextKey = 0xffffffffu;

// CR LF as stored, LF as Qt's edits and text drawing take lines.
QString toQtLines(const std::string& text) {
    return QString::fromStdString(fax::text::replaceAll(text, "\r\n", "\n"));
}
std::string fromQtLines(const QString& text) {
    return fax::text::replaceAll(text.toStdString(), "\n", "\r\n");
}

// The family fontconfig gives for a face name with Chinese text: "宋体" finds an installed
// Chinese font. Empty when fontconfig has none.
QString fontconfigFamily(const std::string& face) {
    FcPattern* pattern =
        FcNameParse(reinterpret_cast<const FcChar8*>((face + ":lang=zh-cn").c_str()));
    if (!pattern)
        return {};
    // Fontconfig expects both substitutions on a pattern before FcFontMatch; they add the
    // configured aliases and the default values.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* name = nullptr;
    // The name points into the match pattern, so it is copied into the QString before that pattern
    // is destroyed.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

// The in-place editor: one child edit of the page view at a time.
class CTextEditCtrl : public QTextEdit {
public:
    CTextEditCtrl(QWidget* parent, const QString& text) : QTextEdit(parent) {
        setAcceptRichText(false);
        setFrameShape(QFrame::Box);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setPlainText(text);
        // Repaints the parent around the editor as well, 2 pixels beyond each edge, whenever the
        // text changes.
        QObject::connect(this, &QTextEdit::textChanged, this, [this] {
            if (QWidget* p = parentWidget())
                p->update(geometry().adjusted(-2, -2, 2, 2));
        });
    }

    // Takes the text, tells the parent and waits for it, then goes.
    void destroyWindow() {
        // A closed editor lives on until the event loop deletes it, so a second call has to do
        // nothing.
        if (!m_alive)
            return;
        // The text is stored before the event and m_alive cleared after it, because commitEdit,
        // called by the event's handler, reads m_strText and only takes it from a living editor.
        m_strText = fromQtLines(toPlainText());
        if (QWidget* p = parentWidget()) {
            CTextEditEndEvent end;
            QCoreApplication::sendEvent(p, &end);
        }
        m_alive = false;
        hide();
        // Deletion is deferred because Escape gets here from the editor's own keyPressEvent, which
        // is still running.
        deleteLater();
    }

    std::string m_strText;
    bool m_bCancel = false;
    bool m_alive = true;

protected:
    bool event(QEvent* e) override {
        // Escape belongs to the editor, never to a dialog's or frame's shortcut.
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Escape as an ordinary key press, which
            // keyPressEvent then handles.
            e->accept();
            return true;
        }
        return QTextEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            // Set before closing, so that commitEdit, run by the end event, leaves the
            // annotation's text unchanged.
            m_bCancel = true;
            destroyWindow();
            return;
        }
        QTextEdit::keyPressEvent(e);
    }
};

QPointer<CTextEditCtrl>& sharedEditor() {
    // QPointer turns null by itself when Qt deletes the editor, also when the parent window takes
    // it along.
    static QPointer<CTextEditCtrl> editor;
    return editor;
}

// Reads "a:b:c..." numbers as sscanf("%d:%d:...") would: the count of leading ones that parse.
int scanNumbers(const std::string& text, int* values, int count) {
    // A count of 3 builds the format "%d:%d:%d", with one target for each value.
    std::string format;
    std::vector<fax::text::ScanTarget> targets;
    for (int i = 0; i < count; ++i) {
        format += i ? ":%d" : "%d";
        targets.emplace_back(&values[i]);
    }
    return fax::text::scanText(text, format, targets).count;
}

std::string joinNumbers(const int* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ':';
        text += std::to_string(values[i]);
    }
    return text;
}

std::uint8_t lowByte(int value) {
    // Keeps the low 8 bits: 134 stays 134, 256 becomes 0 and -1 becomes 255.
    return static_cast<std::uint8_t>(value & 0xff);
}

}  // namespace

// ---- the annotation

CFaxTextPostil::CFaxTextPostil(const CRect& rect, IFaxView*, CxImage*)
    : m_rect(rect), m_data(textToolSettings()) {
    // The settings are a copy of the last accepted dialog data, its text included, which a new
    // annotation must not inherit.
    m_data.text.clear();
}

// A source of another kind gives only its box; the text data then keeps its zero and empty
// defaults.
CFaxTextPostil::CFaxTextPostil(const IFaxPostil& source) {
    source.getRect(&m_rect);
    if (const auto* text = dynamic_cast<const CFaxTextPostil*>(&source))
        m_data = text->m_data;
}

void CFaxTextPostil::drawTo(CxImage* page) const {
    renderText(page, m_rect, m_data);
}

void CFaxTextPostil::setRect(const CRect& rect, IFaxView*, CxImage*) {
    m_rect = rect;
}

bool CFaxTextPostil::hitTest(int x, int y) const {
    // Needs ordered edges: with left >= right or top >= bottom no point hits. Edges 10 and 20 take
    // 11 to 19.
    return m_rect.left < x && x < m_rect.right && m_rect.top < y && y < m_rect.bottom;
}

void CFaxTextPostil::moveTo(CxImage*, int x, int y) {
    // The size is taken before any edge changes. Halves are cut: a width of 5 centred on x = 100
    // gives left 98 and right 103.
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    m_rect.left = x - width / 2;
    m_rect.top = y - height / 2;
    m_rect.right = m_rect.left + width;
    m_rect.bottom = m_rect.top + height;
}

// ---- drawing

QFont CFaxTextPostil::makeFont(const FONT_DATA& font) {
    QFont f;
    QString family = QString::fromStdString(font.faceName);
    // An installed family is used as named, otherwise fontconfig's choice. If that finds none, the
    // original name is still set and Qt picks a substitute.
    if (!family.isEmpty() && !QFontDatabase::hasFamily(family)) {
        const QString found = fontconfigFamily(font.faceName);
        if (!found.isEmpty())
            family = found;
    }
    if (!family.isEmpty())
        f.setFamilies({family});
    // Either sign gives the same pixel size, -24 as well as 24. Height 0 is skipped because
    // setPixelSize needs a positive number, so the QFont default stays.
    const int height = font.height < 0 ? -font.height : font.height;
    if (height > 0)
        f.setPixelSize(height);
    // 1 to 1000 is the range QFont accepts; a weight of 0 or less keeps the default.
    if (font.weight > 0)
        f.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    return f;
}

CFaxTextPostil::FONT_DATA CFaxTextPostil::fontData(const QFont& font, int pixelHeight) {
    FONT_DATA data;
    // Stored negative, as a character height; makeFont drops the sign again. Width, angles,
    // precisions and quality have no source here and stay 0.
    data.height = -pixelHeight;
    data.weight = font.weight();
    data.italic = font.italic() ? 1 : 0;
    data.underline = font.underline() ? 1 : 0;
    data.strikeOut = font.strikeOut() ? 1 : 0;
    data.charSet = 1;
    data.faceName = font.family().toStdString();
    return data;
}

void CFaxTextPostil::renderText(CxImage* page, const CRect& rect, const TEXT_DATA& data) {
    int dpiX = kTextLayoutDpi;
    int dpiY = kTextLayoutDpi;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        dpiX = qRound(screen->logicalDotsPerInchX());
        dpiY = qRound(screen->logicalDotsPerInchY());
    }
    renderText(page, rect, data, dpiX, dpiY);
}

void CFaxTextPostil::renderText(CxImage* page, const CRect& rect, const TEXT_DATA& data, int dpiX,
                                int dpiY) {
    // The resolutions are divisors below, so a page without them gets no text.
    if (!page || !page->IsValid() || page->GetXDPI() <= 0 || page->GetYDPI() <= 0)
        return;
    // A box 400 pixels wide on a 200 dpi page, laid out at 96 dpi, gives a bitmap 400 * 96 / 200 =
    // 192 pixels wide.
    const int w = (rect.right - rect.left) * dpiX / page->GetXDPI();
    const int h = (rect.bottom - rect.top) * dpiY / page->GetYDPI();
    if (w <= 0 || h <= 0)
        return;
    Qt::Alignment align = Qt::AlignHCenter;
    if (data.align == 0)
        align = Qt::AlignLeft;
    else if (data.align == 2)
        align = Qt::AlignRight;
    QImage bitmap(w, h, QImage::Format_RGB888);
    // White is also the key colour, so without a background the untouched parts of the bitmap
    // leave the page as it is.
    bitmap.fill(Qt::white);
    {
        // The inner block ends the painter before the bitmap is handed on; an image should not be
        // read while it is being painted.
        QPainter painter(&bitmap);
        painter.setFont(makeFont(data.font));
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, 0, w, h), int(align | Qt::AlignTop | Qt::TextWordWrap),
                         toQtLines(data.text));
    }
    const CxImage text(bitmap, kTextLayoutDpi, kTextLayoutDpi, CXIMAGE_FORMAT_BMP);
    copyTextBitmap(page, &text, kTextKey, kTextInk, data.hasBackground == 1, rect.left,
                   rect.bottom);
}

void CFaxTextPostil::copyTextBitmap(CxImage* page, const CxImage* text, QRgb key, QRgb ink,
                                    bool copyMode, int x, int bottom) {
    if (!page || !text || !page->IsValid() || !text->IsValid() || text->GetXDPI() <= 0 ||
        text->GetYDPI() <= 0)
        return;
    const unsigned pageX = static_cast<unsigned>(page->GetXDPI());
    const unsigned pageY = static_cast<unsigned>(page->GetYDPI());
    const unsigned textX = static_cast<unsigned>(text->GetXDPI());
    const unsigned textY = static_cast<unsigned>(text->GetYDPI());
    // 192 bitmap columns at 96 dpi become 192 * 200 / 96 = 400 columns on a 200 dpi page.
    const unsigned columns = static_cast<unsigned>(text->GetWidth()) * pageX / textX;
    const unsigned rows = static_cast<unsigned>(text->GetHeight()) * pageY / textY;
    const bool alpha = text->AlphaIsValid();
    // The page gets an alpha channel only when the text brings one.
    if (alpha && !page->AlphaIsValid())
        page->AlphaCreate();
    for (unsigned i = 0; i < rows; ++i) {
        // Nearest-pixel sampling with the fraction dropped, which keeps the index inside the
        // bitmap: with 400 columns from 192, column 399 reads 96 * 399 / 200 = 191, the last one.
        const int ty = static_cast<int>(textY * i / pageY);
        page->SetProgress(static_cast<int>(i * 100 / rows));
        // Cancelling stops between rows; the rows already written stay on the page.
        if (page->GetEscape())
            break;
        // Row i goes i rows above `bottom`, counted from the top; flipRow turns that into the
        // image's own row number.
        const int py = page->flipRow(bottom - static_cast<int>(i));
        for (unsigned j = 0; j < columns; ++j) {
            const int tx = static_cast<int>(textX * j / pageX);
            const int px = x + static_cast<int>(j);
            const QRgb c = text->GetPixelColor(tx, ty);
            if (copyMode) {
                page->SetPixelColor(px, py, c, alpha);
            } else if (qRed(c) != qRed(key) && qGreen(c) != qGreen(key) && qBlue(c) != qBlue(key)) {
                // Smoothed edges become full ink: grey 200, 200, 200 is written, while 255, 128, 0
                // is skipped because its red equals the key's. The colour comes from the ink, the
                // alpha byte from the text pixel.
                page->SetPixelColor(px, py, (ink & 0x00ffffffu) | (c & 0xff000000u), alpha);
            }
        }
    }
}

std::string CFaxTextPostil::cutText(const std::string& text) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut falls
        // at the first byte of character 4096, so a text of exactly 4095 characters is returned
        // whole; CR and LF count as one each.
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80 && characters++ == kMaxText)
            return text.substr(0, i);
    }
    return text;
}

// ---- in-place editing

void CFaxTextPostil::beginEdit(IFaxView* view, const CRect& clientRect,
                               const std::string& initialText) {
    // Comes first because closing an open editor sends its end event at once, and the commit made
    // there may change the text read below.
    endEdit();
    CWnd* wnd = view ? view->getWnd() : nullptr;
    QWidget* parent = wnd ? wnd->widget() : nullptr;
    m_data.font.charSet = 1;
    if (parent) {
        auto* editor =
            new CTextEditCtrl(parent, toQtLines(initialText.empty() ? m_data.text : initialText));
        editor->setObjectName("c42");
        editor->setGeometry(clientRect.left, clientRect.top, clientRect.right - clientRect.left,
                            clientRect.bottom - clientRect.top);
        const Qt::Alignment align = m_data.align == 1   ? Qt::AlignHCenter
                                    : m_data.align == 2 ? Qt::AlignRight
                                                        : Qt::AlignLeft;
        // setAlignment reaches only the paragraph at the cursor, so the format is merged over the
        // whole document to align every line already loaded.
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setAlignment(align);
        all.mergeBlockFormat(format);
        editor->setAlignment(align);
        editor->setFont(makeFont(m_data.font));
        editor->show();
        editor->setFocus();
        editor->moveCursor(QTextCursor::Start);
        editor->ensureCursorVisible();
        sharedEditor() = editor;
    }
    // Set even when there was no window to open an editor in; commitEdit is what clears it.
    m_editing = true;
}

void CFaxTextPostil::commitEdit() {
    CTextEditCtrl* editor = sharedEditor();
    // m_strText is filled only as the editor closes. A call while the user is still typing would
    // find it empty and wipe the annotation's text.
    if (editor && editor->m_alive && !editor->m_bCancel)
        m_data.text = cutText(editor->m_strText);
    m_editing = false;
}

void CFaxTextPostil::endEdit() {
    // The end event is handled before destroyWindow returns, so the typed text has been offered
    // for commit by then.
    if (CTextEditCtrl* editor = sharedEditor())
        editor->destroyWindow();
    // Forgets the hidden editor now instead of when its deferred deletion happens.
    sharedEditor() = nullptr;
}

QWidget* CFaxTextPostil::editor() {
    CTextEditCtrl* editor = sharedEditor();
    // After Escape the pointer may still refer to a hidden editor awaiting deletion, hence the
    // m_alive test.
    return editor && editor->m_alive ? editor : nullptr;
}

// ---- the dialog and the settings

bool CFaxTextPostil::editProperties(IFaxView*) {
    CDlgText dialog(nullptr);
    // The dialog works on a copy, so cancelling changes neither the annotation nor the settings.
    dialog.m_data = m_data;
    if (dialog.DoModal() != IDOK)
        return false;
    m_data = dialog.m_data;
    textToolSettings() = m_data;
    saveTextToolSettings();
    return true;
}

CFaxTextPostil::TEXT_DATA& CFaxTextPostil::textToolSettings() {
    // Holds zeros and empty strings until loadTextToolSettings or an accepted dialog fills it.
    static TEXT_DATA settings;
    return settings;
}

bool CFaxTextPostil::parseFontDesc(const std::string& desc, FONT_DATA& font) {
    // Parsed into a local array first, so a short or malformed value cannot leave the font half
    // changed. The face name is not part of the value.
    int f[13] = {};
    if (scanNumbers(desc, f, 13) != 13)
        return false;
    font.height = f[0];
    font.width = f[1];
    font.escapement = f[2];
    font.orientation = f[3];
    font.weight = f[4];
    font.italic = lowByte(f[5]);
    font.underline = lowByte(f[6]);
    font.strikeOut = lowByte(f[7]);
    font.charSet = lowByte(f[8]);
    font.outPrecision = lowByte(f[9]);
    font.clipPrecision = lowByte(f[10]);
    font.quality = lowByte(f[11]);
    font.pitchAndFamily = lowByte(f[12]);
    return true;
}

void CFaxTextPostil::loadTextToolSettings() {
    std::string fontDesc = CAppProfile::getString(kSection, "FontDesc", kDefaultFontDesc);
    // An entry that is present but empty also falls back to the default.
    if (fontDesc.empty())
        fontDesc = kDefaultFontDesc;
    TEXT_DATA& s = textToolSettings();
    // A malformed font value ends the loading here, so the face name and the text fields keep
    // their current values too.
    if (!parseFontDesc(fontDesc, s.font))
        return;
    s.font.faceName = CAppProfile::getString(kSection, "FontName", "");
    if (s.font.faceName.empty())
        s.font.faceName = resString(fax::strid::TEXT_TOOL_FONT).toStdString();

    int t[7] = {};
    const int parsed =
        scanNumbers(CAppProfile::getString(kSection, "TextDesc", kDefaultTextDesc), t, 7);
    // Unlike the font, a short value counts as far as it parses: "255:2" sets the text colour to
    // 255 and right alignment and leaves the other fields alone.
    if (parsed > 0)
        s.textColor = static_cast<std::uint32_t>(t[0]);
    if (parsed > 1)
        s.align = t[1];
    if (parsed > 2)
        s.hasBackground = lowByte(t[2]);
    if (parsed > 3)
        s.backColor = static_cast<std::uint32_t>(t[3]);
    // The profile holds the float's bit pattern as an integer, 1.0 as 1065353216; converting the
    // number instead of copying its bits would give a wrong opacity.
    if (parsed > 4)
        std::memcpy(&s.opacity, &t[4], sizeof s.opacity);
    if (parsed > 5)
        s.reserved = lowByte(t[5]);
    if (parsed > 6)
        s.surround = lowByte(t[6]);
}

void CFaxTextPostil::saveTextToolSettings() {
    const TEXT_DATA& s = textToolSettings();
    // The order must match parseFontDesc, which assigns by position; the byte fields widen to int
    // here.
    const int f[13] = {s.font.height,        s.font.width,         s.font.escapement,
                       s.font.orientation,   s.font.weight,        s.font.italic,
                       s.font.underline,     s.font.strikeOut,     s.font.charSet,
                       s.font.outPrecision,  s.font.clipPrecision, s.font.quality,
                       s.font.pitchAndFamily};
    int opacityBits = 0;
    std::memcpy(&opacityBits, &s.opacity, sizeof opacityBits);
    // Same order as the loading code. Colours pass through int, so 0xFFFFFFFF is written as -1 and
    // the cast on loading restores it. The text itself is not saved.
    const int t[7] = {static_cast<int>(s.textColor),
                      s.align,
                      s.hasBackground,
                      static_cast<int>(s.backColor),
                      opacityBits,
                      s.reserved,
                      s.surround};
    CAppProfile::writeString(kSection, "FontDesc", joinNumbers(f, 13));
    CAppProfile::writeString(kSection, "TextDesc", joinNumbers(t, 7));
    CAppProfile::writeString(kSection, "FontName", s.font.faceName);
}
