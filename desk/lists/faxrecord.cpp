/*
 * Turns fax files, folders and transfer-log lines into rows of typed cells, and lays out the
 * columns that show them. For a file, the record's origin selects the fill method, while the
 * folder's type selects the column table. The two meet through the item index, which is a cell's
 * place in its row, so a fill method and its table must change together. Cells of the same kind
 * compare by value, others by caption. Column titles come from word lists that are loaded once and
 * then shared.
 */
#include "desk/lists/faxrecord.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>

#include "common/faxapputils.h"
#include "common/faxtranslatemsg.h"
#include "ifaxfile.h"
#include "ifaxfolder.h"
#include "platform/resourcechain.h"
#include "platform/text.h"
#include "resources/stringids.h"

namespace {

// Loads and splits the string anew on each call; reportWords is the variant that keeps the result.
std::vector<std::string> splitWords(unsigned stringId) {
    std::vector<std::string> words;
    CFaxAppUtils::convertStringToList(fax::platform::loadString(stringId), '|', &words);
    return words;
}

// Compares instead of subtracting, because a difference of doubles or times could be cut or
// overflow when turned into an int: 0.5 against 0.2 would become 0.
template <class T>
int sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// localtime_r writes into the caller's struct, so two conversions, as in getGroupCaptionID, do not
// overwrite each other.
std::tm localParts(std::time_t time) {
    std::tm parts{};
    localtime_r(&time, &parts);
    return parts;
}

// "%d.%d.%d %d:%d:%d"; fields that are missing stay 0.
std::array<int, 6> readTimeText(const std::string& text) {
    std::array<int, 6> f{};
    fax::text::scanText(text, "%d.%d.%d %d:%d:%d", {&f[0], &f[1], &f[2], &f[3], &f[4], &f[5]});
    return f;
}

// What pick takes of each destination (a member or a function of it) joined with ";", in
// destination order.
template <class Pick>
std::string joinDests(IFaxSendFileData* data, Pick pick) {
    std::string joined;
    const unsigned count = data->getDestCount();
    for (unsigned i = 0; i < count; ++i) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(i, &dest);
        // The separator depends on the position, not on the text, so empty values keep their
        // place: "a", "" and "c" give "a;;c".
        if (i > 0)
            joined += ';';
        joined += std::invoke(pick, dest);
    }
    return joined;
}

// The external dial form of every destination (the number when it has none).
std::string joinDialForms(IFaxSendFileData* data) {
    // The return type is spelled out as a reference to avoid copying the string. It points into
    // dest, which lives until the end of the loop step in joinDests.
    return joinDests(data, [](const IFaxSendFileData::DEST_DATA& dest) -> const std::string& {
        return dest.external.empty() ? dest.number : dest.external;
    });
}

CFaxRecordItem* textItem(std::string text) {
    return new CFaxRecordItemText(std::move(text));
}

// Keeps the leading digits alone, so a size such as "120 KB" sorts as 120.
CFaxRecordItem* numberItem(const std::string& text) {
    return new CFaxRecordItemNumber(CFaxRecordItemNumber::leadingNumber(text));
}

// With correctSeconds, seconds outside 0 to 59 become 0 and the other fields stay: 10:20:75 is
// taken as 10:20:00. Without it they are passed on as read.
CFaxRecordItem* dateFromText(const std::string& text, bool correctSeconds) {
    std::array<int, 6> f = readTimeText(text);
    if (correctSeconds && (f[5] < 0 || f[5] > 59))
        f[5] = 0;
    return CFaxRecordItemDate::fromLocal(f[0], f[1], f[2], f[3], f[4], f[5]);
}

}  // namespace

// The returned reference stays valid after the lock is released, because map nodes do not move and
// no entry is erased or changed. The words are those of the first call, so a later change of the
// resource library does not show here. splitWords runs under the lock and must not call back into
// this function, since the mutex is not recursive.
const std::vector<std::string>& reportWords(unsigned stringId) {
    static std::mutex lock;
    static std::map<unsigned, std::vector<std::string>> kept;
    std::lock_guard<std::mutex> guard(lock);
    auto it = kept.find(stringId);
    if (it == kept.end())
        it = kept.emplace(stringId, splitWords(stringId)).first;
    return it->second;
}

// The fallback for cells of different kinds: a byte by byte comparison of what the two cells show.
int CFaxRecordItem::compare(const CFaxRecordItem& other) const {
    return getCaption().compare(other.getCaption());
}

std::string CFaxRecordItemNumber::getCaption() const {
    if (m_text)
        return *m_text;
    // Whole numbers in full, never in exponent form; fractions without trailing zeros.
    char buf[400];
    // The largest double has 309 digits before the point, so the buffer holds any finite value.
    // Infinity and NaN take the branch below, where they have no zeros to strip.
    if (std::isfinite(m_value) && std::trunc(m_value) == m_value) {
        std::snprintf(buf, sizeof buf, "%.0f", m_value);
        return buf;
    }
    // "%f" writes six decimals: 2.5 comes out as "2.500000" and is cut to "2.5". A tiny value such
    // as 0.0000001 gives "0.000000", then "0." and finally "0", which is why the point is removed
    // after the zeros.
    std::snprintf(buf, sizeof buf, "%f", m_value);
    std::string text = buf;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

int CFaxRecordItemText::compare(const CFaxRecordItem& other) const {
    if (other.kind() == KIND_TEXT)
        return m_text.compare(static_cast<const CFaxRecordItemText&>(other).m_text);
    return CFaxRecordItem::compare(other);
}

// A text given for display has no part in the order between numbers: 2 comes before 10, although
// "10" is the smaller text.
int CFaxRecordItemNumber::compare(const CFaxRecordItem& other) const {
    if (other.kind() == KIND_NUMBER)
        return sign(m_value, static_cast<const CFaxRecordItemNumber&>(other).m_value);
    return CFaxRecordItem::compare(other);
}

// Stops at the first character that is not a digit: "12.5" gives 12, while "", "-5" and " 7" give
// 0. Summing in a double keeps long digit runs from overflowing an integer.
double CFaxRecordItemNumber::leadingNumber(const std::string& text) {
    double value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The sign of the difference is the order; unlike sign(), the result is not limited to -1, 0 and
// 1.
int CFaxRecordItemIcon::compare(const CFaxRecordItem& other) const {
    if (other.kind() == KIND_ICON)
        return m_sortValue - static_cast<const CFaxRecordItemIcon&>(other).m_sortValue;
    return CFaxRecordItem::compare(other);
}

int CFaxRecordItemIcon::compareGroupCaption(const CFaxRecordItemIcon& other) const {
    return m_groupCaption.compare(other.m_groupCaption);
}

// mktime reads the parts as local time, matching localParts, which turns the stored time back for
// the caption.
CFaxRecordItemDate* CFaxRecordItemDate::fromLocal(int year, int month, int day, int hour,
                                                  int minute, int second) {
    std::tm parts = fax::text::localTm(year, month, day, hour, minute, second);
    return new CFaxRecordItemDate(std::mktime(&parts));
}

// Year first and zero-padded, so for four-digit years the text order also follows the date when
// the cell is compared with one of another kind.
std::string CFaxRecordItemDate::getCaption() const {
    const std::tm parts = localParts(m_time);
    char buf[64];
    if (std::strftime(buf, sizeof buf, "%Y.%m.%d %H:%M:%S", &parts) == 0)
        return {};
    return buf;
}

int CFaxRecordItemDate::compare(const CFaxRecordItem& other) const {
    if (other.kind() == KIND_DATE)
        return sign(m_time, static_cast<const CFaxRecordItemDate&>(other).m_time);
    return CFaxRecordItem::compare(other);
}

// The tests run from coarse to fine, and each relies on the earlier ones having failed. With now
// at 2024.05.20 12:00, 2023.12.31 is EARLIER, 2024.04.30 THIS_YEAR, 2024.05.19 THIS_MONTH and
// 2024.05.20 09:00 TODAY.
int CFaxRecordItemDate::getGroupCaptionID(std::time_t now) const {
    const std::tm t = localParts(m_time);
    const std::tm n = localParts(now);
    if (t.tm_year < n.tm_year)
        return fax::strid::DATE_GROUP_EARLIER;
    if (t.tm_year == n.tm_year && t.tm_mon < n.tm_mon)
        return fax::strid::DATE_GROUP_THIS_YEAR;
    if (t.tm_year == n.tm_year && t.tm_mon == n.tm_mon && t.tm_mday < n.tm_mday)
        return fax::strid::DATE_GROUP_THIS_MONTH;
    // Earlier days are gone by now, so a time up to now lies on the current day. Later times, even
    // on the same day, give -1.
    if (m_time <= now)
        return fax::strid::DATE_GROUP_TODAY;
    return -1;
}

// A future time has no named group and falls back to its full caption, so two such rows share a
// group caption only when they agree to the second.
std::string CFaxRecordItemDate::getGroupCaption(std::time_t now) const {
    const int id = getGroupCaptionID(now);
    return id < 0 ? getCaption() : fax::platform::loadString(static_cast<unsigned>(id));
}

CFaxRecord::~CFaxRecord() = default;

CFaxFileRecord::CFaxFileRecord(IFaxFile* record) : m_file(record) {}

CFaxFileRecord::~CFaxFileRecord() = default;

// Chooses the fill method by the record's origin. Null comes back for a null record, an unlisted
// origin or missing data, so callers must test the result before using the row.
CFaxFileRecord* CFaxFileRecord::createRecord(IFaxFile* record) {
    if (!record)
        return nullptr;
    // A row filled from the record's data; null when the record has none of that kind.
    auto filled = [record](auto* data, auto fill) -> CFaxFileRecord* {
        // Checked before the row is created, so a record without data leaves nothing to free.
        if (!data)
            return nullptr;
        auto* row = new CFaxFileRecord(record);
        (row->*fill)(record, data);
        return row;
    };
    switch (record->getOrigin()) {
        case IFaxFile::ORIGIN_LOCAL_DOCUMENT:
        case IFaxFile::ORIGIN_ARCHIVE_FILE:
            return filled(FaxFileHelper::getNormalFileProperty(record),
                          &CFaxFileRecord::fillNormalItems);
        case IFaxFile::ORIGIN_OFFLINE_SEND:
        case IFaxFile::ORIGIN_SERVER_SEND:
            return filled(FaxFileHelper::getSendFileProperty(record),
                          &CFaxFileRecord::fillSendItems);
        case IFaxFile::ORIGIN_FLOW:
            return filled(FaxFileHelper::getFlowFileFlowProperty(record),
                          &CFaxFileRecord::fillFlowItems);
        case IFaxFile::ORIGIN_RECEIVED:
            return filled(FaxFileHelper::getRecvFileProperty(record),
                          &CFaxFileRecord::fillRecvItems);
        default:
            return nullptr;
    }
}

// m_statusIcon points at one of the row's cells and has to go with them. The fill methods set
// m_emphasis but do not clear it, so without the reset a refilled row would keep its old emphasis.
void CFaxFileRecord::reset() {
    removeAllItems();
    m_statusIcon = nullptr;
    m_emphasis = 0;
}

// Renews received and flow rows in place; rows of other origins keep their cells as they are. When
// the data cannot be had, the old cells stay too, because reset runs inside the fill methods.
void CFaxFileRecord::refill() {
    if (!m_file)
        return;
    if (m_file->getOrigin() == IFaxFile::ORIGIN_RECEIVED) {
        if (IFaxRecvFileData* data = FaxFileHelper::getRecvFileProperty(m_file.get()))
            fillRecvItems(m_file.get(), data);
    } else if (m_file->getOrigin() == IFaxFile::ORIGIN_FLOW) {
        if (IFaxFlowFileData* data = FaxFileHelper::getFlowFileFlowProperty(m_file.get()))
            fillFlowItems(m_file.get(), data);
    }
}

// The order of the addItem calls fixes the item indexes: receive time is 3, server host 11 and
// memo 12, as kRecvTimeItem and addInboxColumns expect.
void CFaxFileRecord::fillRecvItems(IFaxFile* record, IFaxRecvFileData* data) {
    reset();
    const int status = record->getStatus();
    CFaxRecordItemIcon* icon = nullptr;
    if (record->isFolderCategory(IFaxFolder::CATGORY_LOCAL)) {
        // The four local icons follow one another and are reached by adding: status 5 has bits 1
        // and 4 set and gives ICON_LOCAL_RECEIVED + 3. Only bit 1 also sets the emphasis.
        int index = ICON_LOCAL_RECEIVED;
        if (status & 1) {
            index += 1;
            m_emphasis = 1;
        }
        if (status & 4)
            index += 2;
        icon = new CFaxRecordItemIcon(index, status, std::string(), data->getForwardText());
    } else {
        int index = ICON_SERVER_RECEIVED;
        if (data->isReceiving()) {
            index = ICON_SERVER_RECEIVING;
            m_emphasis = 2;
        }
        icon = new CFaxRecordItemIcon(index, status, data->getReceivingText());
    }
    m_statusIcon = icon;
    addItem(icon);
    addItem(textItem(record->getOwnerName()));
    addItem(textItem(data->getSender()));
    addItem(dateFromText(data->getRecvTime(), true));
    addItem(numberItem(data->getPages()));
    addItem(textItem(data->getFileName()));
    addItem(numberItem(data->getFileSize()));
    addItem(textItem(data->getRecvDuration()));
    addItem(textItem(data->getSubAddress()));
    addItem(textItem(data->getCallerName()));
    addItem(textItem(data->getCallerNumber()));
    addItem(textItem(record->getServerHost()));
    addItem(textItem(data->getMemo()));
}

// Adds twenty cells in the order of kSendColumns; kSendTimeItem and kSendKillTimeItem rely on the
// send time being cell 4 and the kill time cell 8.
void CFaxFileRecord::fillSendItems(IFaxFile* record, IFaxSendFileData* data) {
    reset();
    const int state = data->getState();
    std::string stateName;
    CFaxTranslateMsg::TranslateSendFaxState(state, stateName);
    // An offline job has one icon whatever its state, but the state and its name are still handed
    // to the cell.
    auto* status = new CFaxRecordItemIcon(record->getOrigin() == IFaxFile::ORIGIN_OFFLINE_SEND
                                              ? ICON_OFFLINE_JOB
                                              : ICON_SEND_STATE + state,
                                          state, stateName);
    m_statusIcon = status;
    addItem(status);

    const int priorityClass = data->getPriorityClass();
    std::string priorityName;
    // Read on every use: the words may differ from one resource library to the next.
    const std::vector<std::string> priorities = splitWords(fax::strid::PRIORITY_WORDS);
    // A name is taken only from a list of exactly three words; otherwise it stays empty. The icon
    // follows the priority class, while getSchedPri supplies the other number, so rows with equal
    // icons may still differ in order.
    if (priorities.size() == 3 && priorityClass >= 0 && priorityClass <= 2)
        priorityName = priorities[static_cast<std::size_t>(priorityClass)];
    addItem(
        new CFaxRecordItemIcon(ICON_PRIORITY + priorityClass, data->getSchedPri(), priorityName));
    addItem(textItem(record->getOwnerName()));
    addItem(textItem(joinDialForms(data)));
    std::int64_t sendTime = data->getSendTime();
    // A job without a send time gets the moment the row is filled. refill skips send records, so
    // this time does not move on with the clock.
    if (sendTime == 0)
        sendTime = std::time(nullptr);
    addItem(new CFaxRecordItemDate(static_cast<std::time_t>(sendTime)));
    if (record->getStatus() & 1)
        m_emphasis = 1;
    // The count of dials made gives the order, while the formatted text shows it together with the
    // maximum. The pages cell below works the same way.
    addItem(new CFaxRecordItemNumber(
        data->getTotalDials(),
        fax::text::formatText(fax::platform::loadString(fax::strid::DIALS_FORMAT),
                              {data->getTotalDials(), data->getMaxDials()})));
    addItem(new CFaxRecordItemNumber(
        data->getPages(), fax::text::formatText(fax::platform::loadString(fax::strid::PAGES_FORMAT),
                                                {data->getPages(), data->getTotalPages()})));
    addItem(textItem(data->getStatus()));
    addItem(new CFaxRecordItemDate(static_cast<std::time_t>(data->getKillTime())));
    addItem(textItem(data->getModem()));
    addItem(textItem(data->getJobTag()));
    addItem(textItem(joinDests(data, &IFaxSendFileData::DEST_DATA::subaddress)));
    // Masked whenever a destination has a password; the joined text alone would be ";" for
    // several destinations without one.
    bool password = false;
    for (unsigned i = 0; i < data->getDestCount() && !password; ++i) {
        IFaxSendFileData::DEST_DATA dest;
        data->getDest(i, &dest);
        password = !dest.password.empty();
    }
    addItem(textItem(password ? "****" : ""));
    addItem(textItem(data->getSender()));
    const std::vector<std::string>& notify = reportWords(fax::strid::NOTIFY_WORDS);
    const int kind = data->getNotify();
    // A kind outside the word list is shown as its number, so a short list or a new kind neither
    // reads past the end nor leaves the cell blank.
    addItem(textItem(kind >= 0 && static_cast<std::size_t>(kind) < notify.size()
                         ? notify[static_cast<std::size_t>(kind)]
                         : std::to_string(kind)));
    addItem(textItem(data->getNotifyAddr()));
    addItem(textItem(data->getClient()));
    addItem(textItem(joinDests(data, &IFaxSendFileData::DEST_DATA::receiver)));
    addItem(textItem(joinDests(data, &IFaxSendFileData::DEST_DATA::company)));
    addItem(textItem(joinDests(data, &IFaxSendFileData::DEST_DATA::location)));
}

// Flow rows have no icon cell, so m_statusIcon stays null after the reset and code using it must
// allow for that. The forward time is kept as text, unlike the dates of the other rows.
void CFaxFileRecord::fillFlowItems(IFaxFile* record, IFaxFlowFileData* data) {
    reset();
    addItem(textItem(data->getForwarder()));
    addItem(textItem(record->getOwnerName()));
    addItem(textItem(data->getNote()));
    addItem(textItem(data->getForwardTime()));
    if (record->isFolderCategory(IFaxFolder::CATGORY_LOCAL) && (record->getStatus() & 1))
        m_emphasis = 1;
}

// The cell order name, owner, time, size is what kFileColumns and the filter in
// addShortFileColumns count on.
void CFaxFileRecord::fillNormalItems(IFaxFile* record, IFaxNormalFileData* data) {
    reset();
    addItem(textItem(data->getFileName()));
    addItem(textItem(record->getOwnerName()));
    addItem(dateFromText(data->getModifyTime(), false));
    addItem(numberItem(data->getFileSize()));
    if (record->getStatus() & 1)
        m_emphasis = 1;
}

namespace {

// Received faxes: entries 0 to 10 from string 2256; 11 and 12 from string 2251.
constexpr ReportColumnEntry kRecvColumns[] = {
    {17, 20, true, ICON_HEADER_STATUS, true, true},
    {10, 100, true, -1, true, true},
    {14, 200, true, -1, true, true},
    {15, 130, true, -1, true, true},
    {11, 60, true, -1, true, true},
    {5, 140, true, -1, true, true},
    {9, 100, true, -1, true, false},
    {6, 100, true, -1, true, false},
    {1, 100, true, -1, true, false},
    {18, 100, true, -1, true, false},
    {19, 100, true, -1, true, false},
};
// An entry's place in the table is its item index, matching the cell order in fillRecvItems. The
// number an entry opens with is something else: entry 3 opens with 15.
constexpr int kRecvTimeItem = 3;

// One entry per cell of fillSendItems, in the same order. A cell put in the middle shifts the
// later ones and the two item constants below.
constexpr ReportColumnEntry kSendColumns[] = {
    {1, 20, true, ICON_HEADER_STATUS, true, true},
    {2, 20, true, ICON_HEADER_PRIORITY, true, true},
    {3, 100, true, -1, true, true},
    {4, 160, true, -1, true, true},
    {5, 130, true, -1, true, true},
    {6, 100, true, -1, true, true},
    {7, 100, true, -1, true, true},
    {8, 260, true, -1, true, true},
    {9, 100, true, -1, true, false},
    {10, 100, true, -1, true, false},
    {11, 100, true, -1, true, false},
    {12, 100, true, -1, true, false},
    {13, 100, true, -1, true, false},
    {14, 100, true, -1, true, false},
    {15, 100, true, -1, true, false},
    {16, 100, true, -1, true, false},
    {17, 100, true, -1, true, false},
    {18, 100, true, -1, true, false},
    {19, 100, true, -1, true, false},
    {20, 100, true, -1, true, false},
};
constexpr int kSendTimeItem = 4;
constexpr int kSendKillTimeItem = 8;

constexpr ReportColumnEntry kFlowColumns[] = {
    {0, 100, true, -1, true, true},
    {1, 100, true, -1, true, true},
    {2, 400, true, -1, true, true},
    {3, 100, true, -1, true, true},
};
constexpr int kFlowTimeItem = 3;

// Serves the archive folders whole, and the trash and draft folders cut down to name and time.
constexpr ReportColumnEntry kFileColumns[] = {
    {1, 180, true, -1, true, true},
    {2, 100, true, -1, true, true},
    {3, 180, true, -1, true, true},
    {4, 180, true, -1, true, true},
};
constexpr int kFileTimeItem = 2;

constexpr ReportColumnEntry kFolderColumns[] = {
    {0, 200, true, -1, true, true},
    {1, 100, true, -1, true, true},
    {2, 100, true, -1, true, true},
};

// Nineteen entries, 0 to 18, matching the log line's fields one for one, since CFaxLogRecord adds
// a cell per field in order.
constexpr ReportColumnEntry kLogColumns[] = {
    {0, 120, true, -1, true, true},   {1, 50, true, -1, true, true},
    {2, 100, true, -1, true, false},  {3, 100, true, -1, true, false},
    {4, 100, true, -1, true, false},  {5, 100, true, -1, true, false},
    {6, 100, true, -1, true, false},  {7, 100, true, -1, true, true},
    {8, 100, true, -1, true, true},   {9, 100, true, -1, true, false},
    {10, 50, true, -1, true, true},   {11, 80, true, -1, true, true},
    {12, 80, true, -1, true, true},   {13, 260, true, -1, true, true},
    {14, 100, true, -1, true, true},  {15, 100, true, -1, true, true},
    {16, 100, true, -1, true, false}, {17, 80, true, -1, true, true},
    {18, 100, true, -1, true, false},
};
constexpr int kLogTimeItem = 0;

// The columns must exist before the date items are looked up in them. The result of findItem is
// used as an index without a check, so dateItems may name only items the table has.
template <std::size_t N>
void build(ReportLayout& layout, const ReportColumnEntry (&table)[N], unsigned titles, int sortItem,
           std::initializer_list<int> dateItems = {}) {
    buildColumns(layout, table, N, reportWords(titles), sortItem);
    for (int item : dateItems)
        layout.columns[static_cast<std::size_t>(layout.findItem(item))].dateText = true;
}

// A title list shorter than expected gives an empty title instead of a read past its end.
std::string word(unsigned stringId, std::size_t index) {
    const std::vector<std::string>& words = reportWords(stringId);
    return index < words.size() ? words[index] : std::string();
}

}  // namespace

// The server and memo columns follow the table's items 0 to 10, so their indexes 11 and 12 are set
// by hand to match the last two cells of fillRecvItems. The server column starts out visible only
// for a local folder; a null folder hides it.
void CFaxFileRecord::addInboxColumns(ReportLayout& layout, IFaxFolder* folder) {
    build(layout, kRecvColumns, fax::strid::RECV_COLUMN_TITLES, kRecvTimeItem, {kRecvTimeItem});
    ReportColumn server;
    server.itemIndex = 11;
    server.title = word(fax::strid::FILE_COLUMN_TITLES, 5);
    server.width = 200;
    server.visible = folder && folder->isCatgory(IFaxFolder::CATGORY_LOCAL);
    layout.addColumn(server);
    ReportColumn description;
    description.itemIndex = 12;
    description.title = word(fax::strid::FILE_COLUMN_TITLES, 0);
    description.width = 200;
    layout.addColumn(description);
}

void CFaxFileRecord::addSendColumns(ReportLayout& layout) {
    build(layout, kSendColumns, fax::strid::SEND_COLUMN_TITLES, kSendTimeItem,
          {kSendTimeItem, kSendKillTimeItem});
}

void CFaxFileRecord::addFlowColumns(ReportLayout& layout) {
    build(layout, kFlowColumns, fax::strid::FLOW_COLUMN_TITLES, -1, {kFlowTimeItem});
}

void CFaxFileRecord::addFileColumns(ReportLayout& layout) {
    build(layout, kFileColumns, fax::strid::FILE_COLUMN_TITLES, kFileTimeItem, {kFileTimeItem});
}

void CFaxFileRecord::addShortFileColumns(ReportLayout& layout) {
    addFileColumns(layout);
    // Owner and size stay cells of the rows, without a column.
    std::vector<ReportColumn> kept;
    // The kept columns retain item indexes 0 and 2, so they still find their cells in rows that
    // fillNormalItems filled with four.
    for (const ReportColumn& c : layout.columns)
        if (c.itemIndex == 0 || c.itemIndex == 2)
            kept.push_back(c);
    layout.columns = kept;
    // Written with the same item numbers the filter keeps, so the order names no dropped column.
    layout.order = {0, 2};
}

void CFaxFileRecord::addColumnsFor(ReportLayout& layout, IFaxFolder* folder) {
    // A null folder counts as TYPE_NONE and ends in the default case, which empties the layout.
    // The cases must suit the origins in createRecord: a folder type given the wrong table would
    // show cells under foreign titles.
    switch (folder ? folder->getType() : IFaxFolder::TYPE_NONE) {
        case IFaxFolder::TYPE_LOCAL_INBOX:
        case IFaxFolder::TYPE_SERVER_INBOX:
            addInboxColumns(layout, folder);
            break;
        case IFaxFolder::TYPE_LOCAL_OUTBOX:
        case IFaxFolder::TYPE_LOCAL_SENT:
        case IFaxFolder::TYPE_LOCAL_FAILED:
        case IFaxFolder::TYPE_SERVER_OUTBOX:
        case IFaxFolder::TYPE_SERVER_SENT:
            addSendColumns(layout);
            break;
        case IFaxFolder::TYPE_LOCAL_FLOW:
        case IFaxFolder::TYPE_SERVER_FLOW:
            addFlowColumns(layout);
            break;
        case IFaxFolder::TYPE_LOCAL_TRASH:
        case IFaxFolder::TYPE_LOCAL_DRAFT:
            addShortFileColumns(layout);
            break;
        case IFaxFolder::TYPE_LOCAL_ARCHIVE:
        case IFaxFolder::TYPE_SERVER_ARCHIVE:
            addFileColumns(layout);
            break;
        default:
            layout.clear();
            break;
    }
}

// The folder must not be null. The counts are read once here, so the row shows them as they were
// when it was built.
CFaxFolderRecord::CFaxFolderRecord(IFaxFolder* folder) : m_folder(folder) {
    addItem(textItem(folder->getCaption()));
    addItem(textItem(std::to_string(folder->getUnreadCount())));
    addItem(textItem(std::to_string(folder->getFileCount())));
}

void CFaxFolderRecord::addColumns(ReportLayout& layout) {
    build(layout, kFolderColumns, fax::strid::FOLDER_COLUMN_TITLES, -1);
}

// Pads both parts: "3:7" becomes "03:07", and "125:5" becomes "125:05". Text that does not yield
// two numbers is returned unchanged.
std::string CFaxLogRecord::twoDigitDuration(const std::string& text) {
    int a = 0;
    int b = 0;
    if (!fax::text::scanText(text, "%d:%d", {&a, &b}).complete)
        return text;
    auto two = [](int n) { return n > 9 ? std::to_string(n) : "0" + std::to_string(n); };
    return two(a) + ":" + two(b);
}

// Takes the line by non-const reference because the two durations are rewritten in it, so the
// caller's copy changes as well. The cells follow the field numbers, which makes the date item 0,
// as kLogTimeItem says.
CFaxLogRecord::CFaxLogRecord(FaxFileHelper::LOG_DATA& line) {
    auto& f = line.fields;
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    fax::text::scanText(f[0], "%d/%d/%d %d:%d", {&month, &day, &year, &hour, &minute});
    // A two-digit year is placed in the current century: in 2025, 2025 / 100 * 100 is 2000, so 24
    // becomes 2024. Four-digit years pass unchanged.
    if (year < 100) {
        const std::tm now = localParts(std::time(nullptr));
        year += (now.tm_year + 1900) / 100 * 100;
    }
    addItem(CFaxRecordItemDate::fromLocal(year, month, day, hour, minute, 0));
    for (std::size_t i = 1; i <= 9; ++i)
        addItem(textItem(f[i]));
    addItem(numberItem(f[10]));
    f[11] = twoDigitDuration(f[11]);
    f[12] = twoDigitDuration(f[12]);
    addItem(textItem(f[11]));
    addItem(textItem(f[12]));
    for (std::size_t i = 13; i <= 18; ++i)
        addItem(textItem(f[i]));
}

void CFaxLogRecord::addColumns(ReportLayout& layout) {
    build(layout, kLogColumns, fax::strid::LOG_COLUMN_TITLES, kLogTimeItem, {kLogTimeItem});
}
