/*
 * Reads a send job from a tab-separated listing line, a parameter text, a queue file or a
 * fixed-size binary block into one set of fields, and writes it back as that block or as a local
 * line. Two row tables tie keys and listing letters to fields, so the text parsers share them. The
 * text parsers store the raw values first and then call normalise, which derives codes, times,
 * state and destination. A single destination stays in the text fields until ownDests moves it
 * into a list. Page size and fine flag are handed to the attachment list once attach() has created
 * it.
 */
#include "common/internal/faxsendfiledata.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <utility>

#include "common/faxerrorhelper.h"
#include "common/internal/faxrecordtext.h"
#include "common/internal/localtimes.h"
#include "ifaxoptionconfig.h"
#include "platform/littleendian.h"
#include "platform/text.h"
#include "resources/stringids.h"

using fax::text::cutUtf8;
using fax::text::equalsNoCase;
using fax::text::scanText;
using fax::text::toInt;
using fax::text::trim;

namespace {
// Offset of the first line that begins with key; npos when no line does.
std::size_t lineStarting(const std::string& text, std::string_view key) {
    // Moves from line start to line start: find stops at the newline and the loop's increment
    // steps past it. A key in the middle of a line is therefore not found.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, key.size(), key) == 0)
            return at;
        at = text.find('\n', at);
        if (at == std::string::npos)
            break;
    }
    return std::string::npos;
}

// The index is the state code. kStateLetters must keep the same order, since listing lines give
// the letter and parameter texts the name: 'R' and "ACTIVE" both mean 6.
constexpr const char* kStateNames[] = {"UNDEFINED", "SUSPENDED", "PENDING", "SLEEPING", "BLOCKED",
                                       "READY",     "ACTIVE",    "DONE",    "FAILED"};
constexpr char kStateLetters[] = {'?', 'T', 'P', 'S', 'B', 'W', 'R', 'D', 'F'};
// The position of a text here and in kPageChopTexts is the code kept in the record and written to
// the offline block, so reordering would change the meaning of stored blocks.
constexpr const char* kNotifyTexts[] = {"NONE", "DONE", "REQUEUE", "DONE+REQUEUE"};
constexpr const char* kPageChopTexts[] = {"DEFAULT", "NONE", "ALL", "LAST"};
// Indexed by priority class. The limits in getPriorityClass match: 199 reads back as 0, 127 as 1
// and 110 as 2.
constexpr int kPriorityValues[] = {199, 127, 110};

// Widths of the parsers' buffers; longer input is cut, never written past.
constexpr std::size_t kListLineMax = 2047;
constexpr std::size_t kDocumentTypeMax = 9;
constexpr std::size_t kDocumentPathMax = 99;

// Message for a document path that does not fit the offline block.

template <std::size_t N>
int indexOf(const char* const (&table)[N], std::string_view text) {
    // An unknown or empty text gives 0, the same as the first entry: "NONE" for notify, "DEFAULT"
    // for page chop.
    for (std::size_t i = 0; i < N; ++i)
        if (text == table[i])
            return static_cast<int>(i);
    return 0;
}

// "YYYY.MM.DD hh:mm:ss" as local time; 0 when it does not read.
std::int64_t dottedTime(std::string_view text) {
    // The server's own form, digits in every place, needs no scanner.
    static constexpr std::string_view kShape = "0000.00.00 00:00:00";
    // A '0' in the shape stands for any digit; every other character must match exactly. Only then
    // may the digits be read by position without further checks.
    if (text.size() == kShape.size() &&
        std::equal(kShape.begin(), kShape.end(), text.begin(), [](char shape, char c) {
            return shape == '0' ? c >= '0' && c <= '9' : c == shape;
        })) {
        // Reads a run of digits: in "2024.03.05 14:07:09", at(5, 2) takes "03" and gives 3.
        const auto at = [&text](std::size_t pos, std::size_t width) {
            int value = 0;
            for (std::size_t i = pos; i < pos + width; ++i)
                value = value * 10 + (text[i] - '0');
            return value;
        };
        return fax::records::localSeconds(at(0, 4), at(5, 2), at(8, 2), at(11, 2), at(14, 2),
                                          at(17, 2));
    }
    // The slower way also takes shorter numbers. Year, month and day are enough; parts not read
    // stay 0, so "2024.3.5" means midnight.
    int v[6] = {};
    if (scanText(text, "%4d.%2d.%2d %2d:%2d:%2d", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})
            .count < 3)
        return 0;
    return fax::records::localSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
}

// Zero stands both for "NOW" and for a text that does not read, so a broken time sends at once.
std::int64_t parseSendTime(std::string_view text, int mode) {
    if (text == "NOW")
        return 0;
    switch (mode) {
        // Digits without separators. Five values suffice because the seconds may be missing:
        // "202403051407" is 14:07:00.
        case CFaxSendFileData::MODE_PARAM: {
            int v[6] = {};
            if (scanText(text, "%4d%2d%2d%2d%2d%2d", {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]})
                    .count < 5)
                return 0;
            return fax::records::localSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        case CFaxSendFileData::MODE_QUEUE:
            return fax::text::toInt64(text);
        default:
            return dottedTime(text);
    }
}

// Gives a span in seconds, not a point in time. The parameter form already is a span; the other
// two hold a moment, from which the send time is taken off.
std::int64_t parseKillTime(std::string_view text, int mode, std::int64_t sendTime) {
    switch (mode) {
        case CFaxSendFileData::MODE_PARAM: {
            int v[3] = {};
            if (scanText(text, "%2d%2d%2d", {&v[0], &v[1], &v[2]}).count < 1)
                return 0;
            // "020130" is 2 days, 1 hour and 30 minutes: 172800 + 3600 + 1800 = 178200 seconds.
            // One value is enough, the others then count as 0.
            return static_cast<std::int64_t>(v[0]) * 86400 + v[1] * 3600 + v[2] * 60;
        }
        case CFaxSendFileData::MODE_QUEUE:
            return text.empty() ? 0 : fax::text::toInt64(text) - sendTime;
        default: {
            // Zero here means unreadable; subtracting from it would give a negative span.
            const std::int64_t t = dottedTime(text);
            return t ? t - sendTime : 0;
        }
    }
}

}  // namespace

namespace fax::records {
// A list's place in the offline block (a type of its own, not file-local: the record's
// destination columns hold it).
struct OfflineList {
    std::size_t offset, width;
};
}  // namespace fax::records

namespace {

// Offline block: offsets and widths.
namespace block {
using ListField = fax::records::OfflineList;
// The lists lie end to end: the voices start at 25600 and are 1024 wide, ending at 26624, where
// the document path begins. Writing and reading share these numbers, and changing one makes
// existing blocks unreadable.
constexpr ListField kNumbers{0, 1024}, kReceivers{1024, 1024}, kExternals{2048, 1024},
    kPasswords{3072, 1024}, kSubaddresses{4096, 1024}, kCompanies{5120, 10240},
    kLocations{15360, 10240}, kVoices{25600, 1024};
constexpr std::size_t kDocumentPath = 26624, kDocumentPathWidth = 128;
// Each offset is the previous one plus that field's width, which for texts is repeated in
// writeOffline and readOffline. The send time takes eight bytes, 29128 to 29135, so the cover page
// starts at 29136.
constexpr std::size_t kPageLength = 26752, kPageWidth = 26756, kChopThreshold = 26760,
                      kDesiredBr = 26764, kFurther1 = 26768, kDesiredEc = 26772, kDesiredSt = 26776,
                      kFurther2 = 26780, kDoneOp = 26784, kJobTag = 27296, kMinBr = 27808,
                      kModem = 27812, kPageChop = 27940, kFurtherText = 27944, kRetryTime = 28072,
                      kTagline = 28076, kTsi = 28588, kUseXvRes = 28716, kMailAddr = 28720,
                      kFaxNumber = 28848, kSender = 28976, kKillTime = 29104, kMaxDials = 29108,
                      kMaxTries = 29112, kNotify = 29116, kFine = 29120, kSchedPri = 29124,
                      kSendTime = 29128, kCoverPage = 29136, kFromCompany = 29264,
                      kFromLocation = 29392, kFromVoice = 29520, kComments = 29648,
                      kRegarding = 30672, kCoverFlag = 31184;

// The cast keeps the bit pattern, so negative values such as -1 come back unchanged from getInt32.
void putInt32(unsigned char* b, std::size_t offset, std::int32_t value) {
    fax::le::put32(b + offset, static_cast<std::uint32_t>(value));
}

std::int32_t getInt32(const unsigned char* b, std::size_t offset) {
    return static_cast<std::int32_t>(fax::le::get32(b + offset));
}

void putInt64(unsigned char* b, std::size_t offset, std::int64_t value) {
    fax::le::put64(b + offset, static_cast<std::uint64_t>(value));
}

std::int64_t getInt64(const unsigned char* b, std::size_t offset) {
    return static_cast<std::int64_t>(fax::le::get64(b + offset));
}

// Stores the bits of the float and not a rounded number: 3.0 goes in as 0x40400000. Copying with
// memcpy avoids reading a float through an integer pointer.
void putFloat(unsigned char* b, std::size_t offset, float value) {
    std::uint32_t u;
    std::memcpy(&u, &value, 4);
    putInt32(b, offset, static_cast<std::int32_t>(u));
}

float getFloat(const unsigned char* b, std::size_t offset) {
    const auto u = static_cast<std::uint32_t>(getInt32(b, offset));
    float value;
    std::memcpy(&value, &u, 4);
    return value;
}

// System-code-page bytes, cut at a character boundary to leave room for the zero.
void putBytes(unsigned char* b, std::size_t offset, std::size_t width, std::string_view bytes) {
    // No zero is written here. The last byte of the field is left alone and is zero only because
    // writeOffline clears the block first.
    const std::string_view cut = fax::records::cutSystemBytes(bytes, width - 1);
    std::memcpy(b + offset, cut.data(), cut.size());
}

void putText(unsigned char* b, std::size_t offset, std::size_t width, std::string_view text) {
    // Converted before it is cut, since the width counts bytes of the system code page and not of
    // UTF-8.
    putBytes(b, offset, width, fax::records::toSystemBytes(text));
}

std::string getText(const unsigned char* b, std::size_t offset, std::size_t width) {
    const char* start = reinterpret_cast<const char*>(b + offset);
    // A field filled to the last byte has no zero; its width then ends the text, so reading does
    // not run into the next field.
    const void* zero = std::memchr(start, 0, width);
    const std::size_t length = zero ? static_cast<const char*>(zero) - start : width;
    return fax::records::fromSystemBytes(std::string_view(start, length));
}

// One list field holds the values of all destinations, separated by newlines: "100" and "200"
// become "100\n200". An item must not contain a newline itself, because getList splits at each
// one.
void putList(unsigned char* b, ListField field, const std::vector<std::string>& items) {
    std::vector<std::string> bytes;
    bytes.reserve(items.size());
    for (const std::string& item : items)
        bytes.push_back(fax::records::toSystemBytes(item));
    putBytes(b, field.offset, field.width,
             fax::records::joinList(bytes, '\n', static_cast<int>(field.width - 1)));
}

// Mirror of putList: the bytes are split first and each piece is converted afterwards.
std::vector<std::string> getList(const unsigned char* b, ListField field) {
    std::vector<std::string> items;
    const char* start = reinterpret_cast<const char*>(b + field.offset);
    const void* zero = std::memchr(start, 0, field.width);
    const std::size_t length = zero ? static_cast<const char*>(zero) - start : field.width;
    for (const std::string& piece : fax::records::splitList(std::string(start, length), '\n'))
        items.push_back(fax::records::fromSystemBytes(piece));
    return items;
}
}  // namespace block

}  // namespace

// A numeric field with its letter in the listing format, its key in parameter texts and its key in
// queue files. Letter 0 keeps the field out of listings.
struct CFaxSendFileData::NumberRow {
    char letter;
    const char* param;
    const char* queue;
    int CFaxSendFileData::*field;
};

// Like NumberRow, but the value goes into a numbered slot of m_texts instead of a member.
struct CFaxSendFileData::TextRow {
    char letter;
    const char* param;
    const char* queue;
    std::size_t text;
};

// A destination field and its place in the offline block. The numbers come first: they count
// the destinations.
struct CFaxSendFileData::DestColumn {
    std::string DEST_DATA::*field;
    block::ListField offline;
};

const std::vector<CFaxSendFileData::DestColumn>& CFaxSendFileData::destColumns() {
    static const std::vector<DestColumn> columns = {
        {&DEST_DATA::number, block::kNumbers},          {&DEST_DATA::receiver, block::kReceivers},
        {&DEST_DATA::external, block::kExternals},      {&DEST_DATA::password, block::kPasswords},
        {&DEST_DATA::subaddress, block::kSubaddresses}, {&DEST_DATA::company, block::kCompanies},
        {&DEST_DATA::location, block::kLocations},      {&DEST_DATA::voice, block::kVoices},
    };
    return columns;
}

// Row order is column order: getListFormat asks for the fields in this order and readListLine
// reads them in it. A row without a letter takes no column.
const std::vector<CFaxSendFileData::NumberRow>& CFaxSendFileData::numberRows() {
    static const std::vector<NumberRow> rows = {
        {'E', "BEGBR", "desiredbr", &CFaxSendFileData::m_desiredbr},
        {'G', "BEGST", "desiredst", &CFaxSendFileData::m_desiredst},
        {'K', "USEECM", "desiredec", &CFaxSendFileData::m_desiredec},
        {'Q', "MINBR", "minbr", &CFaxSendFileData::m_minbr},
        {'b', "NTRIES", "ntries", &CFaxSendFileData::m_ntries},
        {'d', "TOTDIALS", "totdials", &CFaxSendFileData::m_totdials},
        {'f', "NDIALS", "ndials", &CFaxSendFileData::m_ndials},
        {'g', "GROUPID", "groupid", &CFaxSendFileData::m_groupid},
        {'i', "SCHEDPRI", "schedpri", &CFaxSendFileData::m_schedpri},
        {'j', "JOBID", "jobid", &CFaxSendFileData::m_jobid},
        {'l', "PAGELENGTH", "pagelength", &CFaxSendFileData::m_pagelength},
        {'p', "NPAGES", "npages", &CFaxSendFileData::m_npages},
        {'q', "RETRYTIME", "retrytime", &CFaxSendFileData::m_retrytime},
        {'t', "TOTTRIES", "tottries", &CFaxSendFileData::m_tottries},
        {'u', "MAXTRIES", "maxtries", &CFaxSendFileData::m_maxtries},
        {'w', "PAGEWIDTH", "pagewidth", &CFaxSendFileData::m_pagewidth},
        {'x', "MAXDIALS", "maxdials", &CFaxSendFileData::m_maxdials},
        {'y', "TOTPAGES", "totpages", &CFaxSendFileData::m_totpages},
        {0, "USEXVRES", "usexvres", &CFaxSendFileData::m_usexvres},
    };
    return rows;
}

// These columns follow the numeric ones in a listing. A new lettered row changes the requested
// format and the parser together, as both walk the table.
const std::vector<CFaxSendFileData::TextRow>& CFaxSendFileData::textRows() {
    static const std::vector<TextRow> rows = {
        {'A', "SUBADDR", "subaddr", TEXT_SUBADDR},
        {'B', "PASSWD", "passwd", TEXT_PASSWD},
        {'C', "TOCOMPANY", "company", TEXT_COMPANY},
        {'F', "TAGLINE", "tagline", TEXT_TAGLINE},
        {'J', "JOBINFO", "jobtag", TEXT_JOBTAG},
        {'L', "TOLOCATION", "location", TEXT_LOCATION},
        {'M', "NOTIFYADDR", "mailaddr", TEXT_MAILADDR},
        {'O', "USECONTCOVER", "useccover", TEXT_USECCOVER},
        {'R', "TOUSER", "receiver", TEXT_RECEIVER},
        {'S', "FROMUSER", "sender", TEXT_SENDER},
        {'U', "CHOPTHRESHOLD", "chopthreshold", TEXT_CHOPTHRESHOLD},
        {'V', "DONEOP", "doneop", TEXT_DONEOP},
        {'W', "COMMID", "commid", TEXT_COMMID},
        {'X', "JOBTYPE", "jobtype", TEXT_JOBTYPE},
        {'a', "STATE", "state", TEXT_STATE},
        {'c', "CLIENT", "client", TEXT_CLIENT},
        {'e', "EXTERNAL", "external", TEXT_EXTERNAL},
        {'h', "PAGECHOP", "pagechop", TEXT_PAGECHOP},
        {'k', "LASTTIME", "killtime", TEXT_KILLTIME},
        {'m', "MODEM", "modem", TEXT_MODEM},
        {'n', "NOTIFY", "notify", TEXT_NOTIFY},
        {'o', "OWNER", "owner", TEXT_OWNER},
        {'r', "VRES", "resolution", TEXT_RESOLUTION},
        {'v', "DIALSTRING", "number", TEXT_NUMBER},
        {'z', "SENDTIME", "tts", TEXT_TTS},
        {'s', "STATUS", "status", TEXT_STATUS},
        {0, "FAXNUMBER", "faxnumber", TEXT_FAXNUMBER},
        {0, "FROMCOMPANY", "fromcompany", TEXT_FROMCOMPANY},
        {0, "FROMLOCATION", "fromlocation", TEXT_FROMLOCATION},
        {0, "FROMVOICE", "fromvoice", TEXT_FROMVOICE},
        {0, "TOVOICE", "voice", TEXT_VOICE},
        {0, "TSI", "tsi", TEXT_TSI},
        {0, "REGARDING", "regarding", TEXT_REGARDING},
        {0, "COMMENTS", "comments", TEXT_COMMENTS},
    };
    return rows;
}

// Starts with "%E\t%G\t%K\t". Each field ends with a tab, the last one included. Built on the
// first call and kept.
const std::string& CFaxSendFileData::getListFormat() {
    static const std::string format = [] {
        std::string f;
        for (const NumberRow& row : numberRows())
            if (row.letter) {
                f.push_back('%');
                f.push_back(row.letter);
                f.push_back('\t');
            }
        for (const TextRow& row : textRows())
            if (row.letter) {
                f.push_back('%');
                f.push_back(row.letter);
                f.push_back('\t');
            }
        return f;
    }();
    return format;
}

CFaxSendFileData::CFaxSendFileData() = default;
CFaxSendFileData::~CFaxSendFileData() = default;

// Null data asks for a new object, which the caller then owns. When the line is refused the result
// is null and an object passed in is unchanged, since the checks come before the first write.
CFaxSendFileData* CFaxSendFileData::parseListLine(CFaxSendFileData* data, const std::string& line) {
    return readListLine(data, line, data == nullptr);
}

// For an object just constructed: its contents are treated as disposable, where parseListLine
// would keep the destinations of an object passed to it.
bool CFaxSendFileData::parseNewListLine(CFaxSendFileData* made, const std::string& line) {
    return readListLine(made, line, true) != nullptr;
}

// Fresh: data is null or just made, so nothing of it is kept.
CFaxSendFileData* CFaxSendFileData::readListLine(CFaxSendFileData* data, const std::string& line,
                                                 bool fresh) {
    // A job line has at least the numeric fields, and a job number among them.
    static const auto [numericFields, jobIdField, listFields] = [] {
        // Counted once from the tables: 18 numeric columns, the job number at index 9, and 26
        // texts, 44 fields in all.
        std::size_t count = 0, jobId = 0, texts = 0;
        for (const NumberRow& row : numberRows()) {
            if (row.field == &CFaxSendFileData::m_jobid)
                jobId = count;
            if (row.letter)
                ++count;
        }
        for (const TextRow& row : textRows())
            if (row.letter)
                ++texts;
        return std::tuple(count, jobId, count + texts);
    }();
    // The fields of the format; what follows them is not read.
    std::array<std::string_view, 64> fields;
    // Capped by the array as well, so that more rows in the tables cannot make the callback write
    // past its end.
    const std::size_t wanted = std::min(fields.size(), listFields);
    std::size_t fieldCount = 0;
    // The fields are views into the caller's line, not copies. Returning false ends the walk once
    // the wanted number is reached.
    fax::records::forEachField(cutUtf8(line, kListLineMax), '\t', [&](std::string_view field) {
        fields[fieldCount++] = field;
        return fieldCount < wanted;
    });
    if (fieldCount < numericFields)
        return nullptr;
    // The job number must start with a digit after any blanks. Empty, negative or worded values
    // mark a line that is not a job.
    const std::string_view jobId = fields[jobIdField];
    const std::size_t digit = jobId.find_first_not_of(fax::text::kLineBlanks);
    if (digit == std::string_view::npos || jobId[digit] < '0' || jobId[digit] > '9')
        return nullptr;
    // A reused object still has its destination in the text fields, which are about to be
    // overwritten. ownDests moves it into the list first, and normalise then appends the new one.
    if (!data)
        data = new CFaxSendFileData;
    else if (!fresh)
        data->ownDests();
    // Form 0 says that only a listing line is known; newResend then has the full parameters read
    // before it uses the raw text.
    data->m_form = 0;
    std::size_t next = 0;
    for (const NumberRow& row : numberRows()) {
        if (!row.letter)
            continue;
        if (next >= fieldCount)
            break;
        // toInt skips the leading blanks and stops at the first byte after the digits.
        data->*row.field = toInt(fields[next++]);
    }
    // The texts, trimmed, as places in the line. Status and job type are kept translated: they
    // are made first, so that the buffer is made once with room for them.
    std::array<std::pair<std::size_t, std::string_view>, TEXT_COUNT> texts;
    std::size_t count = 0;
    std::string status, jobType;
    bool statusDiffers = false, jobTypeDiffers = false;
    for (const TextRow& row : textRows()) {
        if (!row.letter)
            continue;
        // A line may stop after the numeric fields; the remaining texts are then not set from it.
        if (next >= fieldCount)
            break;
        const std::string_view text = fax::text::trimView(fields[next++]);
        texts[count++] = {row.text, text};
        if (row.text == TEXT_STATUS && !text.empty()) {
            status.assign(text);
            // Translates in place. Comparing afterwards shows whether the result needs space of
            // its own or the piece of the line will do.
            fax::records::translateSendFaxReason(status);
            statusDiffers = status != text;
        } else if (row.text == TEXT_JOBTYPE && !text.empty()) {
            jobType.assign(text);
            fax::records::translateJobtype(jobType);
            jobTypeDiffers = jobType != text;
        }
    }
    const std::size_t room =
        (statusDiffers ? status.size() : 0) + (jobTypeDiffers ? jobType.size() : 0);
    if (fresh)
        data->m_texts.reset(line, room);
    else
        data->m_texts.setSource(line, room);
    // The pieces still point into the caller's line. Each is moved to the same offset in the kept
    // source, for example 40 characters in, so the record does not depend on the caller's string.
    const std::string_view source = data->m_texts.source();
    for (std::size_t i = 0; i < count; ++i) {
        // An empty piece is passed on as it is, because its pointer need not lie within the line
        // and the subtraction would then be meaningless.
        const std::string_view text = texts[i].second;
        data->m_texts.set(
            texts[i].first,
            text.empty()
                ? text
                : source.substr(static_cast<std::size_t>(text.data() - line.data()), text.size()));
    }
    // Set after the loop, so that the translated texts replace the raw ones stored there.
    if (statusDiffers)
        data->m_texts.set(TEXT_STATUS, status);
    if (jobTypeDiffers)
        data->m_texts.set(TEXT_JOBTYPE, jobType);
    data->normalise(MODE_LIST);
    return data;
}

// Null data asks for a new object; otherwise the given one is refilled and returned. Unlike
// parseListLine it does not refuse a text, not even an empty one.
CFaxSendFileData* CFaxSendFileData::parseParamText(CFaxSendFileData* data,
                                                   const std::string& text) {
    if (!data)
        data = new CFaxSendFileData;
    data->parseLines(text, MODE_PARAM);
    return data;
}

CFaxSendFileData* CFaxSendFileData::parseQueueFile(CFaxSendFileData* data,
                                                   const std::string& text) {
    if (!data)
        data = new CFaxSendFileData;
    data->parseLines(text, MODE_QUEUE);
    return data;
}

// Replaces destinations, attachments and source text. Numeric fields whose key is absent from the
// new text keep their former values.
void CFaxSendFileData::parseLines(const std::string& text, int mode) {
    // Has to come before normalise, which would otherwise find the old destination and add the new
    // one as a second.
    clearDests();
    if (m_attach)
        m_attach->clear();
    // The kept copy has to exist before the lines are read, because values are stored as ranges of
    // it.
    m_texts.setSource(text);
    m_form = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t lineStart = start;
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Accepts CRLF text as well. Only the end of the line is shortened, so offsets into the
        // kept text still hold.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string key, value;
        if (!fax::records::parseJobParam(line, key, value))
            continue;
        // The value as its place in the kept text when it stands there as it is.
        const std::size_t at = value.empty() ? std::string::npos : line.find(value);
        // lineStart plus at is the position in the whole text: a line starting at 100 with its
        // value at 7 is stored as a range from 107.
        storeKeyValue(key,
                      at == std::string::npos
                          ? std::string_view(value)
                          : m_texts.source().substr(lineStart + at, value.size()),
                      mode);
    }
    // Run after the last line, since lines come in any order and one derived value may need
    // another, as the kill time needs the send time.
    normalise(mode);
    m_texts.shrink();
}

// Document keys are handled first, then the text table and the number table; the first match wins.
// An unknown key gives false, which parseLines ignores.
bool CFaxSendFileData::storeKeyValue(const std::string& key, std::string_view value, int mode) {
    if (equalsNoCase(key, "DOCUMENT")) {
        // Two blank-separated words: the document type and its path on the server.
        std::string words[2];
        // Blanks before each word are skipped and anything after the second word is ignored. A
        // missing word stays empty.
        std::size_t pos = 0;
        for (std::string& word : words) {
            pos = value.find_first_not_of(" \t", pos);
            if (pos == std::string::npos)
                break;
            // find_first_of gives npos for a word that ends the value; the minimum turns that into
            // the value's length.
            const std::size_t end = std::min(value.find_first_of(" \t", pos), value.size());
            word = value.substr(pos, end - pos);
            pos = end;
        }
        const std::string type = trim(cutUtf8(words[0], kDocumentTypeMax));
        const std::string path = trim(cutUtf8(words[1], kDocumentPathMax));
        // Other document types are accepted without adding an attachment.
        if (equalsNoCase(type, "TIFF")) {
            // Looks at the resolution stored so far, so it counts for this item only if its line
            // came earlier. normalise sets the flag of the list again from the final text.
            if (m_texts.view(TEXT_RESOLUTION) == "196")
                attach().setFine(1);
            attach().addServerDocument(path, attach().getFine());
        }
        return true;
    }
    if (equalsNoCase(key, "!tiff")) {
        // Keeps what follows the last slash: "a/b/c.tif" gives "c.tif". If nothing is left, the
        // key goes on to the tables, where it has no row, and the result is false.
        const std::size_t slash = value.rfind('/');
        const std::string name = trim(slash == std::string::npos ? value : value.substr(slash + 1));
        if (!name.empty()) {
            attach().addServerDocument(name, attach().getFine());
            return true;
        }
    }
    const bool queue = mode == MODE_QUEUE;
    for (const TextRow& row : textRows()) {
        if (equalsNoCase(key, queue ? row.queue : row.param)) {
            m_texts.set(row.text, value);
            return true;
        }
    }
    for (const NumberRow& row : numberRows()) {
        if (equalsNoCase(key, queue ? row.queue : row.param)) {
            this->*row.field = toInt(value);
            return true;
        }
    }
    return false;
}

// The external number is copied as it stands, even when empty; filling it in is left to getDest.
IFaxSendFileData::DEST_DATA CFaxSendFileData::fieldsDest() const {
    DEST_DATA dest;
    dest.number = m_texts.get(TEXT_NUMBER);
    dest.subaddress = m_texts.get(TEXT_SUBADDR);
    dest.receiver = m_texts.get(TEXT_RECEIVER);
    dest.company = m_texts.get(TEXT_COMPANY);
    dest.location = m_texts.get(TEXT_LOCATION);
    dest.voice = m_texts.get(TEXT_VOICE);
    dest.external = m_texts.get(TEXT_EXTERNAL);
    dest.password = m_texts.get(TEXT_PASSWD);
    return dest;
}

// Call this before changing the list. It turns the destination held in the text fields into the
// first element, so index 0 means the same before and after. From then on the text fields no
// longer affect it.
std::vector<IFaxSendFileData::DEST_DATA>& CFaxSendFileData::ownDests() {
    if (!m_dests)
        m_dests = std::make_unique<std::vector<DEST_DATA>>();
    if (m_fieldsDest) {
        m_fieldsDest = false;
        m_dests->insert(m_dests->begin(), fieldsDest());
    }
    return *m_dests;
}

// Creates the list on first use and hands it the page size and fine flag known by then. Values
// read later must be passed on separately, as normalise and readOffline do for the page size.
CFaxSendAttachFile& CFaxSendFileData::attach() {
    if (!m_attach) {
        m_attach = std::make_unique<CFaxSendAttachFile>();
        m_attach->setPageSize(m_pagelength, m_pagewidth);
        m_attach->setFine(m_fine);
    }
    return *m_attach;
}

// Once a list exists, its flag is the one that is set; m_fine only holds the value until then.
void CFaxSendFileData::setFine(int fine) {
    if (m_attach)
        m_attach->setFine(fine);
    else
        m_fine = fine;
}

// Derives codes and times from the raw texts for all text forms. The mode matters because the
// forms spell cover flag, times and state differently.
void CFaxSendFileData::normalise(int mode) {
    // The job's own destination; a list of its own only when there are more.
    if (getDestCount() == 0)
        m_fieldsDest = true;
    else
        ownDests().push_back(fieldsDest());

    // The list may have been created by a document line before the page size lines were read.
    if (m_attach)
        m_attach->setPageSize(m_pagelength, m_pagewidth);
    const std::string_view cover = m_texts.view(TEXT_USECCOVER);
    if (mode == MODE_QUEUE)
        // Queue files keep the flag as a number.
        m_cover = toInt(cover) != 0 || cover == "YES";
    else
        m_cover = cover == "YES";
    m_notifyCode = indexOf(kNotifyTexts, m_texts.view(TEXT_NOTIFY));
    m_pageChopCode = indexOf(kPageChopTexts, m_texts.view(TEXT_PAGECHOP));
    // Sets the flag either way: a missing or different resolution also clears a flag set earlier.
    setFine(toInt(m_texts.view(TEXT_RESOLUTION)) == 196 ? 1 : 0);
    // Before the kill time, which is reckoned from it in the queue and listing forms.
    m_sendTime = parseSendTime(m_texts.view(TEXT_TTS), mode);
    m_killTime = parseKillTime(m_texts.view(TEXT_KILLTIME), mode, m_sendTime);

    // Parameter texts give a name, queue files a number and listings a letter, of which only the
    // first character counts. Whatever does not match, or a number outside 0 to 8, leaves state 0.
    const std::string_view state = m_texts.view(TEXT_STATE);
    m_state = 0;
    if (mode == MODE_PARAM) {
        for (int i = 0; i < 9; ++i)
            if (equalsNoCase(state, kStateNames[i]))
                m_state = i;
    } else if (mode == MODE_QUEUE) {
        const int n = toInt(state);
        m_state = n >= 0 && n <= 8 ? n : 0;
    } else if (!state.empty()) {
        for (int i = 0; i < 9; ++i)
            if (state.front() == kStateLetters[i])
                m_state = i;
    }
    // atof needs a terminating zero, which a view does not promise, hence the string. Text that is
    // no number gives 0.
    m_chopThreshold =
        static_cast<float>(std::atof(std::string(m_texts.view(TEXT_CHOPTHRESHOLD)).c_str()));
    // A listing line's texts are translated as it is read.
    if (mode == MODE_LIST)
        return;
    if (!m_texts.empty(TEXT_STATUS)) {
        std::string status = m_texts.get(TEXT_STATUS);
        fax::records::translateSendFaxReason(status);
        if (status != m_texts.view(TEXT_STATUS))
            m_texts.set(TEXT_STATUS, status);
    }
    if (!m_texts.empty(TEXT_JOBTYPE)) {
        std::string jobType = m_texts.get(TEXT_JOBTYPE);
        fax::records::translateJobtype(jobType);
        if (jobType != m_texts.view(TEXT_JOBTYPE))
            m_texts.set(TEXT_JOBTYPE, jobType);
    }
}

// Edits the raw text and parses it again, so that the derived values follow. Without both lines,
// as after a listing line or an offline block, it returns false and changes nothing.
bool CFaxSendFileData::markFailed(const std::string& reason) {
    std::string text(m_texts.source());
    // Both lines are checked up front because replaceLine uses the found position without testing
    // it.
    if (lineStarting(text, "STATUS:") == std::string::npos ||
        lineStarting(text, "STATE:") == std::string::npos)
        return false;
    auto replaceLine = [&text](std::string_view key, const std::string& line) {
        // The newline stays in place, so the lines after it are untouched; on the last line the
        // rest of the text is replaced.
        const std::size_t start = lineStarting(text, key);
        const std::size_t end = text.find('\n', start);
        text.replace(start, end == std::string::npos ? std::string::npos : end - start, line);
    };
    // A reason of several lines must not add parameter lines of its own.
    std::string oneLine = reason;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
    replaceLine("STATE:", "STATE: UNDEFINED");
    replaceLine("STATUS:", "STATUS: " + oneLine);
    // The parse drops the current destinations and attachments and builds them again from the
    // text, so those added since the last parse are lost.
    parseParamText(this, text);
    return true;
}

int CFaxSendFileData::getResolution() {
    return fine() == 1 ? 196 : 98;
}

// The destination in the text fields counts as one even when all of its fields are blank.
unsigned CFaxSendFileData::getDestCount() {
    if (m_fieldsDest)
        return 1;
    return m_dests ? static_cast<unsigned>(m_dests->size()) : 0;
}

// An index out of range leaves the caller's object as it was.
void CFaxSendFileData::getDest(unsigned index, DEST_DATA* dest) {
    if (!dest || index >= getDestCount())
        return;
    *dest = getRawDest(index);
    // Filled in on the caller's copy only; the stored destination keeps its empty external number.
    if (dest->external.empty())
        dest->external = dest->number;
}

// Gives the stored values without the substitution of getDest, so writeOffline saves an empty
// external number as empty. A bad index gives a blank destination.
IFaxSendFileData::DEST_DATA CFaxSendFileData::getRawDest(unsigned index) const {
    if (m_fieldsDest)
        return index == 0 ? fieldsDest() : DEST_DATA();
    return m_dests && index < m_dests->size() ? (*m_dests)[index] : DEST_DATA();
}

// An index out of range is ignored, here and in removeDest.
void CFaxSendFileData::setDest(unsigned index, const DEST_DATA& dest) {
    std::vector<DEST_DATA>& dests = ownDests();
    if (index < dests.size())
        dests[index] = dest;
}

void CFaxSendFileData::addDest(const DEST_DATA& dest) {
    ownDests().push_back(dest);
}

void CFaxSendFileData::removeDest(unsigned index) {
    std::vector<DEST_DATA>& dests = ownDests();
    if (index < dests.size())
        dests.erase(dests.begin() + index);
}

void CFaxSendFileData::clearDests() {
    m_fieldsDest = false;
    m_dests.reset();
}

void CFaxSendFileData::setSingleDest(const DEST_DATA& dest) {
    clearDests();
    addDest(dest);
}

// Written in UTC without seconds: 1709647620 becomes "202403051407".
std::string CFaxSendFileData::getSendTimeText() {
    if (m_sendTime == 0)
        return "NOW";
    const std::time_t t = static_cast<std::time_t>(m_sendTime);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

// A job to be sent now has no time to add to, so the current time is the base: 600 then means ten
// minutes from now. The result is the low 32 bits of the new time.
unsigned CFaxSendFileData::addSendTime(std::int64_t seconds) {
    if (m_sendTime == 0)
        m_sendTime = static_cast<std::int64_t>(std::time(nullptr));
    m_sendTime += seconds;
    return static_cast<unsigned>(m_sendTime & 0xFFFFFFFF);
}

// Two digits each for days, hours and minutes, the form parseKillTime reads for parameters: 178200
// gives 2, 1 and 30, hence "020130". Odd seconds are dropped.
std::string CFaxSendFileData::getKillTimeText() {
    const std::int64_t days = m_killTime / 86400;
    const std::int64_t hours = m_killTime % 86400 / 3600;
    const std::int64_t minutes = m_killTime % 3600 / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld%02lld%02lld", static_cast<long long>(days),
                  static_cast<long long>(hours), static_cast<long long>(minutes));
    return text;
}

// Values between the three set by setPriorityClass fall into ranges: 111 to 127 is class 1,
// anything higher is 0 and anything lower is 2.
int CFaxSendFileData::getPriorityClass() {
    if (m_schedpri <= 110)
        return 2;
    if (m_schedpri <= 127)
        return 1;
    return 0;
}

void CFaxSendFileData::setPriorityClass(int priorityClass) {
    if (priorityClass >= 0 && priorityClass <= 2)
        m_schedpri = kPriorityValues[priorityClass];
}

std::string CFaxSendFileData::getNotifyText() {
    // The code may come unchecked from an offline block, so the range is tested before the table
    // is used; the same holds for the page chop text.
    return m_notifyCode >= 0 && m_notifyCode <= 3 ? kNotifyTexts[m_notifyCode] : "";
}

std::string CFaxSendFileData::getPageChopText() {
    return m_pageChopCode >= 0 && m_pageChopCode <= 3 ? kPageChopTexts[m_pageChopCode] : "";
}

void CFaxSendFileData::setNotifyAddr(const std::string& address) {
    // The word "null" in any case counts as no address.
    m_texts.set(TEXT_MAILADDR, equalsNoCase(address, "null") ? std::string_view() : address);
}

bool CFaxSendFileData::saveAsDefaults(IFaxOptionConfig* options) {
    if (!options)
        return false;
    IFaxOptionConfig::CFaxSendOptionData data;
    // The present options are read first, so that those not replaced below are written back
    // unchanged.
    options->getSendOptionData(data);
    // Whole hours only: 178200 seconds are stored as 49.
    data.killTime = static_cast<int>(m_killTime / 3600);
    data.maxDials = m_maxdials;
    data.maxTries = m_maxtries;
    data.notify = m_notifyCode;
    data.pageChop = m_pageChopCode;
    // The options keep the fine choice as a flag, not as the resolution in dpi.
    data.fine = getResolution() == 196 ? 1 : 0;
    options->setSendOptionData(data);
    return true;
}

// A job without any attachment list counts as pending too.
bool CFaxSendFileData::isAttachPending() {
    return !m_attach || !m_attach->hasServerDocument();
}

// Starting values for a job made from options. Page size, destinations and job number are left
// alone.
void CFaxSendFileData::setNewJobDefaults() {
    m_chopThreshold = 3.0f;
    m_desiredbr = m_desiredec = m_desiredst = m_minbr = m_retrytime = m_usexvres = -1;
    m_further1 = m_further2 = -1;
    m_texts.set(TEXT_DONEOP, {});
    m_texts.set(TEXT_TAGLINE, {});
    m_texts.set(TEXT_TSI, {});
    m_texts.set(TEXT_FURTHER, {});
    m_texts.set(TEXT_MODEM, "any");
}

std::string CFaxSendFileData::makeLocalLine(const std::string& ownerName) const {
    char head[256];
    // Fourteen numbers of at most 11 characters and 13 separators need 167 bytes, so the buffer
    // holds any values.
    std::snprintf(head, sizeof head, "%d\t%d\t%d/%d/%d\t%d/%d/%d\t%d/%d\t%d\t%d\t%d\t%d", m_jobid,
                  m_groupid, m_ndials, m_totdials, m_maxdials, m_ntries, m_tottries, m_maxtries,
                  m_npages, m_totpages, m_schedpri, m_pagewidth, m_desiredec, m_retrytime);
    std::string status = m_texts.get(TEXT_STATUS);
    // A line break in the status would split the record, which has to stay on one line.
    std::replace(status.begin(), status.end(), '\r', ' ');
    std::replace(status.begin(), status.end(), '\n', ' ');
    const auto text = [this](Text field) { return m_texts.view(field); };
    const std::string_view texts[] = {
        text(TEXT_SUBADDR),  text(TEXT_PASSWD),   text(TEXT_TAGLINE),
        text(TEXT_JOBTAG),   text(TEXT_MAILADDR), text(TEXT_RECEIVER),
        text(TEXT_SENDER),   text(TEXT_COMMID),   text(TEXT_STATE),
        text(TEXT_CLIENT),   text(TEXT_EXTERNAL), text(TEXT_PAGECHOP),
        text(TEXT_KILLTIME), text(TEXT_MODEM),    text(TEXT_NOTIFY),
        text(TEXT_OWNER),    ownerName,           text(TEXT_RESOLUTION),
        text(TEXT_NUMBER),   text(TEXT_TTS),      status};
    std::string line = head;
    line += '\t';
    // An empty text still gets its tab, so that the later columns keep their places.
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (i)
            line += '\t';
        line += texts[i];
    }
    return line;
}

// The buffer must hold kOfflineSize bytes. strictPath decides whether a path that cannot be stored
// stops the writing or is left blank.
bool CFaxSendFileData::writeOffline(unsigned char* b, bool strictPath) {
    using namespace block;
    // Supplies the terminating zero of each text and clears bytes that are not written below.
    std::memset(b, 0, kOfflineSize);
    const std::string path = m_attach ? m_attach->getDocumentPath() : std::string();
    const std::string pathBytes = fax::records::toSystemBytes(path);
    // At most 127 bytes leave room for the zero, and converting back must give the same path; a
    // cut or altered one would name a different file.
    const bool pathFits =
        pathBytes.size() < kDocumentPathWidth && fax::records::fromSystemBytes(pathBytes) == path;
    // Stops before any field is written, so the block is all zero when false is returned.
    if (!pathFits && strictPath) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED, fax::strid::PATH_TOO_LONG, path);
        return false;
    }
    const unsigned destCount = getDestCount();
    std::vector<DEST_DATA> dests(destCount);
    for (unsigned i = 0; i < destCount; ++i)
        dests[i] = getRawDest(i);
    std::vector<std::string> items(destCount);
    // Written by column: (100, A) and (200, B) fill the number list with "100\n200" and the
    // receiver list with "A\nB". The item vector is reused, as each pass overwrites every element.
    for (const DestColumn& column : destColumns()) {
        for (std::size_t i = 0; i < destCount; ++i)
            items[i] = dests[i].*column.field;
        putList(b, column.offline, items);
    }
    if (pathFits)
        putBytes(b, kDocumentPath, kDocumentPathWidth, pathBytes);
    // The size kept by the attachment list takes the place of the job's own values when there is a
    // list.
    int length = m_pagelength, width = m_pagewidth;
    if (m_attach)
        m_attach->getPageSize(&length, &width);
    putInt32(b, kPageLength, length);
    putInt32(b, kPageWidth, width);
    putFloat(b, kChopThreshold, m_chopThreshold);
    putInt32(b, kDesiredBr, m_desiredbr);
    putInt32(b, kFurther1, m_further1);
    putInt32(b, kDesiredEc, m_desiredec);
    putInt32(b, kDesiredSt, m_desiredst);
    putInt32(b, kFurther2, m_further2);
    putText(b, kDoneOp, 512, m_texts.view(TEXT_DONEOP));
    putText(b, kJobTag, 512, m_texts.view(TEXT_JOBTAG));
    putInt32(b, kMinBr, m_minbr);
    putText(b, kModem, 128, m_texts.view(TEXT_MODEM));
    putInt32(b, kPageChop, m_pageChopCode);
    putText(b, kFurtherText, 128, m_texts.view(TEXT_FURTHER));
    putInt32(b, kRetryTime, m_retrytime);
    putText(b, kTagline, 512, m_texts.view(TEXT_TAGLINE));
    putText(b, kTsi, 128, m_texts.view(TEXT_TSI));
    putInt32(b, kUseXvRes, m_usexvres);
    putText(b, kMailAddr, 128, m_texts.view(TEXT_MAILADDR));
    putText(b, kFaxNumber, 128, m_texts.view(TEXT_FAXNUMBER));
    putText(b, kSender, 128, m_texts.view(TEXT_SENDER));
    // The block has four bytes for the kill time, so only the low 32 bits are stored.
    putInt32(b, kKillTime, static_cast<std::int32_t>(m_killTime & 0xFFFFFFFF));
    putInt32(b, kMaxDials, m_maxdials);
    putInt32(b, kMaxTries, m_maxtries);
    putInt32(b, kNotify, m_notifyCode);
    putInt32(b, kFine, fine());
    putInt32(b, kSchedPri, m_schedpri);
    putInt64(b, kSendTime, m_sendTime);
    putText(b, kCoverPage, 128, m_texts.view(TEXT_COVERPAGE));
    putText(b, kFromCompany, 128, m_texts.view(TEXT_FROMCOMPANY));
    putText(b, kFromLocation, 128, m_texts.view(TEXT_FROMLOCATION));
    putText(b, kFromVoice, 128, m_texts.view(TEXT_FROMVOICE));
    putText(b, kComments, 1024, m_texts.view(TEXT_COMMENTS));
    putText(b, kRegarding, 512, m_texts.view(TEXT_REGARDING));
    putInt32(b, kCoverFlag, m_cover ? 1 : 0);
    return true;
}

// Expects a block of kOfflineSize bytes with the layout of writeOffline; the caller checks the
// size.
void CFaxSendFileData::readOffline(const unsigned char* b) {
    using namespace block;
    // There is no raw text after this, so markFailed returns false. Form 1 marks the parameters as
    // known, and newResend does not fetch them.
    m_texts.setSource({});
    m_form = 1;
    // Lists cut at different widths may hold fewer elements than the numbers, read first.
    clearDests();
    for (const DestColumn& column : destColumns()) {
        std::vector<std::string> items = getList(b, column.offline);
        // The number column is first in the table and fixes how many destinations there are.
        // Surplus items of the other columns are dropped and missing ones stay empty.
        if (column.field == &DEST_DATA::number)
            ownDests().resize(items.size());
        for (std::size_t i = 0; i < items.size() && i < getDestCount(); ++i)
            (*m_dests)[i].*column.field = std::move(items[i]);
    }
    // Set before attach() below, which passes the flag to a newly created list.
    setFine(getInt32(b, kFine));
    const std::string path = getText(b, kDocumentPath, kDocumentPathWidth);
    if (!path.empty())
        attach().addFaxFile(path);
    m_pagelength = getInt32(b, kPageLength);
    m_pagewidth = getInt32(b, kPageWidth);
    // A list created above got the page size from before the block's values were read, so it is
    // given the new one.
    if (m_attach)
        m_attach->setPageSize(m_pagelength, m_pagewidth);
    m_chopThreshold = getFloat(b, kChopThreshold);
    m_desiredbr = getInt32(b, kDesiredBr);
    m_further1 = getInt32(b, kFurther1);
    m_desiredec = getInt32(b, kDesiredEc);
    m_desiredst = getInt32(b, kDesiredSt);
    m_texts.set(TEXT_DONEOP, getText(b, kDoneOp, 512));
    m_texts.set(TEXT_JOBTAG, getText(b, kJobTag, 512));
    m_minbr = getInt32(b, kMinBr);
    m_texts.set(TEXT_MODEM, getText(b, kModem, 128));
    m_pageChopCode = getInt32(b, kPageChop);
    m_texts.set(TEXT_FURTHER, getText(b, kFurtherText, 128));
    m_retrytime = getInt32(b, kRetryTime);
    m_texts.set(TEXT_TAGLINE, getText(b, kTagline, 512));
    m_texts.set(TEXT_TSI, getText(b, kTsi, 128));
    m_usexvres = getInt32(b, kUseXvRes);
    m_texts.set(TEXT_MAILADDR, getText(b, kMailAddr, 128));
    m_texts.set(TEXT_FAXNUMBER, getText(b, kFaxNumber, 128));
    m_texts.set(TEXT_SENDER, getText(b, kSender, 128));
    m_killTime = getInt32(b, kKillTime);
    m_maxdials = getInt32(b, kMaxDials);
    m_maxtries = getInt32(b, kMaxTries);
    m_notifyCode = getInt32(b, kNotify);
    m_schedpri = getInt32(b, kSchedPri);
    m_sendTime = getInt64(b, kSendTime);
    m_texts.set(TEXT_COVERPAGE, getText(b, kCoverPage, 128));
    m_texts.set(TEXT_FROMCOMPANY, getText(b, kFromCompany, 128));
    m_texts.set(TEXT_FROMLOCATION, getText(b, kFromLocation, 128));
    m_texts.set(TEXT_FROMVOICE, getText(b, kFromVoice, 128));
    m_texts.set(TEXT_COMMENTS, getText(b, kComments, 1024));
    m_texts.set(TEXT_REGARDING, getText(b, kRegarding, 512));
    m_cover = getInt32(b, kCoverFlag) != 0;
    // The block has no counters, state or job number. They are reset here, so a reused object does
    // not keep those of another job.
    m_ndials = m_npages = m_ntries = m_totdials = m_totpages = m_tottries = 0;
    m_state = 0;
    m_jobid = -1;
    m_texts.shrink();
}
