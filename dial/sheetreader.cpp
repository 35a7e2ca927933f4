/*
 * Reads the first worksheet of a workbook into rows of cells, under limits on rows, columns, cells
 * and text. Open resets the state of an earlier read, checks the file and chooses by its first
 * bytes between OpenBinary, which decodes records sent by a helper process, and OpenPackage, which
 * parses the XML parts of a zip package. Both store cells through SetCell, which keeps the running
 * totals, and report failures through Fail, which drops the rows stored so far. GetCell and
 * CellText then serve the result.
 */
#include "dial/sheetreader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string_view>

#include "common/faxapputils.h"
#include "platform/text.h"
#include "platform/ziplibrary.h"

extern char** environ;

namespace {

// GetCell returns a reference to this cell for positions that hold nothing, so it has to outlive
// the call.
const CSheetReader::CELL kEmptyCell;
// Wall time, twice the 60 seconds of CPU time the helper allows itself, so that a helper that
// waits instead of computing is stopped too.
constexpr auto kHelperTimeout = std::chrono::seconds(120);
// The records are collected in memory before the first is decoded; this caps them at 256 MiB.
constexpr std::size_t kMaxHelperOutput = 256u << 20;

// Both numbers are zero-based: row 6, column 2 gives "C7". The column must be below 26, as it
// becomes a single letter.
std::string cellName(unsigned row, unsigned column) {
    return std::string(1, static_cast<char>('A' + column)) + std::to_string(row + 1);
}

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx), so a letter stored as 0xC3
// 0xA9 counts once.
std::size_t utf8Chars(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Package texts write characters that XML cannot hold as "_xHHHH_".
std::string decodeEscapes(std::string_view text) {
    if (text.find("_x") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned code = 0;
        // An escape spans seven characters, i to i + 6. The parse must stop exactly at the closing
        // underscore, so all four digits have to be hexadecimal: "_x000D_" becomes character 13,
        // while "_x00G0_" stays as it is.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 6, code, 16).ptr ==
                text.data() + i + 6) {
            // A zero code is dropped, so an escape never puts a NUL into the text.
            if (code != 0)
                fax::text::appendUtf8(out, code);
            i += 6;
            continue;
        }
        out += text[i];
    }
    return out;
}

// ---- dates ----

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long z, int& y, unsigned& m, unsigned& d) {
    // Years are counted from 1 March, which puts the leap day at the end of a year, in eras of 400
    // years or 146097 days. Day 0 becomes 719468: era 4, day 135080 within it. For a negative z
    // the subtraction in the next step makes the division round down.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and five of them in a row take 153 days. For 1970-01-01 doy is
    // 306, so mp is 10, the day 1 and the month 10 - 9 = 1.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they add one: 1969 becomes
    // 1970.
    y = static_cast<int>(yy + (m <= 2));
}

// A date serial as text; false when it is no date the spreadsheet can show.
bool serialText(double serial, bool date1904, std::string& text) {
    // Written as a negated comparison so that NaN is refused too. In the 1900 system 2958465 is
    // 9999-12-31, the last day accepted.
    if (!(serial >= 0) || serial >= 2958466)
        return false;
    long long days = static_cast<long long>(std::floor(serial));
    long long secs = std::llround((serial - static_cast<double>(days)) * 86400.0);
    // Rounding to seconds can fill up the day: 1.999999 gives 86400 seconds, which has to become
    // day 2 at 00:00:00 rather than hour 24.
    if (secs >= 86400) {
        ++days;
        secs -= 86400;
    }
    char buf[40];
    const auto hh = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
               ss = static_cast<int>(secs % 60);
    // Day 0 of the 1900 system has no date, so the serial is a time alone: 0.75 gives "18:00:00".
    // In the 1904 system serial 0 is a real date, 1904-01-01.
    if (days == 0 && !date1904) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hh, mi, ss);
        text = buf;
        return true;
    }
    int y = 1900;
    unsigned m = 2, d = 29;  // the 1900 system counts a 29 February 1900 as day 60
    if (date1904) {
        // 1904-01-01 lies 24107 days before 1970-01-01.
        civilFromDays(days - 24107, y, m, d);
    } else if (days != 60) {
        // Serial 25569 is 1970-01-01. Serials below 60 lie before the extra leap day and need one
        // day more: 59 gives -25509, which is 1900-02-28, and 61 gives -25508, which is
        // 1900-03-01. Day 60 keeps the values set above, since no real date matches it.
        civilFromDays(days - 25569 + (days < 60 ? 1 : 0), y, m, d);
    }
    // A serial without a time part shows the date alone: 45292 gives "2024-01-01", 45292.5 gives
    // "2024-01-01 12:00:00".
    if (secs == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, m, d);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, hh, mi, ss);
    text = buf;
    return true;
}

// Cell styles may name a built-in format by its number alone, with no format code in the styles
// part, so the built-in date and time formats have to be known by id.
bool isDateFormatId(unsigned id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// A number format shows a date or time when it holds a date or time letter outside quoted
// texts, escaped characters and bracketed sections (colours, conditions, locales).
bool isDateFormatCode(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after a backslash, underscore or star is literal, a width or a filler,
            // so it is stepped over and a 'd' there does not count.
            ++i;
        } else if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos)
                return false;
            const std::string_view inner = code.substr(i + 1, end - i - 1);
            // "[h]:mm" counts hours past 24 and is a time. "[Red]0.00" has other letters between
            // the brackets and is skipped as a whole; otherwise its 'd' would pass for a day.
            if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos)
                return true;  // elapsed time
            // strchr also finds the terminator of its list, so a NUL has to be ruled out
            // separately.
            i = end;
        } else if (std::strchr("yYmMdDhHsS", c) && c != '\0') {
            return true;
        }
    }
    return false;
}

// ---- package (zip) access ----

class Package {
public:
    // Discarding closes the archive without writing to it. When the library is missing m_zip is
    // still null, so m_api is not touched.
    ~Package() {
        if (m_zip)
            m_api->discard(m_zip);
    }

    // Has to succeed before has or read is called: both use m_api and m_zip without a test.
    bool open(const std::string& path, std::string& error) {
        if (!m_api) {
            error = fax::platform::zipLibraryFailure();
            return false;
        }
        int code = 0;
        m_zip = m_api->open(path.c_str(), ZIP_RDONLY, &code);
        if (m_zip)
            return true;
        error = "not a readable zip package: " + m_api->errorText(code);
        return false;
    }

    bool has(const std::string& name) const {
        return m_api->nameLocate(m_zip, name.c_str(), ZIP_FL_NOCASE) >= 0;
    }

    // The part's bytes, at most MAX_PART_BYTES of them.
    bool read(const std::string& name, std::string& out, std::string& error) const {
        zip_stat_t st;
        m_api->statInit(&st);
        if (m_api->stat(m_zip, name.c_str(), ZIP_FL_NOCASE, &st) != 0) {
            error = "the package has no part " + name;
            return false;
        }
        // Refuses an oversized part before unpacking it. The stated size may be absent or wrong,
        // so the loop below counts the real bytes as well.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > CSheetReader::MAX_PART_BYTES) {
            error = "the part " + name + " is larger than the limit";
            return false;
        }
        zip_file_t* file = m_api->fopen(m_zip, name.c_str(), ZIP_FL_NOCASE);
        if (!file) {
            error = "the part " + name + " cannot be opened: " + m_api->strerror(m_zip);
            return false;
        }
        out.clear();
        char buf[65536];
        bool ok = true;
        for (;;) {
            const zip_int64_t n = m_api->fread(file, buf, sizeof buf);
            if (n < 0) {
                error = "the part " + name + " cannot be read: " + m_api->fileStrerror(file);
                ok = false;
                break;
            }
            if (n == 0)
                break;
            // Tested before the append, so out never grows past the limit. After a failure it may
            // hold the first bytes of the part.
            if (out.size() + static_cast<std::uint64_t>(n) > CSheetReader::MAX_PART_BYTES) {
                error = "the part " + name + " is larger than the limit";
                ok = false;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        m_api->fclose(file);
        return ok;
    }

private:
    const fax::platform::ZipLibrary* m_api = fax::platform::zipLibrary();
    zip_t* m_zip = nullptr;
};

// Drops a namespace prefix, so that "x:row" and "row" are both found as "row" whichever prefix the
// writer chose.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool named(const pugi::xml_node& node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), name) == 0;
}

// Gives a null node when there is no such child. pugixml answers calls on a null node with empty
// results, so callers chain child, attribute and text without testing in between.
pugi::xml_node child(const pugi::xml_node& node, const char* name) {
    for (pugi::xml_node c : node.children())
        if (named(c, name))
            return c;
    return {};
}

// The relationship id attribute ("r:id" under whatever prefix).
const char* relationId(const pugi::xml_node& node) {
    for (pugi::xml_attribute a : node.attributes())
        if (std::strcmp(localName(a.name()), "id") == 0 && std::strchr(a.name(), ':'))
            return a.value();
    return "";
}

// Parses in place: the tree points into bytes, so the buffer must neither change nor go away while
// nodes or strings of doc are in use.
bool parseXml(std::string& bytes, pugi::xml_document& doc, const std::string& name,
              std::string& error) {
    // The added flag keeps white space that is the sole content of an element, so a cell text of
    // one blank survives, while indentation between elements is dropped.
    const pugi::xml_parse_result r = doc.load_buffer_inplace(
        bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) {
        error = "the part " + name + " is not well-formed XML: " + r.description();
        return false;
    }
    return true;
}

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives an empty text.
std::string directoryOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the directory of the part that names it.
std::string resolvePart(const std::string& baseDir, const std::string& target) {
    // A leading slash means the package root, otherwise the target is relative:
    // "worksheets/sheet1.xml" named from "xl/" becomes "xl/worksheets/sheet1.xml".
    const std::string full =
        !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = full.find('/', start);
        const std::string piece = full.substr(start, end == std::string::npos ? end : end - start);
        if (piece == "..") {
            // A ".." at the root is ignored, so the result cannot climb out of the package:
            // "../../a.xml" from "xl/" gives "a.xml".
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// The target is already resolved to a path from the package root, ready for Package::read.
struct Relation {
    std::string id, type, target;
};

// Relationships of a part; none when the part has no relationships part.
bool readRelations(const Package& pkg, const std::string& part, std::vector<Relation>& out,
                   std::string& error) {
    // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels". An empty part name
    // gives "_rels/.rels", those of the package itself.
    const std::string relsName =
        directoryOf(part) + "_rels/" +
        part.substr(part.rfind('/') == std::string::npos ? 0 : part.rfind('/') + 1) + ".rels";
    if (!pkg.has(relsName))
        return true;
    std::string bytes;
    pugi::xml_document doc;
    if (!pkg.read(relsName, bytes, error) || !parseXml(bytes, doc, relsName, error))
        return false;
    for (pugi::xml_node r : doc.document_element().children()) {
        // An external target is an address outside the package and cannot be read as a part.
        if (!named(r, "Relationship") ||
            std::strcmp(r.attribute("TargetMode").as_string(), "External") == 0)
            continue;
        out.push_back({r.attribute("Id").as_string(), r.attribute("Type").as_string(),
                       resolvePart(directoryOf(part), r.attribute("Target").as_string())});
    }
    return true;
}

// Used on relationship types. These are URIs whose beginning differs between the transitional and
// strict forms of the format, so their last segment is compared.
bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Text of a shared string or inline string: its plain text, or its runs without phonetics.
std::string stringItemText(const pugi::xml_node& item) {
    std::string text;
    // Runs are joined in order, so a word formatted in two pieces comes out whole. Phonetic
    // readings sit in elements of another name and are passed over.
    for (pugi::xml_node c : item.children()) {
        if (named(c, "t"))
            text += c.text().get();
        else if (named(c, "r"))
            text += child(c, "t").text().get();
    }
    return decodeEscapes(text);
}

// Zero-based column of a cell reference such as "C7"; -1 when it names none.
int referenceColumn(const char* ref) {
    int column = 0, letters = 0;
    // Letters are digits from 1 to 26 in base 26: "AB7" gives 1 * 26 + 2 = 28, returned as 27. A
    // fourth letter is refused, which keeps the number small. The digits that follow are checked
    // but not compared with the row.
    for (; *ref >= 'A' && *ref <= 'Z'; ++ref, ++letters) {
        if (letters == 3)
            return -1;
        column = column * 26 + (*ref - 'A' + 1);
    }
    if (letters == 0 || *ref == '\0')
        return -1;
    for (; *ref; ++ref)
        if (*ref < '0' || *ref > '9')
            return -1;
    return column - 1;
}

// The whole text must be a number in range; empty text, a sign or "12a" fails. In the last case
// value has already been set to 12, so callers must go by the result.
bool parseUnsigned(std::string_view text, unsigned& value) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

// Returns false so that callers can pass it straight on. Clearing the rows means a failed read
// never shows part of a sheet.
bool CSheetReader::Fail(const std::string& reason) {
    m_error = reason;
    m_rows.clear();
    return false;
}

// Rows differ in length, as SetCell grows each one just to its last stored column. The row has to
// be tested before its length is looked at.
const CSheetReader::CELL& CSheetReader::GetCell(unsigned row, unsigned column) const {
    if (row >= m_rows.size() || column >= m_rows[row].size())
        return kEmptyCell;
    return m_rows[row][column];
}

// Counts bytes, not characters. Over the limit the reason is already set through Fail, so callers
// just return false.
bool CSheetReader::HoldText(std::size_t bytes) {
    m_textBytes += bytes;
    if (m_textBytes <= MAX_TEXT_BYTES)
        return true;
    return Fail("the workbook holds more than " + std::to_string(MAX_TEXT_BYTES >> 20) +
                " MiB of text");
}

// Stores a cell at a zero-based position; callers have checked that it lies within the limits. The
// byte count is tested before the characters, since a text of no more bytes than the limit cannot
// have more characters. With sharedText both text checks are left out, because OpenPackage has
// made them.
bool CSheetReader::SetCell(unsigned row, unsigned column, CELL cell, bool sharedText) {
    // A long shared string is counted once, where the shared strings are read.
    if (!sharedText && cell.text.size() > MAX_CELL_CHARS &&
        utf8Chars(cell.text.str()) > MAX_CELL_CHARS)
        return Fail("cell " + cellName(row, column) + " holds more than " +
                    std::to_string(MAX_CELL_CHARS) + " characters");
    // Counts stores rather than positions: a cell given twice counts twice, and the later one
    // replaces the earlier.
    if (++m_cells > MAX_CELLS)
        return Fail("the workbook holds more than " + std::to_string(MAX_CELLS) + " cells");
    if (!sharedText && !HoldText(cell.text.size()))
        return false;
    if (row >= m_rows.size())
        m_rows.resize(row + 1);
    if (column >= m_rows[row].size())
        m_rows[row].resize(column + 1);
    m_rows[row][column] = std::move(cell);
    return true;
}

std::string CSheetReader::CellText(const CELL& cell) {
    switch (cell.kind) {
        case CELL_EMPTY:
            return {};
        case CELL_NUMBER: {
            char buf[40];
            // Fifteen significant digits hide binary rounding: the sum of 0.1 and 0.2 prints as
            // "0.3".
            std::snprintf(buf, sizeof buf, "%.15G", cell.number);
            return buf;
        }
        case CELL_BOOLEAN:
            return cell.number != 0 ? "TRUE" : "FALSE";
        // Texts, dates and errors were put into their final wording when the cell was read.
        default:
            return cell.text;
    }
}

bool CSheetReader::Open(const std::string& path, unsigned rows) {
    m_rows.clear();
    m_error.clear();
    m_textBytes = 0;
    m_cells = 0;
    rows = std::min(rows, MAX_ROWS);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Fail("the file does not exist or is not a regular file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return Fail("the file size cannot be read: " + ec.message());
    if (size > MAX_FILE_BYTES)
        return Fail("the file is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB");
    unsigned char magic[8] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(magic), sizeof magic))
        return Fail("the file is too short to be a workbook");
    in.close();
    static const unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // The content decides, not the file name, so a package that carries the ending ".xls" still
    // goes to OpenPackage.
    if (std::memcmp(magic, kCompound, sizeof kCompound) == 0)
        return OpenBinary(path, rows);
    if (std::memcmp(magic, "PK\x03\x04", 4) == 0)
        return OpenPackage(path, rows);
    return Fail("the file is not a workbook");
}

bool CSheetReader::OpenBinary(const std::string& path, unsigned rows) {
    // The workbook library runs in a process of its own: a damaged file may crash it.
    std::string helper = CFaxAppUtils::getLocalBinDir() + "FaxSheetCells";
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the helper, apart from the copy that dup2 makes as
    // its standard output.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return Fail(std::string("the workbook reader cannot be started: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string file = path, rowText = std::to_string(rows);
    char* argv[] = {helper.data(), file.data(), rowText.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // Our copy of the write end must be closed, or read would wait on after the helper has ended.
    close(fds[1]);
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (spawned != 0) {
        close(fds[0]);
        return Fail("the workbook reader " + helper +
                    " cannot be started: " + std::strerror(spawned));
    }

    std::string out;
    bool timedOut = false, tooMuch = false;
    // One deadline covers the whole output, so a helper that sends a few bytes now and then cannot
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + kHelperTimeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fds[0], POLLIN, 0};
        const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buf[65536];
        // A failed poll is treated like a failed read and ends the loop. What has arrived is
        // decoded all the same, and without a 'D' record the result is a failure.
        const ssize_t n = ready > 0 ? read(fds[0], buf, sizeof buf) : -1;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (out.size() + static_cast<std::size_t>(n) > kMaxHelperOutput) {
            tooMuch = true;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    // Closed before the wait, so that a helper blocked on a full pipe gets a write error instead
    // of keeping waitpid waiting.
    close(fds[0]);
    if (timedOut || tooMuch)
        kill(pid, SIGKILL);
    int status = 0;
    // Runs on every path after a successful start, so no zombie process stays behind.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return Fail("the workbook took too long to read");
    if (tooMuch)
        return Fail("the workbook holds more than can be read");

    std::size_t pos = 0;
    // pos never passes the end of out, so the subtraction cannot wrap. When too few bytes are left
    // nothing is taken.
    auto take = [&](void* to, std::size_t size) {
        if (out.size() - pos < size)
            return false;
        std::memcpy(to, out.data() + pos, size);
        pos += size;
        return true;
    };
    // A UTF-8 character takes at most four bytes, so this bound lets a text of full length
    // through; SetCell then counts the characters.
    auto takeText = [&](std::string& text) {
        std::uint32_t length = 0;
        if (!take(&length, sizeof length) || length > 4 * MAX_CELL_CHARS + 4 ||
            out.size() - pos < length)
            return false;
        text.assign(out, pos, length);
        pos += length;
        return true;
    };
    // Success needs a 'D' record. Output that stops without 'D' or 'E', or holds a malformed
    // record, leaves the loop for the failures below, whatever the exit status.
    while (pos < out.size()) {
        const char tag = out[pos++];
        if (tag == 'D')
            return true;
        if (tag == 'E') {
            std::string reason;
            return Fail(takeText(reason) ? reason : "the workbook cannot be read");
        }
        std::uint32_t row = 0, column = 0;
        std::uint8_t kind = 0;
        CELL cell;
        std::string text;
        // The takes run from left to right in the order the helper writes. Row, column and kind
        // are checked before they serve as indexes or as an enum value.
        if (tag != 'C' || !take(&row, sizeof row) || !take(&column, sizeof column) ||
            !take(&kind, sizeof kind) || !take(&cell.number, sizeof cell.number) ||
            !takeText(text) || row >= rows || column >= MAX_COLUMNS || kind > CELL_ERROR)
            break;
        cell.kind = static_cast<CELL_KIND>(kind);
        cell.text = std::move(text);
        if (!SetCell(row, column, std::move(cell)))
            return false;
    }
    if (WIFSIGNALED(status))
        return Fail("the workbook is damaged (its reader stopped on signal " +
                    std::to_string(WTERMSIG(status)) + ")");
    return Fail("the workbook is damaged (its reader failed)");
}

// Follows the relationships from package to workbook to worksheet. Shared strings and styles are
// loaded ahead of the sheet, because its cells refer to both by index.
bool CSheetReader::OpenPackage(const std::string& path, unsigned rows) {
    Package pkg;
    std::string error;
    if (!pkg.open(path, error))
        return Fail(error);

    // The workbook part, from the package relationships.
    std::vector<Relation> rels;
    if (!readRelations(pkg, "", rels, error))
        return Fail(error);
    // The usual name serves when the package relationships name no workbook part.
    std::string workbookPart = "xl/workbook.xml";
    for (const Relation& r : rels)
        if (endsWith(r.type, "/officeDocument"))
            workbookPart = r.target;
    // One buffer serves the parts in turn, and the parsed trees point into it. Whatever is needed
    // from the workbook part has to be taken before the shared strings are read.
    std::string bytes;
    pugi::xml_document workbook;
    if (!pkg.read(workbookPart, bytes, error) || !parseXml(bytes, workbook, workbookPart, error))
        return Fail(error);
    const pugi::xml_node wb = workbook.document_element();
    const std::string_view d1904 = child(wb, "workbookPr").attribute("date1904").as_string();
    const bool date1904 = d1904 == "1" || d1904 == "true";

    rels.clear();
    if (!readRelations(pkg, workbookPart, rels, error))
        return Fail(error);
    std::string sheetPart, stringsPart, stylesPart;
    // Takes the first entry whose relationship leads to a worksheet, so a chart sheet in front is
    // passed over.
    for (pugi::xml_node s : child(wb, "sheets").children()) {
        if (!named(s, "sheet"))
            continue;
        const std::string id = relationId(s);
        for (const Relation& r : rels)
            if (r.id == id && endsWith(r.type, "/worksheet"))
                sheetPart = r.target;
        if (!sheetPart.empty())
            break;
    }
    for (const Relation& r : rels) {
        if (endsWith(r.type, "/sharedStrings"))
            stringsPart = r.target;
        else if (endsWith(r.type, "/styles"))
            stylesPart = r.target;
    }
    if (sheetPart.empty())
        return Fail("the workbook has no worksheet");

    // Each shared string is held once, by every cell that names it.
    std::vector<std::shared_ptr<const std::string>> strings;
    // Runs parallel to strings. An overlong string fails the read only if a cell within the wanted
    // rows names it.
    std::vector<bool> tooLong;
    if (!stringsPart.empty()) {
        pugi::xml_document doc;
        if (!pkg.read(stringsPart, bytes, error) || !parseXml(bytes, doc, stringsPart, error))
            return Fail(error);
        for (pugi::xml_node si : doc.document_element().children()) {
            if (!named(si, "si"))
                continue;
            if (strings.size() == MAX_CELLS)
                return Fail("the workbook holds more than " + std::to_string(MAX_CELLS) +
                            " shared strings");
            strings.push_back(std::make_shared<const std::string>(stringItemText(si)));
            tooLong.push_back(utf8Chars(*strings.back()) > MAX_CELL_CHARS);
            if (!HoldText(strings.back()->size()))
                return false;
        }
    }

    // Number format of every cell style, to tell dates from numbers.
    std::vector<bool> dateStyles;
    if (!stylesPart.empty()) {
        pugi::xml_document doc;
        if (!pkg.read(stylesPart, bytes, error) || !parseXml(bytes, doc, stylesPart, error))
            return Fail(error);
        const pugi::xml_node ss = doc.document_element();
        std::vector<std::pair<unsigned, bool>> custom;
        for (pugi::xml_node f : child(ss, "numFmts").children())
            if (named(f, "numFmt"))
                custom.emplace_back(f.attribute("numFmtId").as_uint(),
                                    isDateFormatCode(f.attribute("formatCode").as_string()));
        // A cell names its style by position among the xf elements, so each of them must add
        // exactly one entry.
        for (pugi::xml_node xf : child(ss, "cellXfs").children()) {
            if (!named(xf, "xf"))
                continue;
            const unsigned id = xf.attribute("numFmtId").as_uint();
            bool isDate = isDateFormatId(id);
            // A format defined in the file overrides what its id alone suggests.
            for (const auto& [customId, customDate] : custom)
                if (customId == id)
                    isDate = customDate;
            dateStyles.push_back(isDate);
        }
    }

    pugi::xml_document sheet;
    if (!pkg.read(sheetPart, bytes, error) || !parseXml(bytes, sheet, sheetPart, error))
        return Fail(error);
    unsigned rowNumber = 0;  // one-based, of the row last seen
    for (pugi::xml_node row : child(sheet.document_element(), "sheetData").children()) {
        if (!named(row, "row"))
            continue;
        unsigned number = 0;
        // A row without a usable number follows the one before: after row 5 it is row 6.
        rowNumber = parseUnsigned(row.attribute("r").as_string(), number) && number > 0
                        ? number
                        : rowNumber + 1;
        // Goes on instead of stopping, since a later row may carry a smaller number.
        if (rowNumber > rows)
            continue;
        int column = -1;
        for (pugi::xml_node c : row.children()) {
            if (!named(c, "c"))
                continue;
            const pugi::xml_attribute ref = c.attribute("r");
            // A cell without a reference stands right of the one before: after "C7", column 2, it
            // gets column 3.
            column = ref ? referenceColumn(ref.value()) : column + 1;
            // Columns beyond the limit are ignored, but a reference that cannot be read fails the
            // sheet, as the place of its value is unknown.
            if (column < 0 || column >= static_cast<int>(MAX_COLUMNS)) {
                if (column < 0 && ref)
                    return Fail("a cell of row " + std::to_string(rowNumber) +
                                " has an invalid reference");
                continue;
            }
            const std::string_view type = c.attribute("t").as_string();
            const pugi::xml_node v = child(c, "v");
            CELL cell;
            bool shared = false;
            // Has to come before the test for a value, because inline text sits in "is" and not in
            // "v".
            if (type == "inlineStr") {
                cell.kind = CELL_TEXT;
                cell.text = stringItemText(child(c, "is"));
            } else if (!v) {
                continue;  // a formatted blank
            } else if (type == "s") {
                unsigned index = 0;
                if (!parseUnsigned(v.text().get(), index) || index >= strings.size())
                    return Fail("cell " + cellName(rowNumber - 1, column) +
                                " names a shared string that does not exist");
                if (tooLong[index])
                    return Fail("cell " + cellName(rowNumber - 1, column) + " holds more than " +
                                std::to_string(MAX_CELL_CHARS) + " characters");
                cell.kind = CELL_TEXT;
                cell.text = CSheetText(strings[index]);
                shared = true;
            } else if (type == "str") {
                cell.kind = CELL_TEXT;
                cell.text = decodeEscapes(v.text().get());
            } else if (type == "b") {
                cell.kind = CELL_BOOLEAN;
                cell.number = std::string_view(v.text().get()) == "1" ? 1 : 0;
            } else if (type == "e") {
                cell.kind = CELL_ERROR;
                cell.text = std::string(v.text().get());
            } else if (type == "d") {
                cell.kind = CELL_DATE;
                std::string date = v.text().get();
                // Brings an ISO date into the form serialText writes: "2024-01-31T08:30:00"
                // becomes "2024-01-31 08:30:00".
                std::replace(date.begin(), date.end(), 'T', ' ');
                cell.text = std::move(date);
            } else {
                std::string_view digits = v.text().get();
                double number = 0;
                // from_chars ignores the locale, so the decimal point of the file is understood
                // everywhere.
                const auto r =
                    std::from_chars(digits.data(), digits.data() + digits.size(), number);
                if (r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
                    cell.kind = CELL_TEXT;  // not a number after all: keep what it says
                    cell.text = std::string(digits);
                } else {
                    cell.kind = CELL_NUMBER;
                    cell.number = number;
                    // A cell without a style attribute gets style 0.
                    const unsigned style = c.attribute("s").as_uint();
                    std::string date;
                    // A number in a date style that serialText refuses, such as -1, stays a
                    // number. An accepted one keeps its serial in number beside the text.
                    if (style < dateStyles.size() && dateStyles[style] &&
                        serialText(number, date1904, date)) {
                        cell.kind = CELL_DATE;
                        cell.text = std::move(date);
                    }
                }
            }
            if (!SetCell(rowNumber - 1, static_cast<unsigned>(column), std::move(cell), shared))
                return false;
        }
    }
    return true;
}
