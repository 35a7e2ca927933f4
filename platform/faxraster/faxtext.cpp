// Text on page images: fontconfig picks the font, FreeType draws one-bit glyphs.
#include <memory>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <leptonica/allheaders.h>

#include "platform/faxraster/faximage.h"

namespace {

// Gives the code points of `s`. A byte that does not start a complete sequence becomes one U+FFFD
// and decoding resumes at the next byte, so bad input loses no later text and the loop keeps
// advancing.
std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the first byte give the length; 0 marks a stray continuation byte or a
        // value that cannot start a sequence.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // string is not followed past it.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xc0) == 0x80;
            // Each further byte adds six bits: E4 B8 AD starts with 4, becomes 0x138 and then
            // 0x4E2D.
            cp = (cp << 6) | (cc & 0x3f);
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

struct FontFile {
    std::string path;
    // Which face to use in a file that holds several, such as a TrueType collection.
    int index = 0;
};

// A fontconfig configuration of our own, so nothing else in the process is disturbed.
class FontConfig {
public:
    FontConfig() : config_(FcInitLoadConfigAndFonts()) {}
    ~FontConfig() {
        if (config_)
            FcConfigDestroy(config_);
    }
    FcConfig* get() const { return config_; }

private:
    FcConfig* config_;
};

// The font that fontconfig prefers for `family` in simplified Chinese, covering the text.
bool matchFont(const std::string& family, const std::vector<char32_t>& text, FontFile& font) {
    static std::mutex lock;  // a configuration is not safe to share between threads
    // Built on the first call, which the language guards against concurrent entry, and kept until
    // the process ends. The lock then covers each use, up to the copying of the result.
    static FontConfig config;
    std::lock_guard guard(lock);
    if (!config.get())
        return false;

    FcPattern* pat = FcPatternCreate();
    // With an empty family the language and the characters alone steer the choice.
    if (!family.empty())
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(pat, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcCharSet* chars = FcCharSetCreate();
    // Spaces and control characters are left out, so a font is not marked down for lacking them.
    for (char32_t c : text)
        if (c > 0x20)
            FcCharSetAddChar(chars, c);
    FcPatternAddCharSet(pat, FC_CHARSET, chars);
    // The pattern holds its own reference to the set, so this one can go at once.
    FcCharSetDestroy(chars);
    // Both substitutions have to run before the match: the first applies the configuration's rules
    // and aliases, the second fills in what is still unset.
    FcConfigSubstitute(config.get(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config.get(), pat, &result);
    FcPatternDestroy(pat);
    if (!match)
        return false;
    FcChar8* file = nullptr;
    int index = 0;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        // `file` points into `match`, so the path is copied before the pattern is destroyed.
        font.path = reinterpret_cast<const char*>(file);
        font.index = index;
    }
    FcPatternDestroy(match);
    return ok;
}

struct FtLibrary {
    FT_Library lib = nullptr;
    ~FtLibrary() {
        if (lib)
            FT_Done_FreeType(lib);
    }
};
struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face)
            FT_Done_Face(face);
    }
};

// Black is 1 on one-bit pages and 0 on grey and RGB pages.
void setBlack(Pix* pix, int x, int y) {
    pixSetPixel(pix, x, y, pixGetDepth(pix) == 1 ? 1 : 0);
}

}  // namespace

bool CFaxImage::drawString(long x, long y, const std::string& text, const std::string& font,
                           int pixelSize, std::string& error) {
    if (!pix_) {
        error = "no page";
        return false;
    }
    if (pixelSize < 1) {
        error = "text size must be at least one pixel";
        return false;
    }
    // On a page with a palette a pixel value is an index, and writing 0 or 1 would not reliably
    // mean black. The page keeps its plain form even when a later step fails.
    if (pixGetColormap(pix_)) {
        Pix* plain = pixRemoveColormap(pix_, REMOVE_CMAP_BASED_ON_SRC);
        if (!plain)
            return false;
        pixDestroy(&pix_);
        pix_ = plain;
    }
    const std::vector<char32_t> chars = decodeUtf8(text);
    FontFile file;
    if (!matchFont(font, chars, file)) {
        error = "no font found for \"" + font + "\"";
        return false;
    }
    // Declared in this order so that the face is released before the library it belongs to.
    FtLibrary ft;
    FtFace face;
    if (FT_Init_FreeType(&ft.lib) != 0 ||
        FT_New_Face(ft.lib, file.path.c_str(), file.index, &face.face) != 0) {
        error = file.path + ": cannot load the font";
        return false;
    }
    FT_Select_Charmap(face.face, FT_ENCODING_UNICODE);
    if (FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        error = file.path + ": cannot scale the font";
        return false;
    }

    const int w = pixGetWidth(pix_), h = pixGetHeight(pix_);
    long penX = x;
    for (char32_t c : chars) {
        // A character missing from the font gives index 0, so the font's own placeholder glyph is
        // drawn.
        const FT_UInt glyph = FT_Get_Char_Index(face.face, c);
        // A glyph that cannot be rendered is left out and the pen stays where it is; the rest of
        // the text is still drawn.
        if (FT_Load_Glyph(face.face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_GlyphSlotRec* slot = face.face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        const long left = penX + slot->bitmap_left;
        // bitmap_top counts upwards from the baseline while page rows count downwards: with y =
        // 100 and bitmap_top = 20 the glyph's first row is 80.
        const long top = y - slot->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row) {
            const long py = top + row;
            if (py < 0 || py >= h)
                continue;
            // Rows are pitch bytes apart, which can be more than the width needs.
            const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
            for (unsigned col = 0; col < bm.width; ++col) {
                const long px = left + col;
                if (px < 0 || px >= w)
                    continue;
                // One-bit glyphs hold eight pixels a byte, leftmost in the highest bit: column 10
                // is byte 1, mask 0x20. A glyph delivered in grey instead is cut at half coverage.
                const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO
                                    ? (src[col >> 3] & (0x80 >> (col & 7))) != 0
                                    : src[col] >= 128;
                if (on)
                    setBlack(pix_, static_cast<int>(px), static_cast<int>(py));
            }
        }
        // The advance is in 64ths of a pixel: 832 moves the pen by 13.
        penX += slot->advance.x >> 6;
        // Only the right edge ends the loop early; text that starts left of the page may still run
        // into it.
        if (penX >= w)
            break;
    }
    return true;
}
