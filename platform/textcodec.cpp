/*
 * Converts between UTF-8 and two Chinese code pages through iconv, and cuts GBK text at a
 * character boundary. Pure ASCII is returned as it came, without touching a converter. For other
 * text the calling thread's converter for that direction and page runs until it meets something it
 * cannot convert; the caller then writes a substitute, drops the offending bytes and starts it
 * again on the rest. Conversion thus reaches the end of the input whatever it holds.
 */
#include "platform/textcodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace fax::platform {
namespace {

// One converter per direction and thread: iconv descriptors are not shared between threads.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; stops at an invalid or incomplete sequence and leaves `in`
    // pointing at it.
    void run(std::string_view& in, std::string& out) {
        // Puts the descriptor back into its initial state, since it is reused after earlier texts
        // and after runs that stopped at an error.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[4096];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            // On success the whole input has been consumed. A failure with E2BIG only means that
            // buf is full, so its content is appended and the loop goes on; other errors leave src
            // at the sequence that stopped it.
            const size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (rc != static_cast<size_t>(-1))
                break;
            if (errno != E2BIG)
                break;
        }
        in = std::string_view(src, srcLeft);
    }

private:
    iconv_t cd_;
};

// Both converters are opened at a thread's first call and closed when it ends, so the reference
// must not be handed to another thread.
Converter& encoder(CodePage page) {
    thread_local Converter gbk("CP936", "UTF-8");
    thread_local Converter big5("CP950", "UTF-8");
    return page == CodePage::Big5 ? big5 : gbk;
}

Converter& decoder(CodePage page) {
    thread_local Converter gbk("UTF-8", "CP936");
    thread_local Converter big5("UTF-8", "CP950");
    return page == CodePage::Big5 ? big5 : gbk;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Length of the UTF-8 sequence starting at s[0] when it is well formed, else 1.
size_t utf8SequenceLength(std::string_view s) {
    const auto b = static_cast<unsigned char>(s[0]);
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    // When the sequence is cut short or a continuation byte is wrong, the length is 1, so the
    // caller drops just the first byte and tries again from the next.
    if (n == 1 || n > s.size())
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return 1;
    return n;
}

}  // namespace

CodePage systemCodePage() {
    // The first variable that is set and not empty decides alone, in the order of precedence POSIX
    // gives them. LC_ALL=C with LANG=zh_TW.UTF-8 therefore gives Gbk.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v)
            continue;
        const std::string_view loc(v);
        if (loc.rfind("zh_TW", 0) == 0 || loc.rfind("zh_HK", 0) == 0)
            return CodePage::Big5;
        return CodePage::Gbk;
    }
    return CodePage::Gbk;
}

std::string utf8ToCodePage(std::string_view utf8, CodePage page) {
    if (isAscii(utf8))
        return std::string(utf8);
    Converter& conv = encoder(page);
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        // Without a converter each byte becomes one question mark, the ASCII ones included, so the
        // result is as long as the input.
        if (!conv.ok()) {
            out.append(utf8.size(), '?');
            break;
        }
        conv.run(utf8, out);
        if (utf8.empty())
            break;
        // A character the code page lacks, or malformed UTF-8: one "?" for it, then go on.
        out += '?';
        utf8.remove_prefix(utf8SequenceLength(utf8));
    }
    return out;
}

std::string codePageToUtf8(std::string_view bytes, CodePage page) {
    if (isAscii(bytes))
        return std::string(bytes);
    Converter& conv = decoder(page);
    std::string out;
    // A two-byte character usually becomes three bytes in UTF-8, hence the factor of one and a
    // half; longer output still grows the string.
    out.reserve(bytes.size() * 3 / 2);
    while (!bytes.empty()) {
        if (!conv.ok()) {
            for (size_t i = 0; i < bytes.size(); ++i)
                out += "\xEF\xBF\xBD";
            break;
        }
        conv.run(bytes, out);
        if (bytes.empty())
            break;
        out += "\xEF\xBF\xBD";
        // Dropping a single byte guarantees progress and lets the byte after a bad one start a
        // character of its own.
        bytes.remove_prefix(1);
    }
    return out;
}

std::string_view cutGbk(std::string_view gbk, std::size_t maxBytes) {
    // The walk has to begin at the start: a second byte may have the same value as a lead byte, so
    // stepping back from the cut could not tell them apart. For B0 A1 B0 A1 and a limit of 3, the
    // second pair would end at 4, so 2 bytes are kept.
    size_t pos = 0;
    while (pos < gbk.size()) {
        const auto b = static_cast<unsigned char>(gbk[pos]);
        // Lead bytes 0x81..0xFE start a two-byte character; 0x80 and 0xFF stand alone.
        const size_t len = (b >= 0x81 && b <= 0xFE && pos + 1 < gbk.size()) ? 2 : 1;
        if (pos + len > maxBytes)
            break;
        pos += len;
    }
    return gbk.substr(0, pos);
}

}  // namespace fax::platform
