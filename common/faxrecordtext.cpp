/*
 * Gives the record classes a small set of text helpers and passes nearly all the work on to shared
 * utilities, codecs and readers. What it adds are fixed choices: the job-parameter separator, GBK
 * as the encoding of system bytes, and a limit on the lines read from a file. The helpers keep no
 * state between calls.
 */
#include "common/internal/faxrecordtext.h"

#include "common/faxapputils.h"
#include "common/faxlibutils.h"
#include "common/faxtranslatemsg.h"
#include "common/stringsfile.h"
#include "common/textmanage.h"
#include "platform/textcodec.h"

namespace fax::records {

std::vector<std::string> splitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    CFaxAppUtils::convertStringToList(text, separator, &items);
    return items;
}

std::string joinList(const std::vector<std::string>& items, char separator, int maxLength) {
    return CFaxAppUtils::convertListToStr(&items, separator, maxLength);
}

bool parseJobParam(const std::string& line, std::string& key, std::string& value) {
    // The first colon separates, so later ones belong to the value: "a: 10:30" gives "a" and
    // "10:30".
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
    // A GBK character can take two bytes, so the cut is left to the codec and not made at a plain
    // byte offset.
    return fax::platform::cutGbk(bytes, maxBytes);
}

bool readLines(const std::string& path, int bufferSize, std::vector<std::string>& lines,
               std::size_t maxLines) {
    CStringsFile file(bufferSize);
    if (!file.Open(path))
        return false;
    std::string line;
    // Lines already in the vector count too. The test admits one line beyond maxLines, so a size
    // above the limit shows that it was exceeded.
    while (lines.size() <= maxLines && file.GetNextLine(line))
        lines.push_back(line);
    file.Close();
    return true;
}

bool readTextFile(const std::string& path, std::string& text) {
    CTextManage reader;
    // The reader gets a modifiable copy, so the caller's path cannot change.
    std::string name = path;
    return reader.ReadTextFile(name, text);
}

}  // namespace fax::records
