/*
 * Converts element names between UTF-8 and UTF-16 and orders them for the directory trees.
 * toElementName decodes strictly and refuses what it cannot accept, while fromElementName takes
 * whatever units an entry holds and substitutes those it cannot encode. compareNames folds case
 * through upper(), so names that differ only in case count as the same element. The only state
 * kept between calls is the locale that upper() makes once.
 */
#include <locale.h>
#include <wctype.h>

#include "platform/compoundfile/cfbimage.h"

namespace fax::cfb::detail {

namespace {

// Counts UTF-16 units, so a character above U+FFFF uses two; with the ending zero, 31 units fill
// the 64-byte name field of a directory entry.
constexpr std::size_t kMaxNameUnits = 31;

// Simple upper-case mapping of one UTF-16 unit; surrogates stay as they are.
char16_t upper(char16_t c) {
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    // Made on the first non-ASCII unit and kept for the life of the process. Without this locale,
    // non-ASCII letters compare case-sensitively.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!unicode)
        return c;
    const wint_t u = towupper_l(static_cast<wint_t>(c), unicode);
    // A mapping that does not fit one unit is dropped, so folding never changes a name's length.
    return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

}  // namespace

bool toElementName(const std::string& utf8, std::u16string* out) {
    out->clear();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        std::uint32_t cp = 0;
        int extra = 0;
        if (*p < 0x80) {
            cp = *p;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            extra = 3;
        } else {
            return false;
        }
        ++p;
        if (end - p < extra)
            return false;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (*p & 0x3F);
        }
        // Smallest code point for each count of extra bytes, to refuse overlong forms: C1 81
        // decodes to 0x41, below 0x80, so "A" has just one spelling.
        static constexpr std::uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp == '/' || cp == '\\' || cp == ':' || cp == '!')
            return false;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here: the upper ten bits give D83D, the lower ten DE00.
            cp -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(cp));
        }
    }
    return out->size() <= kMaxNameUnits;
}

// Never fails; a name with a lone surrogate does not convert back to the stored units.
std::string fromElementName(const std::u16string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate from another writer
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Length decides before any letter does, so "b" sorts before "aa".
int compareNames(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = upper(a[i]);
        const char16_t y = upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace fax::cfb::detail
