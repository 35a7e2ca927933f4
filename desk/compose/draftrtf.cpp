/*
 * Reads RTF into paragraphs of formatted runs and writes them back. Reader walks the bytes once:
 * run handles braces with a stack of group states, readControl splits off control words and
 * applyWord acts on them, while textByte and flushBytes turn bytes into characters that
 * textCodePoint adds to the current paragraph. Bytes of a multi-byte character wait in m_bytes, so
 * flushBytes has to run before the font, the group or the paragraph changes. write goes the other
 * way and builds the body first, because the font and colour tables at the top are collected from
 * it.
 */
#include "desk/compose/draftrtf.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/text.h"
#include "platform/textcodec.h"

namespace fax::rtf {

namespace {

using fax::platform::CodePage;
using fax::text::appendUtf8;

constexpr std::string_view kDefaultFace = "宋体";
constexpr std::size_t kMaxWordLetters = 32;
// Digits past the tenth are consumed but not added, so the value stays within a long long however
// long the number is.
constexpr std::size_t kMaxParamDigits = 10;

// ---- UTF-8 ----

// The code point at text[i], advancing i; U+FFFD for a malformed sequence (one byte consumed).
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i++]);
    if (b0 < 0x80)
        return b0;
    int extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return 0xFFFD;
    }
    if (i + static_cast<std::size_t>(extra) > text.size())
        return 0xFFFD;
    for (int k = 0; k < extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra);
    // The smallest code point each length may encode: C0 80 decodes to 0, below 0x80, and becomes
    // U+FFFD. Overlong forms, surrogates and values above U+10FFFF have been consumed whole by now
    // and yield a single U+FFFD.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        // A U+FFFD that is really in the text, as the bytes EF BF BD, is valid; one that
        // nextCodePoint put in for bad bytes is not.
        if (nextCodePoint(text, i) == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

// ---- writing ----

void appendHexByte(std::string& out, unsigned char b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\'%02x", b);
    out += buf;
}

void appendUnicode(std::string& out, char32_t cp) {
    auto one = [&out](unsigned unit) {
        out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(unit))) + "?";
    };
    if (cp >= 0x10000) {
        cp -= 0x10000;
        one(0xD800 + static_cast<unsigned>(cp >> 10));
        one(0xDC00 + static_cast<unsigned>(cp & 0x3FF));
    } else {
        one(static_cast<unsigned>(cp));
    }
}

// Text in the GBK code page of the whole file: ASCII as it is (RTF's own characters escaped),
// what GBK holds as "\'xx" pairs, the rest as "\u".
void appendText(std::string& out, std::string_view text, bool fontName) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp == '&' || (fontName && cp == ';')) {
            // A bare ';' would end the name in the font table; as "\'3b" the reader keeps it as
            // part of the name.
            appendHexByte(out, static_cast<unsigned char>(cp));
        } else if (cp == '\t' && !fontName) {
            out += "\\tab ";
        } else if (cp == '\n' && !fontName) {
            out += "\\line ";
        } else if (cp < 0x20 || cp == 0x7F) {
            continue;
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            std::string utf8;
            appendUtf8(utf8, cp);
            const std::string gbk = fax::platform::utf8ToCodePage(utf8, CodePage::Gbk);
            if (gbk.size() == 2 && gbk != "??") {
                for (char b : gbk)
                    appendHexByte(out, static_cast<unsigned char>(b));
            } else if (fontName) {
                out += '?';  // a face name is read as code-page bytes alone
            } else {
                appendUnicode(out, cp);
            }
        }
    }
}

const char* alignWord(Align align) {
    switch (align) {
        case Align::Center:
            return "\\qc";
        case Align::Right:
            return "\\qr";
        case Align::Justify:
            return "\\qj";
        case Align::Left:
            break;
    }
    return "\\ql";
}

// ---- reading ----

enum class Dest { Text, Skip, FontTable, ColorTable, Bullet };

// What a brace group saves: run pushes a copy at '{' and drops it at '}', so a change made inside
// a group ends with it. Alignment and bullet are kept in m_para instead and outlive the group.
struct GroupState {
    Dest dest = Dest::Text;
    int font = -1;  // -1: the default font
    int color = 0;
    // Half points, so 12 points, RTF's own default; "\plain" and a bare "\fs" return to it.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int skipCount = 1;  // \uc
};

struct FontEntry {
    std::string nameBytes;
    int charset = 0;
    std::string face;  // decoded once the name ends
};

class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    ReadResult run();

private:
    void readControl();
    void applyWord(std::string_view word, bool hasParam, int param);
    void textByte(unsigned char b);
    void textCodePoint(char32_t cp);
    void flushBytes();
    void endParagraph();
    void plain();
    CharFormat currentFormat() const;
    CodePage codePageOf(int font) const;
    void skipFallback();
    GroupState& st() { return m_stack.back(); }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::vector<GroupState> m_stack;
    int m_overflow = 0;  // groups beyond kMaxGroupDepth, skipped whole
    bool m_ignorable = false;
    int m_ansiCodePage = 1252;
    int m_defaultFont = 0;
    std::map<int, FontEntry> m_fonts;
    int m_fontDef = -1;
    std::vector<std::optional<std::uint32_t>> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    std::string m_bytes;  // "\'xx" and 8-bit bytes waiting to be decoded together
    char16_t m_highSurrogate = 0;
    Document m_doc;
    Paragraph m_para;
};

CodePage Reader::codePageOf(int font) const {
    const auto it = m_fonts.find(font < 0 ? m_defaultFont : font);
    const int charset = it == m_fonts.end() ? 0 : it->second.charset;
    if (charset == 136)
        return CodePage::Big5;
    return CodePage::Gbk;
}

CharFormat Reader::currentFormat() const {
    const GroupState& s = m_stack.back();
    CharFormat f;
    // A font of -1 is resolved here, at the time of use, against the number from "\deff"; an
    // unknown number leaves the face empty.
    const auto it = m_fonts.find(s.font < 0 ? m_defaultFont : s.font);
    if (it != m_fonts.end()) {
        f.face = it->second.face;
        f.charset = it->second.charset;
    }
    f.halfPoints = s.halfPoints;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    f.strikeOut = s.strikeOut;
    // Index 0 and an index beyond the table leave the automatic colour, and so does a table entry
    // that was empty.
    if (s.color > 0 && static_cast<std::size_t>(s.color) < m_colors.size())
        f.color = m_colors[static_cast<std::size_t>(s.color)];
    return f;
}

// Decodes the collected bytes as one string, since a double-byte character has to be whole to be
// decoded. Where they go depends on the current group: into a face name, into the text, or
// nowhere.
void Reader::flushBytes() {
    if (m_bytes.empty())
        return;
    std::string bytes;
    // Emptied before the destination is looked at, so that bytes of a skipped group cannot turn up
    // in later text.
    bytes.swap(m_bytes);
    const GroupState& s = m_stack.back();
    if (s.dest == Dest::FontTable) {
        // Font names are decoded once their charset is known.
        if (m_fontDef >= 0)
            m_fonts[m_fontDef].nameBytes += bytes;
        return;
    }
    if (s.dest != Dest::Text)
        return;
    std::string text;
    const auto font = m_fonts.find(s.font < 0 ? m_defaultFont : s.font);
    const int charset = font == m_fonts.end() ? 0 : font->second.charset;
    // Bytes of a Chinese face or a Chinese code page are double-byte; others are Latin-1.
    const bool latin =
        m_ansiCodePage != 936 && m_ansiCodePage != 950 && charset != kGbkCharset && charset != 136;
    // Each byte is its own code point here: "\'e9" gives U+00E9.
    if (latin) {
        for (char b : bytes)
            appendUtf8(text, static_cast<unsigned char>(b));
    } else {
        text = fax::platform::codePageToUtf8(bytes, codePageOf(s.font));
    }
    for (std::size_t i = 0; i < text.size();)
        textCodePoint(nextCodePoint(text, i));
}

void Reader::textByte(unsigned char b) {
    const Dest d = st().dest;
    if (d == Dest::Skip || d == Dest::Bullet)
        return;
    if (d == Dest::ColorTable) {
        if (b == ';') {
            // An entry without components is the automatic colour; otherwise a missing one counts
            // as 0, so "\red255;" gives 0xFF0000.
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colors.emplace_back();
            else
                m_colors.emplace_back(
                    (static_cast<std::uint32_t>(std::max(m_red, 0) & 0xFF) << 16) |
                    (static_cast<std::uint32_t>(std::max(m_green, 0) & 0xFF) << 8) |
                    static_cast<std::uint32_t>(std::max(m_blue, 0) & 0xFF));
            m_red = m_green = m_blue = -1;
        }
        return;
    }
    if (d == Dest::FontTable) {
        if (m_fontDef < 0)
            return;
        FontEntry& font = m_fonts[m_fontDef];
        if (b == ';') {
            // Has to run while m_fontDef is still set, or the last bytes of the name would be
            // lost.
            flushBytes();
            const CodePage page = font.charset == 136 ? CodePage::Big5 : CodePage::Gbk;
            font.face = fax::platform::codePageToUtf8(font.nameBytes, page);
            m_fontDef = -1;
        } else {
            m_bytes += static_cast<char>(b);
        }
        return;
    }
    // High bytes wait to be decoded together; an ASCII byte flushes them first, so that the text
    // keeps its order.
    if (b >= 0x80) {
        m_bytes += static_cast<char>(b);
        return;
    }
    flushBytes();
    textCodePoint(b);
}

void Reader::textCodePoint(char32_t cp) {
    if (st().dest != Dest::Text)
        return;
    // Control characters are no text of a draft (the writer leaves them out too).
    if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F)
        return;
    // A high surrogate waits for its other half: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A half without its partner is dropped.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        m_highSurrogate = static_cast<char16_t>(cp);
        return;
    }
    if (cp >= 0xDC00 && cp <= 0xDFFF) {
        if (!m_highSurrogate)
            return;
        cp = 0x10000 + ((static_cast<char32_t>(m_highSurrogate) - 0xD800) << 10) + (cp - 0xDC00);
    }
    m_highSurrogate = 0;
    const CharFormat format = currentFormat();
    if (m_para.runs.empty() || !(m_para.runs.back().format == format))
        m_para.runs.push_back(Run{{}, format});
    appendUtf8(m_para.runs.back().text, cp);
}

// Flushes first so that waiting bytes land in the paragraph that ends. The next paragraph inherits
// alignment and bullet, as RTF paragraph properties hold until "\pard".
void Reader::endParagraph() {
    flushBytes();
    m_doc.paragraphs.push_back(std::move(m_para));
    Paragraph next;
    next.align = m_doc.paragraphs.back().align;
    next.bullet = m_doc.paragraphs.back().bullet;
    m_para = std::move(next);
}

void Reader::plain() {
    GroupState& s = st();
    s.font = -1;
    s.color = 0;
    s.halfPoints = 24;
    s.bold = s.italic = s.underline = s.strikeOut = false;
}

// After "\u", the \uc characters that stand in for it for readers without Unicode.
void Reader::skipFallback() {
    // A "\'xx" counts as one character and is four bytes long. Braces end the skipping early,
    // since run has to see them to keep its stack in step.
    for (int n = st().skipCount; n > 0 && m_pos < m_in.size(); --n) {
        const char c = m_in[m_pos];
        if (c == '{' || c == '}')
            return;
        if (c == '\\') {
            if (m_pos + 1 < m_in.size() && m_in[m_pos + 1] == '\'') {
                m_pos = std::min(m_in.size(), m_pos + 4);
                continue;
            }
            return;  // a control word ends the fallback
        }
        ++m_pos;
    }
}

// The order of the tests matters: destinations first, then "\bin", then the words of bullet,
// colour and font groups, then document settings, and last the text formatting, which is reached
// only in a text group.
void Reader::applyWord(std::string_view w, bool hasParam, int param) {
    GroupState& s = st();
    const bool on = !hasParam || param != 0;
    // Destinations.
    if (w == "fonttbl") {
        s.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        s.dest = Dest::ColorTable;
        return;
    }
    // Has to be tested before the general "\*" rule below, which would skip the group and lose the
    // bullet.
    if (w == "pn" && m_ignorable) {
        s.dest = s.dest == Dest::Text ? Dest::Bullet : Dest::Skip;
        m_ignorable = false;
        return;
    }
    static constexpr std::string_view kSkipped[] = {"stylesheet",
                                                    "info",
                                                    "pict",
                                                    "object",
                                                    "header",
                                                    "headerl",
                                                    "headerr",
                                                    "headerf",
                                                    "footer",
                                                    "footerl",
                                                    "footerr",
                                                    "footerf",
                                                    "pntext",
                                                    "listtext",
                                                    "filetbl",
                                                    "revtbl",
                                                    "rsidtbl",
                                                    "listtable",
                                                    "listoverridetable",
                                                    "footnote",
                                                    "themedata",
                                                    "colorschememapping",
                                                    "latentstyles",
                                                    "datastore",
                                                    "xmlnstbl",
                                                    "nonshppict"};
    // An unlisted word after "\*" skips its group, as RTF asks of readers that do not know it.
    // Inner groups copy the Skip state, so their text stays out too.
    if (m_ignorable ||
        std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped)) {
        m_ignorable = false;
        if (s.dest == Dest::Text || s.dest == Dest::FontTable || s.dest == Dest::ColorTable ||
            s.dest == Dest::Bullet)
            s.dest = Dest::Skip;
        return;
    }
    // Tested ahead of the destination checks because a skipped picture group can hold such data,
    // and a '}' among its bytes would otherwise close the group. readControl has already taken the
    // one space after the number.
    if (w == "bin") {
        // Binary data: skipped, never read as text.
        const std::size_t n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
        m_pos = std::min(m_in.size(), m_pos + n);
        return;
    }
    if (s.dest == Dest::Bullet) {
        if (w == "pnlvlblt")
            m_para.bullet = true;
        return;
    }
    if (s.dest == Dest::ColorTable) {
        if (w == "red")
            m_red = param;
        else if (w == "green")
            m_green = param;
        else if (w == "blue")
            m_blue = param;
        return;
    }
    if (s.dest == Dest::FontTable) {
        if (w == "f") {
            flushBytes();
            m_fontDef = param;
            m_fonts[param].nameBytes.clear();
        } else if (w == "fcharset" && m_fontDef >= 0) {
            m_fonts[m_fontDef].charset = param;
        }
        return;
    }
    if (w == "ansicpg") {
        m_ansiCodePage = param;
        return;
    }
    if (w == "deff") {
        m_defaultFont = param;
        return;
    }
    if (w == "uc") {
        s.skipCount = std::clamp(param, 0, 10);
        return;
    }
    if (s.dest != Dest::Text)
        return;
    if (w == "u") {
        flushBytes();
        // The cast undoes the sign: -10179 becomes 55357, which is 0xD83D.
        textCodePoint(static_cast<char32_t>(static_cast<std::uint16_t>(param)));
        skipFallback();
        return;
    }
    // Waiting bytes must be decoded with the font and format in force before this word.
    flushBytes();
    // "\row" ends a paragraph and "\cell" below gives a tab, so a table row with the cells a and b
    // reads as one line: a, tab, b, tab.
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
        endParagraph();
    } else if (w == "pard") {
        m_para.align = Align::Left;
        m_para.bullet = false;
    } else if (w == "ql") {
        m_para.align = Align::Left;
    } else if (w == "qc") {
        m_para.align = Align::Center;
    } else if (w == "qr") {
        m_para.align = Align::Right;
    } else if (w == "qj") {
        m_para.align = Align::Justify;
    } else if (w == "plain") {
        plain();
    } else if (w == "f") {
        s.font = param;
    } else if (w == "fs") {
        s.halfPoints = hasParam && param > 0 ? std::min(param, 3276) : 24;
    } else if (w == "b") {
        s.bold = on;
    } else if (w == "i") {
        s.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "ulwave" ||
               w == "uldash" || w == "ulth") {
        s.underline = on;
    } else if (w == "ulnone") {
        s.underline = false;
    } else if (w == "strike" || w == "striked") {
        s.strikeOut = on;
    } else if (w == "cf") {
        s.color = param;
    } else if (w == "tab" || w == "cell") {
        textCodePoint('\t');
    } else if (w == "line") {
        textCodePoint('\n');
    } else if (w == "emdash") {
        textCodePoint(0x2014);
    } else if (w == "endash") {
        textCodePoint(0x2013);
    } else if (w == "bullet") {
        textCodePoint(0x2022);
    } else if (w == "lquote") {
        textCodePoint(0x2018);
    } else if (w == "rquote") {
        textCodePoint(0x2019);
    } else if (w == "ldblquote") {
        textCodePoint(0x201C);
    } else if (w == "rdblquote") {
        textCodePoint(0x201D);
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Handles what follows a backslash: a control symbol of one character, or letters with an optional
// signed number. "\fs24 Hi" gives the word fs with 24 and leaves m_pos at the H.
void Reader::readControl() {
    // m_pos is past the backslash.
    if (m_pos >= m_in.size())
        return;
    const char c = m_in[m_pos];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
        ++m_pos;
        switch (c) {
            case '\'': {
                if (m_pos + 2 <= m_in.size()) {
                    const int hi = hexDigit(m_in[m_pos]);
                    const int lo = hexDigit(m_in[m_pos + 1]);
                    if (hi >= 0 && lo >= 0) {
                        m_pos += 2;
                        const Dest d = st().dest;
                        // The byte goes straight into m_bytes whatever its value, past textByte:
                        // the second byte of a GBK character can be an ASCII code such as "\'5c",
                        // and "\'3b" in a face name must not end the name.
                        if (d == Dest::Text || d == Dest::FontTable)
                            m_bytes += static_cast<char>(hi * 16 + lo);
                    }
                }
                return;
            }
            case '*':
                m_ignorable = true;
                return;
            case '\\':
            case '{':
            case '}':
                textByte(static_cast<unsigned char>(c));
                return;
            case '~':
                flushBytes();
                textCodePoint(0xA0);
                return;
            case '_':
                flushBytes();
                textCodePoint('-');
                return;
            case '\r':
            case '\n':
                // A backslash before a line end means the same as "\par". With "\r\n" the '\n' is
                // left over, and run ignores it.
                if (st().dest == Dest::Text)
                    endParagraph();
                return;
            default:
                return;  // "\-" and the other control symbols carry no text here
        }
    }
    const std::size_t start = m_pos;
    while (
        m_pos < m_in.size() && m_pos - start < kMaxWordLetters &&
        ((m_in[m_pos] >= 'a' && m_in[m_pos] <= 'z') || (m_in[m_pos] >= 'A' && m_in[m_pos] <= 'Z')))
        ++m_pos;
    const std::string_view word = m_in.substr(start, m_pos - start);
    bool negative = false;
    if (m_pos < m_in.size() && m_in[m_pos] == '-') {
        negative = true;
        ++m_pos;
    }
    bool hasParam = false;
    long long value = 0;
    const std::size_t digits = m_pos;
    while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
        if (m_pos - digits < kMaxParamDigits)
            value = value * 10 + (m_in[m_pos] - '0');
        hasParam = true;
        ++m_pos;
    }
    value = std::clamp<long long>(negative ? -value : value, -2147483647LL, 2147483647LL);
    // A single space only ends the word and is not text; a second one is.
    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
        ++m_pos;
    applyWord(word, hasParam, static_cast<int>(value));
}

// The result has at least one paragraph, even for empty input. consumed is the position behind the
// brace that closes the outermost group, or the whole size when the input is cut off or is not
// RTF.
ReadResult Reader::run() {
    ReadResult result;
    result.isRtf = m_in.substr(0, 5) == "{\\rtf";
    if (!result.isRtf) {
        // Not RTF: the bytes are the text.
        const bool utf8 = isValidUtf8(m_in);
        const std::string text =
            utf8 ? std::string(m_in) : fax::platform::codePageToUtf8(m_in, CodePage::Gbk);
        Paragraph para;
        for (std::size_t i = 0; i < text.size();) {
            const char32_t cp = nextCodePoint(text, i);
            // Dropping '\r' makes "\r\n" one break: "a\r\nb" gives two paragraphs, and "a\n" gives
            // "a" and an empty one.
            if (cp == '\r')
                continue;
            if (cp == '\n') {
                result.document.paragraphs.push_back(std::move(para));
                para = Paragraph{};
                continue;
            }
            if (para.runs.empty())
                para.runs.push_back(Run{{}, CharFormat{}});
            appendUtf8(para.runs.back().text, cp);
        }
        result.document.paragraphs.push_back(std::move(para));
        result.consumed = m_in.size();
        return result;
    }
    // The bottom entry stands for the outside of the document; a stack back at one entry after a
    // '}' means the document is closed.
    m_stack.emplace_back();
    m_stack.back().dest = Dest::Skip;  // nothing before the first brace
    result.consumed = m_in.size();
    while (m_pos < m_in.size()) {
        const auto c = static_cast<unsigned char>(m_in[m_pos++]);
        // Beyond the depth limit braces are only counted. The '}' that brings the count to 0
        // matches the '{' that set it to 1, and neither touches the stack.
        if (m_overflow > 0) {
            if (c == '{')
                ++m_overflow;
            else if (c == '}')
                --m_overflow;
            else if (c == '\\' && m_pos < m_in.size())
                ++m_pos;  // an escaped brace does not count
            continue;
        }
        if (c == '{') {
            flushBytes();
            if (m_stack.size() > static_cast<std::size_t>(kMaxGroupDepth)) {
                m_overflow = 1;
                continue;
            }
            GroupState inner = m_stack.back();
            // The outermost group starts from fresh defaults; a copy would inherit Skip from the
            // bottom entry and drop the whole text.
            if (m_stack.size() == 1)
                inner = GroupState{};
            m_stack.push_back(inner);
            m_ignorable = false;
        } else if (c == '}') {
            // Before the pop, because decoding needs the font of the group that closes.
            flushBytes();
            // The definition ends with its group. A nested group such as an alternative name is
            // Skip by then and leaves the definition open.
            if (m_stack.back().dest == Dest::FontTable)
                m_fontDef = -1;
            m_stack.pop_back();
            m_ignorable = false;
            if (m_stack.size() == 1) {
                result.consumed = m_pos;
                break;
            }
        } else if (c == '\\') {
            readControl();
        } else if (c == '\r' || c == '\n') {
            // No flush here, so a double-byte character whose two "\'xx" halves stand on different
            // lines stays whole.
            continue;
        } else {
            if (m_ignorable) {
                m_ignorable = false;
                st().dest = Dest::Skip;
            }
            textByte(c);
        }
    }
    flushBytes();
    // What follows the last "\par" is a paragraph too, even when empty. write puts "\par" between
    // paragraphs only, so their number survives a round trip.
    m_doc.paragraphs.push_back(std::move(m_para));
    result.document = std::move(m_doc);
    return result;
}

}  // namespace

// A line break inside a run is '\n' as well, so the result does not tell it from the end of a
// paragraph.
std::string Document::plainText() const {
    std::string text;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p)
            text += '\n';
        for (const Run& run : paragraphs[p].runs)
            text += run.text;
    }
    return text;
}

std::string write(const Document& document) {
    // Fonts and colours in order of first use; font 0 is the default face.
    // Fonts by the name as written (faces written alike are one font) and charset.
    auto writtenFace = [](std::string_view face) {
        std::string name;
        appendText(name, face, true);
        return name;
    };
    // Entry 0 is there from the start, so "\deff0" has a font to refer to even in a draft without
    // text.
    std::vector<std::pair<std::string, int>> fonts{{writtenFace(kDefaultFace), kGbkCharset}};
    std::vector<std::uint32_t> colors;
    auto fontIndex = [&fonts, &writtenFace](const CharFormat& f) {
        // An empty face maps to entry 0. The key holds the charset too, so one name with two
        // charsets becomes two fonts.
        const std::pair<std::string, int> key{
            f.face.empty() ? writtenFace(kDefaultFace) : writtenFace(f.face),
            f.face.empty() ? kGbkCharset : f.charset};
        auto it = std::find(fonts.begin(), fonts.end(), key);
        if (it == fonts.end()) {
            fonts.push_back(key);
            return fonts.size() - 1;
        }
        return static_cast<std::size_t>(it - fonts.begin());
    };
    auto colorIndex = [&colors](std::uint32_t rgb) {
        auto it = std::find(colors.begin(), colors.end(), rgb);
        if (it == colors.end()) {
            colors.push_back(rgb);
            // The size after the push is the 1-based index: the first colour is "\cf1", as entry 0
            // of the table is the automatic colour.
            return colors.size();
        }
        return static_cast<std::size_t>(it - colors.begin()) + 1;
    };

    std::string body;
    // An empty document is written as one empty paragraph, and read gives one empty paragraph
    // back.
    const std::vector<Paragraph> one(1);
    const std::vector<Paragraph>& paragraphs =
        document.paragraphs.empty() ? one : document.paragraphs;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const Paragraph& para = paragraphs[p];
        if (p)
            body += "\\par\n";
        // Must come ahead of the bullet group: in the reader "\pard" clears the bullet, and that
        // also stops the one inherited from the paragraph before.
        body += "\\pard";
        body += alignWord(para.align);
        if (para.bullet)
            body += "{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'b7}}\\fi-360\\li360";
        // Runs that are written alike become one group, as a reader would take them.
        std::string lastControls;
        for (const Run& run : para.runs) {
            std::string text;
            appendText(text, run.text, false);
            // A run with nothing to write is left before fontIndex and colorIndex are called, so
            // it adds no table entries.
            if (text.empty())
                continue;
            const CharFormat& f = run.format;
            std::string controls = "\\f" + std::to_string(fontIndex(f)) + "\\fs" +
                                   std::to_string(std::clamp(f.halfPoints, 1, 3276));
            if (f.bold)
                controls += "\\b";
            if (f.italic)
                controls += "\\i";
            if (f.underline)
                controls += "\\ul";
            if (f.strikeOut)
                controls += "\\strike";
            if (f.color)
                controls += "\\cf" + std::to_string(colorIndex(*f.color & 0xFFFFFF));
            if (controls == lastControls) {
                // With "{\f0\fs20 ab}" in body and "cd" to follow, the brace goes, then the text
                // and a new brace are added: "{\f0\fs20 abcd}". lastControls starts empty for each
                // paragraph, so the last character here is that brace.
                body.pop_back();  // the group's closing brace
            } else {
                // One group a run, so that no reader carries a format past it.
                body += "{" + controls + ' ';
                lastControls = controls;
            }
            body += text + '}';
        }
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out +=
            "{\\f" + std::to_string(i) + "\\fnil\\fcharset" + std::to_string(fonts[i].second) + ' ';
        out += fonts[i].first;
        out += ";}";
    }
    out += "}\n";
    if (!colors.empty()) {
        // The ';' at the start is the empty entry 0. A colour of 0x336699 follows as
        // "\red51\green102\blue153;".
        out += "{\\colortbl ;";
        for (std::uint32_t rgb : colors)
            out += "\\red" + std::to_string((rgb >> 16) & 0xFF) + "\\green" +
                   std::to_string((rgb >> 8) & 0xFF) + "\\blue" + std::to_string(rgb & 0xFF) + ';';
        out += "}\n";
    }
    out += "\\viewkind4\\uc1";
    out += body;
    out += '}';
    return out;
}

ReadResult read(std::string_view bytes) {
    return Reader(bytes).run();
}

}  // namespace fax::rtf
