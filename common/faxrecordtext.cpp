#include "common/faxrecordtext.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "common/faxapputils.h"
#include "common/faxlibutils.h"
#include "common/faxtranslatemsg.h"
#include "common/internal/stringsfile.h"
#include "common/textmanage.h"
#include "platform/textcodec.h"

namespace fax::records {

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isSpace(std::string_view text, std::size_t pos) {
    return pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]));
}

bool isDigit(std::string_view text, std::size_t pos) {
    return pos < text.size() && text[pos] >= '0' && text[pos] <= '9';
}

// Optional sign and digits at `pos` (after white space), at most `width` characters, clamped to
// int. False, `pos` left as it was, when no digit follows.
bool readInt(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    std::size_t p = pos;
    while (isSpace(text, p))
        ++p;
    const std::size_t end = width > text.size() - p ? text.size() : p + width;
    bool negative = false;
    if (p < end && (text[p] == '-' || text[p] == '+') && width > 1) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= end || !isDigit(text, p))
        return false;
    constexpr long long kLimit = static_cast<long long>(INT_MAX) + 1;
    long long magnitude = 0;
    for (; p < end && isDigit(text, p); ++p)
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (text[p] - '0');
    magnitude = std::min(magnitude, kLimit);
    value = static_cast<int>(negative ? std::max(-magnitude, static_cast<long long>(INT_MIN))
                                      : std::min(magnitude, static_cast<long long>(INT_MAX)));
    pos = p;
    return true;
}
}  // namespace

std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view cutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    CFaxAppUtils::convertStringToList(text, separator, &items);
    return items;
}

std::string joinList(const std::vector<std::string>& items, char separator, int maxLength) {
    return CFaxAppUtils::convertListToStr(&items, separator, maxLength);
}

int toInt(std::string_view text) {
    std::size_t pos = 0;
    int value = 0;
    return readInt(text, pos, std::string_view::npos, value) ? value : 0;
}

int scanFields(std::string_view text, const char* pattern, int* out) {
    int count = 0;
    std::size_t p = 0;
    for (const char* f = pattern; *f; ++f) {
        if (*f == ' ') {
            while (isSpace(text, p))
                ++p;
        } else if (*f == '%') {
            std::size_t width = std::string_view::npos;
            if (f[1] >= '1' && f[1] <= '9')
                width = static_cast<std::size_t>(*++f - '0');
            ++f;  // the 'd'
            if (!readInt(text, p, width, out[count]))
                return count;
            ++count;
        } else {
            if (p >= text.size() || text[p] != *f)
                return count;
            ++p;
        }
    }
    return count;
}

bool parseJobParam(const std::string& line, std::string& key, std::string& value) {
    return CFaxLibUtils::parseJobParam(line, key, value, ':');
}

void translateSendFaxReason(std::string& text) {
    CFaxTranslateMsg::TranslateSendFaxReason(text);
}
void translateJobtype(std::string& text) {
    CFaxTranslateMsg::TranslateJobtype(text);
}
void translateRecvFaxState(std::string& text) {
    CFaxTranslateMsg::TranslateRecvFaxState(text);
}

std::string toSystemBytes(std::string_view utf8) {
    return fax::platform::utf8ToCodePage(utf8, fax::platform::CodePage::Gbk);
}

std::string fromSystemBytes(std::string_view bytes) {
    return fax::platform::codePageToUtf8(bytes, fax::platform::CodePage::Gbk);
}

std::string_view cutSystemBytes(std::string_view bytes, std::size_t maxBytes) {
    return fax::platform::cutGbk(bytes, maxBytes);
}

bool readLines(const std::string& path, int bufferSize, std::vector<std::string>& lines) {
    CStringsFile file(bufferSize);
    if (!file.Open(path))
        return false;
    std::string line;
    while (file.GetNextLine(line))
        lines.push_back(line);
    file.Close();
    return true;
}

bool readTextFile(const std::string& path, std::string& text) {
    CTextManage reader;
    std::string name = path;
    return reader.ReadTextFile(name, text);
}

}  // namespace fax::records
