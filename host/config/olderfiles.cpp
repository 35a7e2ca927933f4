/*
 * Reads an appliance's settings files line by line and rewrites them so that untouched lines keep
 * their exact bytes. Each line is held raw and as UTF-8: keys and values are compared on the text,
 * while the raw form is what mergeKeyLines copies through. New text passes through toFile into the
 * file's encoding, and writeFile does the saving and reports its failure.
 */
#include "host/config/olderfiles.h"

#include <fstream>
#include <iterator>

#include "common/faxerrorhelper.h"
#include "common/faxlibutils.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"

namespace fax::config::older {
namespace {

// Far above any settings file of an appliance.
constexpr std::streamoff kMaxFileBytes = 4 << 20;

}  // namespace

bool readLines(const std::string& path, bool utf8, std::vector<FileLine>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1 and is refused here too; a file of exactly 4194304 bytes still
    // passes.
    if (size < 0 || size > kMaxFileBytes)
        return false;
    in.seekg(0);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t start = 0;
    while (start < data.size()) {
        std::size_t end = data.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = data.size();
        // In "a\r\nb" the search stops at "\r", and the "\n" then yields an empty piece that is
        // skipped. Blank lines are lost the same way, so a merged file has none.
        if (end > start) {
            FileLine line;
            line.raw = data.substr(start, end - start);
            line.text =
                utf8 ? line.raw
                     : fax::platform::codePageToUtf8(line.raw, fax::platform::systemCodePage());
            lines.push_back(std::move(line));
        }
        start = end + 1;
    }
    return true;
}

bool readCopy(const std::string& path, bool utf8, std::vector<FileLine>& lines) {
    if (readLines(path, utf8, lines))
        return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                 fax::platform::formatString(fax::strid::CANNOT_OPEN_FILE, {path}),
                                 "");
    return false;
}

std::string toFile(const std::string& text, bool utf8) {
    return utf8 ? text : fax::platform::utf8ToCodePage(text, fax::platform::systemCodePage());
}

bool writeFile(const std::string& path, const std::string& data) {
    const fax::platform::SaveResult saved = fax::platform::saveFile(path, data);
    if (saved)
        return true;
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, saved.message(path), "");
    return false;
}

bool appendLines(const std::string& path, const std::vector<std::string>& lines, bool utf8) {
    std::string data;
    if (std::ifstream in{path, std::ios::binary})
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Without this, the first new line would be glued to an unfinished last one. A missing file
    // simply starts empty.
    if (!data.empty() && data.back() != '\n')
        data += '\n';
    for (const std::string& line : lines)
        data += toFile(line, utf8) + "\n";
    return writeFile(path, data);
}

std::string escapeQuoted(const std::string& value) {
    std::string out;
    for (const char c : value) {
        // The value a"b becomes a\"b, and a backslash is doubled, so that neither can end the
        // quoted value early.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string keyLine(const std::string& key, char separator, const std::string& value, bool quoted) {
    return quoted ? key + separator + "\"" + escapeQuoted(value) + "\"" : key + separator + value;
}

std::string mergeKeyLines(const std::vector<FileLine>& lines, char separator,
                          const std::string* values, int rowCount,
                          const std::function<bool(int row)>& written,
                          const std::function<int(const std::string& key)>& rowOf,
                          const std::function<std::string(int row)>& replaced,
                          const std::function<bool(const std::string& text)>& dropped) {
    // Marks the rows whose key was met in the file; the others are appended at the end. The array
    // values needs rowCount entries, and rowOf must return a negative number or a row below
    // rowCount.
    std::vector<bool> seen(static_cast<std::size_t>(rowCount), false);
    std::string data;
    for (const FileLine& line : lines) {
        if (dropped && dropped(line.text))
            continue;
        std::string key;
        std::string value;
        const int row =
            CFaxLibUtils::parseConfig(line.text, key, value, separator) ? rowOf(key) : -1;
        // Lines without a known key, and rows that are not to be written, fall through and are
        // copied raw.
        if (row >= 0 && written(row)) {
            seen[static_cast<std::size_t>(row)] = true;
            // An equal value keeps the old line with its own spacing and quoting. The text from
            // replaced must bring its line end, as none is added here.
            if (values[row] != value) {
                data += replaced(row);
                continue;
            }
        }
        data += line.raw + "\n";
    }
    // Missing keys follow in row order. A dropped line does not count as seen, so its row is added
    // here if it is to be written.
    for (int i = 0; i < rowCount; ++i)
        if (written(i) && !seen[static_cast<std::size_t>(i)])
            data += replaced(i);
    return data;
}

bool checkValue(const std::string& value, bool quoteAllowed, const std::string& what) {
    // Settings are stored one to a line, so a break inside a value would start a line of its own.
    if (value.find_first_of("\r\n") != std::string::npos) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::LINE_BREAK_IN_SETTING,
                                     what);
        return false;
    }
    if (!quoteAllowed && value.find('"') != std::string::npos) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::QUOTE_IN_SETTING,
                                     what);
        return false;
    }
    return true;
}

}  // namespace fax::config::older
