/*
 * Reads and writes "key=value" entries under "[section]" lines in a text file whose values are
 * UTF-8 or GBK. The reader keeps no copy of the file: lookup goes through it anew for each
 * request, and the typed reads turn the text it finds, or a default, into their type. The typed
 * writes all end in writeEntries, which loads the lines, lets putEntry change them in memory and
 * saves the whole text once. Section and key names are compared without regard to case on both
 * sides.
 */
#include "platform/profileini.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/safefile.h"
#include "platform/text.h"
#include "platform/textcodec.h"

namespace {

// Lines may end in LF or CRLF, and a last line without an ending counts too. A file that cannot be
// opened gives no lines, so that reads from it fall back to their defaults.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The section a "[name]" line opens; false for other lines.
bool sectionOf(const std::string& line, std::string& name) {
    const std::string text = fax::text::trim(line);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    name = fax::text::trim(std::string_view(text).substr(1, text.size() - 2));
    return true;
}

// The key and value of a "key=value" line; false for other lines.
bool entryOf(const std::string& line, std::string& key, std::string& value) {
    // Split at the first equals sign: "a=b=c" has the key "a" and the value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    key = fax::text::trim(std::string_view(line).substr(0, equals));
    value = fax::text::trim(std::string_view(line).substr(equals + 1));
    // One pair of quotes around the whole value is not part of it.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

}  // namespace

bool CProfileIniReader::lookup(const std::string& section, const std::string& key,
                               std::string& value) const {
    // Entries above the first section line never match. A section name that occurs twice is
    // searched in both places, and the first matching key wins.
    bool inSection = false;
    for (const std::string& line : readLines(m_path)) {
        std::string name, k, v;
        if (sectionOf(line, name))
            inSection = fax::text::equalsNoCase(name, section);
        else if (inSection && entryOf(line, k, v) && fax::text::equalsNoCase(k, key)) {
            value = v;
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> CProfileIniReader::readSection(
    const std::string& section) const {
    // Entries come in file order, and a key that occurs twice is listed twice, whereas lookup
    // stops at the first.
    std::vector<std::pair<std::string, std::string>> entries;
    bool inSection = false;
    for (const std::string& line : readLines(m_path)) {
        std::string name, k, v;
        if (sectionOf(line, name))
            inSection = fax::text::equalsNoCase(name, section);
        else if (inSection && entryOf(line, k, v))
            entries.emplace_back(
                std::move(k), m_charset == ProfileCharset::Gbk
                                  ? fax::platform::codePageToUtf8(v, fax::platform::CodePage::Gbk)
                                  : std::move(v));
    }
    return entries;
}

int CProfileIniReader::readInt(const std::string& section, const std::string& key,
                               int defaultValue) const {
    std::string value;
    return lookup(section, key, value) ? fax::text::toInt(value) : defaultValue;
}

float CProfileIniReader::readFloat(const std::string& section, const std::string& key,
                                   float defaultValue) const {
    // The default takes the same way through text as a stored value, so it is rounded to six
    // decimals: 0.1234567 comes back as 0.123457. 64 bytes hold even the largest float, which has
    // 39 digits before the point.
    char fallback[64];
    std::snprintf(fallback, sizeof fallback, "%f", static_cast<double>(defaultValue));
    const std::string text = readString(section, key, fallback);
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

bool CProfileIniReader::readBool(const std::string& section, const std::string& key,
                                 bool defaultValue) const {
    const std::string text = readString(section, key, defaultValue ? "True" : "False");
    // Any other text is false, also "TRUE", "1" or an empty value, even when the default is true.
    return text == "True" || text == "true";
}

std::string CProfileIniReader::readString(const std::string& section, const std::string& key,
                                          const std::string& defaultValue,
                                          std::size_t maxBytes) const {
    std::string value;
    if (!lookup(section, key, value))
        return std::string(fax::text::cutUtf8(defaultValue, maxBytes));
    // The limit counts bytes as stored, so the cut comes before the conversion. The returned text
    // can be longer than maxBytes: a Chinese character of two bytes in GBK takes three in UTF-8.
    if (m_charset == ProfileCharset::Gbk)
        return fax::platform::codePageToUtf8(fax::platform::cutGbk(value, maxBytes),
                                             fax::platform::CodePage::Gbk);
    return std::string(fax::text::cutUtf8(value, maxBytes));
}

bool CProfileIniWriter::writeInt(const std::string& section, const std::string& key,
                                 int value) const {
    return writeString(section, key, std::to_string(value));
}

bool CProfileIniWriter::writeFloat(const std::string& section, const std::string& key,
                                   float value) const {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return writeString(section, key, text);
}

bool CProfileIniWriter::writeBool(const std::string& section, const std::string& key,
                                  bool value) const {
    return writeString(section, key, value ? "True" : "False");
}

bool CProfileIniWriter::writeString(const std::string& section, const std::string& key,
                                    const std::string& value) const {
    return writeEntries({{section, key, value}});
}

namespace {

// Replaces the key's line in its section, or adds one after the section's last entry (a new
// section at the end when there is none).
void putEntry(std::vector<std::string>& lines, const ProfileEntry& put) {
    // A line break inside the value would start another entry.
    std::string clean = put.value;
    // This works on GBK bytes as well: the second byte of a GBK character is 0x40 or higher, so it
    // is never taken for a line break.
    for (char& c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    const std::string entry = put.key + "=" + clean;
    // insertAt follows the last non-blank line of the section, so a new entry lands before the
    // blank lines that part it from the next one. With "[A]", "x=1", "", "[B]", putting y into A
    // moves insertAt to 1, then 2; the blank line leaves it there, "[B]" ends the loop, and y goes
    // in at 2.
    std::size_t sectionStart = lines.size(), insertAt = lines.size();
    bool inSection = false, written = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        std::string name, k, v;
        if (sectionOf(lines[i], name)) {
            if (inSection)
                break;  // end of our section: insert after its last entry
            inSection = fax::text::equalsNoCase(name, put.section);
            if (inSection)
                sectionStart = insertAt = i + 1;
        } else if (inSection && entryOf(lines[i], k, v) && fax::text::equalsNoCase(k, put.key)) {
            lines[i] = entry;
            written = true;
        } else if (inSection && !fax::text::trim(lines[i]).empty()) {
            insertAt = i + 1;
        }
    }
    if (!written) {
        // sectionStart alone cannot tell that the section is absent: when "[A]" is the file's last
        // line it equals lines.size() too, but inSection is then true and the entry is inserted at
        // the end.
        if (sectionStart == lines.size() && !inSection) {
            lines.push_back("[" + put.section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        }
    }
}

}  // namespace

bool CProfileIniWriter::writeEntries(const std::vector<ProfileEntry>& entries,
                                     ProfileWrite mode) const {
    std::vector<std::string> lines;
    // In any other mode the list starts empty, so the saved file holds nothing but the given
    // entries.
    if (mode == ProfileWrite::Merge)
        lines = readLines(m_path);
    for (ProfileEntry entry : entries) {
        // Only the value is converted, in the loop's own copy of the entry; section and key go out
        // as given, just as lookup compares them unconverted.
        if (m_charset == ProfileCharset::Gbk)
            entry.value = fax::platform::utf8ToCodePage(entry.value, fax::platform::CodePage::Gbk);
        putEntry(lines, entry);
    }
    std::ostringstream text;
    for (const std::string& line : lines)
        text << line << "\r\n";
    const fax::platform::SaveResult saved = fax::platform::saveFile(m_path, text.str());
    // A successful save leaves the earlier text in place, so m_lastError tells something only
    // after a false return.
    if (!saved)
        m_lastError = saved.error;
    return static_cast<bool>(saved);
}
