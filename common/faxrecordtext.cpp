#include "common/faxrecordtext.h"

#include <algorithm>

#include "common/faxapputils.h"
#include "common/faxlibutils.h"
#include "common/faxtranslatemsg.h"
#include "common/stringsfile.h"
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
