/*
 * Fills an address book from spreadsheets, comma-separated text or the system address book, writes
 * its contacts out again, and swaps whole book files in and out. File imports take two calls: the
 * first picks a file and returns its titles, the second maps columns to fields, measures all rows,
 * inserts them into the store and ends in a save and reload. Book import replaces the file on disk
 * and reloads it, after a trial opening in a separate store. File dialogs come from one
 * process-wide chooser, and most failures leave their reason in FaxErrorHelper before false is
 * returned.
 */
#include "dial/faxdialtransfer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>

#include "common/faxapputils.h"
#include "common/faxerrorhelper.h"
#include "common/textmanage.h"
#include "dial/bookfilewrite.h"
#include "dial/csvtext.h"
#include "dial/sheetreader.h"
#include "dial/sheetwriter.h"
#include "dial/wabaddressbook.h"
#include "platform/resourcechain.h"
#include "platform/safefile.h"
#include "resources/stringids.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSpreadsheetFilter = "Excel Files (*.xls)|*.xls||";
constexpr const char* kBookFilter = "phoneBook File (*.fad)|*.fad||";
// Group given to imported contacts. It has to stay clear of 0 and 0xFFFFFFFF, because InsertEntry
// refuses those ids and the contact would be left out.
constexpr std::uint32_t kImportGroupId = 1000;
constexpr std::uint32_t kImportImage = 1;

// The function-local static is created on first use and shared by all transfers. It starts as an
// empty std::function, which chooseFile has to test before calling.
CFaxDialTransfer::FileChooser& chooser() {
    static CFaxDialTransfer::FileChooser instance;
    return instance;
}

void setError(unsigned id, const std::string& path, const std::string& detail) {
    FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED,
                                 fax::platform::formatString(id, {path}), detail);
}

// Changes only the bytes A to Z, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 characters pass through unchanged.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Common start of file and system address book contacts. The id stays all zero, which makes
// InsertEntry assign a fresh one.
CFaxDialPhysics::ENTRY_DATA importedEntry() {
    CFaxDialPhysics::ENTRY_DATA entry;
    entry.groupId = kImportGroupId;
    entry.image = kImportImage;
    return entry;
}

// Title cells: a number truncated toward zero to a 32-bit integer, a text as it is; every
// other cell adds no title.
bool titleText(const CSheetReader::CELL& cell, std::string& text) {
    if (cell.kind == CSheetReader::CELL_TEXT) {
        text = cell.text;
        return true;
    }
    if (cell.kind != CSheetReader::CELL_NUMBER)
        return false;
    // The limits are compared as doubles before the cast, since converting a double outside the
    // target's range is undefined. So 12.9 gives "12", -3.7 gives "-3" and 3000000000 gives
    // "2147483647".
    const double t = std::trunc(cell.number);
    const long long value = t <= INT_MIN   ? INT_MIN
                            : t >= INT_MAX ? INT_MAX
                                           : static_cast<long long>(t);
    text = std::to_string(value);
    return true;
}

// The cell that fills contact field `field` (empty for none).
const std::string& mappedCell(const std::array<int, 8>& map, const std::vector<std::string>& cells,
                              std::size_t field) {
    // Being static, the empty text outlives the call, so a reference to it can be returned. A
    // reference to a real cell lasts only as long as the caller's row does.
    static const std::string none;
    const int j = map[field];
    // Three cases end in the empty text: -1 for an unmapped field, 8 for a column beyond the
    // mapped range, and a row shorter than the column index, as when a text line has fewer fields
    // than the title line.
    return j >= 0 && j < 8 && static_cast<std::size_t>(j) < cells.size() ? cells[j] : none;
}

// Compares the files themselves, not the spelling of the paths, so a link to the book counts as
// the book. A path that cannot be examined, such as a missing file, gives false.
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

void CFaxDialTransfer::setFileChooser(FileChooser fileChooser) {
    chooser() = std::move(fileChooser);
}

std::vector<std::string> CFaxDialTransfer::exchangeTitles() {
    std::vector<std::string> titles;
    CFaxAppUtils::convertStringToList(fax::platform::loadString(fax::strid::CONTACT_FIELD_TITLES),
                                      '|', &titles);
    return titles;
}

CFaxDialTransfer::CFaxDialTransfer(IFaxDialTransferBook& book)
    : m_book(book), m_titles(exchangeTitles()) {}

// No chooser, a cancelled dialog and an empty choice all give false without setting an error, and
// path is written only on success. Callers therefore cannot take every false as a reported
// failure.
bool CFaxDialTransfer::chooseFile(const FILE_DIALOG& dialog, std::string& path) const {
    std::string chosen;
    if (!chooser() || !chooser()(dialog, chosen) || chosen.empty())
        return false;
    path = chosen;
    return true;
}

// Turns "column j names field i" round into "field i is read from column j", with -1 for fields
// that no column names. If column 0 carries title 3 and column 1 carries title 0, then map[3] is 0
// and map[0] is 1. When two columns carry the same title, the later one wins. Column indexes of 8
// and more are stored as 8, which mappedCell treats as no cell.
CFaxDialTransfer::Columns CFaxDialTransfer::columnMap(
    const std::vector<std::string>& columns) const {
    Columns map;
    map.fill(-1);
    for (std::size_t j = 0; j < columns.size(); ++j)
        for (std::size_t i = 0; i < map.size() && i < m_titles.size(); ++i)
            if (columns[j] == m_titles[i])
                map[i] = static_cast<int>(std::min<std::size_t>(j, map.size()));
    return map;
}

// The field numbers follow the order of the exchange titles, the same order columnMap uses for its
// index. Changing one without the other would put texts into the wrong fields.
void CFaxDialTransfer::addContact(const Columns& map, const std::vector<std::string>& cells,
                                  bool nickname) {
    auto cell = [&](std::size_t field) { return mappedCell(map, cells, field); };
    CFaxDialPhysics::ENTRY_DATA entry = importedEntry();
    entry.name = cell(0);
    if (nickname)
        entry.nickname = entry.name;
    entry.company = cell(1);
    entry.email = cell(2);
    entry.fax = cell(3);
    entry.phone = cell(4);
    entry.address = cell(5);
    entry.category = cell(6);
    entry.notes = cell(7);
    // onContactImported builds its item from the store's last entry, so it must directly follow a
    // successful insert and be skipped after a failed one.
    if (m_book.getStore().InsertEntry(&entry))
        m_book.onContactImported();
}

// Has to count the same texts that addContact copies. With a name of 5 bytes, a fax of 7 and
// nickname set, the sum is the record size plus 5 + 7 + 5, as the name is stored twice. A text
// copied there but not counted here would escape the import bound.
std::uint64_t CFaxDialTransfer::contactBytes(const Columns& map,
                                             const std::vector<std::string>& cells, bool nickname) {
    std::uint64_t bytes = sizeof(CFaxDialPhysics::ENTRY_DATA);
    for (std::size_t field = 0; field < map.size(); ++field)
        bytes += mappedCell(map, cells, field).size();
    if (nickname)
        bytes += mappedCell(map, cells, 0).size();
    return bytes;
}

bool CFaxDialTransfer::withinImportBound(std::uint64_t bytes, const std::string& path) {
    if (bytes <= MAX_IMPORT_BYTES)
        return true;
    // The shift by 20 turns the byte limit into MiB for the message: 256 for the present limit. A
    // total of exactly the limit still passes.
    setError(
        fax::strid::CANNOT_OPEN_FILE, path,
        "the contacts would take more than " + std::to_string(MAX_IMPORT_BYTES >> 20) + " MiB");
    return false;
}

bool CFaxDialTransfer::importFile(int kind, std::string& path, std::vector<std::string>& columns) {
    // Both must be empty for the choosing phase. A call with either one filled goes on to the
    // import itself.
    if (path.empty() && columns.empty()) {
        FILE_DIALOG dialog;
        dialog.defaultExtension = "import";
        dialog.fileMustExist = true;
        switch (kind) {
            case IMPORT_SPREADSHEET:
                dialog.initialName = "*.xls";
                dialog.filter = kSpreadsheetFilter;
                return chooseFile(dialog, path) && readSpreadsheetTitles(path, columns);
            case IMPORT_TEXT:
                dialog.initialName = "*.csv";
                dialog.filter = fax::platform::loadString(fax::strid::CSV_IMPORT_FILTER);
                return chooseFile(dialog, path) && readTextTitles(path, columns);
            case IMPORT_WAB:
                // Nothing needs choosing for this kind, but the path must not stay empty, or the
                // second call would land in the choosing phase again.
                path = "WAB";
                return true;
            default:
                return false;
        }
    }
    bool result = false;
    switch (kind) {
        case IMPORT_SPREADSHEET:
            result = importSpreadsheet(path, columns);
            break;
        case IMPORT_TEXT:
            result = importText(path, columns);
            break;
        case IMPORT_WAB:
            result = importWab();
            break;
        default:
            return false;
    }
    // Sent after failures too. It is the only rebuild notice after a system address book import,
    // or when contacts were added but the save failed; a successful file import has already sent
    // one from endFileImport.
    m_book.notifyAllItems(CODE_REBUILT);
    return result;
}

bool CFaxDialTransfer::readSpreadsheetTitles(const std::string& path,
                                             std::vector<std::string>& columns) {
    CSheetReader reader;
    if (!reader.Open(path, 1)) {
        setError(fax::strid::CANNOT_OPEN_FILE, path, reader.GetError());
        return false;
    }
    for (unsigned c = 0; c < CSheetReader::MAX_COLUMNS; ++c) {
        std::string text;
        if (titleText(reader.GetCell(0, c), text))
            columns.push_back(std::move(text));
    }
    // Cells that give no title add nothing. A first row without titles returns false with no error
    // set, unlike a file that cannot be opened.
    return !columns.empty();
}

bool CFaxDialTransfer::importSpreadsheet(const std::string& path,
                                         const std::vector<std::string>& columns) {
    const Columns map = columnMap(columns);
    CSheetReader reader;
    if (!reader.Open(path, CSheetReader::MAX_ROWS)) {
        setError(fax::strid::CANNOT_OPEN_FILE, path, reader.GetError());
        return false;
    }
    // Titles are counted up to the first empty one; column Z is never counted.
    unsigned count = 0;
    while (count < CSheetReader::MAX_COLUMNS - 1 &&
           !CSheetReader::CellText(reader.GetCell(0, count)).empty())
        ++count;
    // One row buffer, overwritten by each readRow call and as wide as the counted titles; cells
    // further right are not read.
    std::vector<std::string> cells(count);
    // False at the first empty row.
    auto readRow = [&](unsigned row) {
        bool empty = true;
        for (unsigned c = 0; c < count; ++c) {
            cells[c] = CSheetReader::CellText(reader.GetCell(row, c));
            empty = empty && cells[c].empty();
        }
        return !empty;
    };
    // Cells that share one text become contacts of their own: the whole is measured before
    // anything is added.
    unsigned end = 1;
    std::uint64_t bytes = 0;
    // The row limit is tested before readRow, so no row past it is asked for. The loop stops at
    // the first empty row: with data in rows 1 to 3 and row 4 empty, end becomes 4 and three
    // contacts follow. Rows below the gap are not imported.
    for (; count > 0 && end < CSheetReader::MAX_ROWS && readRow(end); ++end) {
        bytes += contactBytes(map, cells, true);
        if (!withinImportBound(bytes, path))
            return false;
    }
    // The measuring pass left only its last row in the buffer, so each row is read again here. Row
    // 0 holds the titles and is skipped.
    for (unsigned row = 1; row < end; ++row) {
        readRow(row);
        addContact(map, cells, true);
    }
    return endFileImport();
}

bool CFaxDialTransfer::readTextTitles(const std::string& path, std::vector<std::string>& columns) {
    std::vector<std::vector<std::string>> records;
    std::string error;
    if (!CCsvText::ReadFile(path, 1, records, error)) {
        setError(fax::strid::CANNOT_OPEN_FILE, path, error);
        return false;
    }
    // A line with fewer than two fields has no separator and is refused as a title line.
    if (records.empty() || records[0].size() < 2) {
        setError(fax::strid::CANNOT_OPEN_FILE, path,
                 "the first line holds no comma-separated titles");
        return false;
    }
    columns.insert(columns.end(), records[0].begin(), records[0].end());
    return true;
}

bool CFaxDialTransfer::importText(const std::string& path,
                                  const std::vector<std::string>& columns) {
    if (path.empty())
        return false;
    std::vector<std::vector<std::string>> records;
    std::string error;
    if (!CCsvText::ReadFile(path, 0, records, error)) {
        setError(fax::strid::CANNOT_OPEN_FILE, path, error);
        return false;
    }
    const Columns map = columnMap(columns);
    std::uint64_t bytes = 0;
    // Record 0 is the title line. As in the spreadsheet import, measuring ends before the first
    // insert, so a refused file leaves the store as it was.
    for (std::size_t r = 1; r < records.size(); ++r) {
        bytes += contactBytes(map, records[r], true);
        if (!withinImportBound(bytes, path))
            return false;
    }
    for (std::size_t r = 1; r < records.size(); ++r)
        addContact(map, records[r], true);
    return endFileImport();
}

// The source fields are fixed, so there is no column map, and the nickname comes from its own
// field. Unlike the file imports, this does not save or reload the book: the new contacts stay in
// memory until a later save.
bool CFaxDialTransfer::importWab() {
    WAB::AddressBook wab;
    if (!wab.Open() || !wab.GetItems())
        return false;
    for (const WAB::AddressBook::ITEM* contact : wab.Flatten()) {
        const WAB::AddressBook::CONTACT_TEXTS& t = contact->texts;
        CFaxDialPhysics::ENTRY_DATA entry = importedEntry();
        entry.name = t.name;
        entry.nickname = t.nickname;
        entry.fax = t.businessFax;
        entry.phone = t.businessPhone;
        entry.homePhone = t.homePhone;
        entry.homeFax = t.homeFax;
        entry.mobile = t.mobile;
        entry.email = t.email;
        entry.company = t.company;
        if (m_book.getStore().InsertEntry(&entry))
            m_book.onContactImported();
    }
    // Released only after the loop, because contact and t refer to items held by the address book;
    // the entries carry their own copies of the texts.
    wab.Release();
    return true;
}

bool CFaxDialTransfer::endFileImport() {
    // A book that could not be written keeps the imported contacts in memory, so nothing is
    // lost and a later save can still write them; reloading the old file would drop them.
    if (!m_book.saveBook())
        return false;
    // The order matters: the listener is told while the old items still exist, then the lists are
    // emptied and refilled, and the rebuild notice carries the new items.
    m_book.notifyAllItems(CODE_REPLACING);
    m_book.clearBook();
    m_book.loadBook();
    m_book.notifyAllItems(CODE_REBUILT);
    return true;
}

bool CFaxDialTransfer::exportFile() {
    FILE_DIALOG dialog;
    dialog.open = false;
    dialog.defaultExtension = "xls";
    dialog.hideReadOnly = true;
    dialog.confirmOverwrite = true;
    dialog.filter = fax::platform::loadString(fax::strid::EXPORT_FILTER);
    std::string chosen;
    if (!chooseFile(dialog, chosen))
        return false;

    // Only the file name decides the format, and only its extension is lower-cased.
    const std::size_t slash = chosen.rfind('/');
    // The directory keeps its slash, so the parts join again without one being added.
    // "/a/Book.XLS" splits into "/a/" and "Book.XLS", and the target becomes "/a/Book.xls".
    const std::string directory = slash == std::string::npos ? "" : chosen.substr(0, slash + 1);
    std::string name = chosen.substr(directory.size());
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name = name.substr(0, dot) + lowerAscii(name.substr(dot));
    std::string target = directory + name;
    // The search starts at index 1, so a file named just ".xls" is written as text. It is a
    // substring test: "list.xlsx" also selects the spreadsheet writer.
    const bool spreadsheet = lowerAscii(name).find(".xls", 1) != std::string::npos;

    const std::vector<IFaxDialTransferBook::CONTACT_TEXTS> contacts = m_book.listContactTexts();
    std::string error;
    if (spreadsheet) {
        std::vector<std::vector<std::string>> rows;
        rows.reserve(contacts.size());
        for (const auto& c : contacts)
            rows.emplace_back(c.begin(), c.end());
        if (!CSheetWriter::Write(target, m_titles, rows, error)) {
            setError(fax::strid::CANNOT_WRITE_FILE, target, error);
            return false;
        }
    } else {
        // Titles come first and each contact follows in the same field order, the layout
        // importText expects with its titles in record 0.
        std::string text = CCsvText::FormatLine(m_titles);
        for (const auto& c : contacts)
            text += CCsvText::FormatLine(std::vector<std::string>(c.begin(), c.end()));
        CTextManage file;
        if (!file.WriteTextFile(target, CFaxAppUtils::UTF8ToString(text))) {
            setError(fax::strid::CANNOT_WRITE_FILE, target, file.GetErrorMessage());
            return false;
        }
    }
    // The file chosen under another spelling of the extension is replaced by the export, and
    // only once the export is whole.
    if (target != chosen) {
        std::error_code ec;
        // The error code is ignored on purpose of the result: the export is already written, and
        // the chosen path may never have existed.
        fs::remove(chosen, ec);
    }
    return true;
}

bool CFaxDialTransfer::importBook() {
    FILE_DIALOG dialog;
    dialog.defaultExtension = "import";
    dialog.initialName = "*.fad";
    dialog.fileMustExist = true;
    dialog.filter = kBookFilter;
    std::string chosen;
    if (!chooseFile(dialog, chosen))
        return false;
    // A file that does not open with the book password would leave an empty book that the
    // next save writes over the old one; it is refused before anything changes.
    {
        // A separate store, so the trial opening leaves the current book untouched. It goes away
        // at the end of the block, before the replacement starts.
        CFaxDialPhysics probe;
        const std::uint32_t opened = probe.SetBookPassword() == CFaxDialPhysics::BOOK_SUCCESS
                                         ? probe.OpenBook(chosen.c_str())
                                         : CFaxDialPhysics::BOOK_WRONG_KEY;
        if (opened == CFaxDialPhysics::BOOK_TOO_MANY_ROUNDS) {
            setError(fax::strid::CANNOT_OPEN_FILE, chosen,
                     "the address book asks for more key rounds than the " +
                         std::to_string(CFaxDialPhysics::MAX_ROUNDS) + " this system allows");
            return false;
        }
        if (opened != CFaxDialPhysics::BOOK_SUCCESS) {
            setError(fax::strid::CANNOT_OPEN_FILE, chosen,
                     "the file is not an address book of this system");
            return false;
        }
    }
    const std::string bookPath = m_book.getBookPath();
    // When the chosen file is the book itself, both the backup and the copy are skipped and the
    // book is only read again.
    const bool same = sameFile(chosen, bookPath);
    std::error_code ec;
    std::string error;
    // The backup comes before anything is cleared, so a failed backup stops the import with the
    // book unchanged. Without an existing book file there is nothing to back up.
    if (!same && fs::exists(bookPath, ec) &&
        !fax::dial::CopyFileWhole(bookPath, bookPath + ".bak", error)) {
        setError(fax::strid::CANNOT_COPY_FILE, bookPath + ".bak", error);
        return false;
    }

    m_book.notifyAllItems(CODE_REPLACING);
    m_book.clearBook();
    bool copied = true;
    if (!same) {
        // The result is not tested here: if the directory could not be made, the copy below fails
        // and reports it.
        fs::create_directories(fs::path(bookPath).parent_path(), ec);
        copied = fax::dial::CopyFileWhole(chosen, bookPath, error);
        if (!copied)
            setError(fax::strid::CANNOT_COPY_FILE, bookPath, error);
    }
    // Runs after a failed copy too, since the lists were already emptied and have to be filled
    // from the file at bookPath. The return value still tells that the copy failed.
    m_book.loadBook();
    m_book.notifyAllItems(CODE_REBUILT);
    return copied;
}

bool CFaxDialTransfer::exportBook() {
    FILE_DIALOG dialog;
    dialog.open = false;
    dialog.defaultExtension = "fad";
    dialog.hideReadOnly = true;
    dialog.confirmOverwrite = true;
    dialog.filter = kBookFilter;
    std::string chosen;
    if (!chooseFile(dialog, chosen))
        return false;
    m_book.applyPendingRemovals();
    const std::string bookPath = m_book.getBookPath();
    if (sameFile(chosen, bookPath))
        return true;  // removing the target first would remove the book itself
    // A failed copy leaves the file that was there.
    if (const fax::platform::SaveResult saved = fax::platform::saveCopy(bookPath, chosen); !saved) {
        // The saved error number is read as an errno value, which the generic category turns into
        // readable text.
        setError(fax::strid::CANNOT_COPY_FILE, chosen,
                 std::error_code(saved.error, std::generic_category()).message());
        return false;
    }
    return true;
}
