#pragma once
// Text annotations: a box of text written onto a page, typed in place in an editor laid over
// the page view, with font, alignment and background set in the text dialog (158). The settings
// last accepted there are the text tool settings: the start of every new text annotation, kept
// in the application profile section "TextTool". UI thread only.

#include <QEvent>
#include <QRgb>

#include <cstdint>
#include <string>

#include "desk/viewer/pages/faxpostil.h"

class QFont;
class QWidget;

// Sent (and waited for) to the editor's parent window when the in-place editor goes, by Escape
// or by CFaxTextPostil::endEdit; the page view then commits the selected text annotation.
class CTextEditEndEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(0x802A);
    CTextEditEndEvent() : QEvent(kType) {}
};

class CFaxTextPostil final : public IFaxPostil {
public:
    // The numeric fields of a font in their stored order, and its face name. The height is in
    // screen pixels; negative: the characters' height.
    struct FONT_DATA {
        std::int32_t height = 0;
        std::int32_t width = 0;
        std::int32_t escapement = 0;
        std::int32_t orientation = 0;
        std::int32_t weight = 0;
        std::uint8_t italic = 0;
        std::uint8_t underline = 0;
        std::uint8_t strikeOut = 0;
        std::uint8_t charSet = 0;
        std::uint8_t outPrecision = 0;
        std::uint8_t clipPrecision = 0;
        std::uint8_t quality = 0;
        std::uint8_t pitchAndFamily = 0;
        std::string faceName;
    };

    struct TEXT_DATA {
        std::string text;  // UTF-8, at most kMaxText characters, lines joined by CR LF
        FONT_DATA font;
        std::uint32_t textColor = 0;  // 0x00BBGGRR
        std::int32_t align = 0;       // 0 left, 1 centre, 2 right; others centre when drawn
        std::uint8_t hasBackground = 0;
        std::uint32_t backColor = 0;
        float opacity = 0.0f;
        std::uint8_t reserved = 0;
        std::uint8_t surround = 0;  // 0 to 50
    };

    static constexpr std::size_t kMaxText = 4095;

    // A new annotation on that box with the text tool settings and an empty text. The view and
    // page are unused.
    CFaxTextPostil(const CRect& rect, IFaxView* view, CxImage* page);
    // The source's box and, when it is a text annotation, its data; not being edited.
    explicit CFaxTextPostil(const IFaxPostil& source);
    CFaxTextPostil(const CFaxTextPostil& other)
        : CFaxTextPostil(static_cast<const IFaxPostil&>(other)) {}

    const TEXT_DATA& data() const { return m_data; }
    TEXT_DATA& data() { return m_data; }

    int getType() const override { return POSTIL_TEXT; }
    void drawTo(CxImage* page) const override;
    void setRect(const CRect& rect, IFaxView* view, CxImage* page) override;
    bool hitTest(int x, int y) const override;  // edges excluded
    void getRect(CRect* rect) const override { *rect = m_rect; }
    bool isEditing() const override { return m_editing; }
    // Keeps the size and centres the box on (x, y).
    void moveTo(CxImage* page, int x, int y) override;

    // Opens the shared editor over the view's window at clientRect (closing an open one first)
    // with initialText, or the annotation's text when that is empty.
    void beginEdit(IFaxView* view, const CRect& clientRect, const std::string& initialText);
    // Takes the editor's text (cut to kMaxText characters) unless it was cancelled with Escape;
    // editing ends in every case. Called while the editor's end event is handled.
    void commitEdit();
    // Closes the shared editor, which sends its end event first.
    static void endEdit();
    // The shared editor while it is open (tests and the view), else null.
    static QWidget* editor();

    // Runs the text dialog on this annotation; OK takes its data here and into the text tool
    // settings, which are saved. The view is unused.
    bool editProperties(IFaxView* view);

    // The process's text tool settings.
    static TEXT_DATA& textToolSettings();
    static void loadTextToolSettings();
    static void saveTextToolSettings();

    // Draws `data` into `page` on the box `rect`: laid out at the screen's logical dpi at the
    // size the box has on the page, always black, on a white box when it has a background.
    static void renderText(CxImage* page, const CRect& rect, const TEXT_DATA& data);
    // The same at a given layout resolution.
    static void renderText(CxImage* page, const CRect& rect, const TEXT_DATA& data, int dpiX,
                           int dpiY);
    // Scales `text` by the two resolutions onto `page`, its left column on column x and its
    // bottom row on row `bottom` (counted from the top). copyMode writes every pixel; otherwise
    // only pixels whose red, green and blue all differ from the key's are written, in `ink`.
    static void copyTextBitmap(CxImage* page, const CxImage* text, QRgb key, QRgb ink,
                               bool copyMode, int x, int bottom);

    // The 13 numbers of a "FontDesc" profile value ("%d:%d:...") into the numeric fields of
    // `font`; false, leaving it, when fewer than 13 parse.
    static bool parseFontDesc(const std::string& desc, FONT_DATA& font);
    static QFont makeFont(const FONT_DATA& font);
    static FONT_DATA fontData(const QFont& font, int pixelHeight);
    // The first kMaxText characters of a UTF-8 text, never cut inside a character.
    static std::string cutText(const std::string& text);

private:
    CRect m_rect;
    bool m_editing = false;
    TEXT_DATA m_data;
};
