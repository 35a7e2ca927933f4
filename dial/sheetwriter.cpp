/*
 * Builds a one-sheet workbook from a title row and record rows, through a workbook library bound
 * at run time. Write checks the row count, reserves a pending file, lets the library fill and
 * write that file, and commits it over the target last. One error code runs through the steps
 * after the workbook exists: the first failure stops further cells, yet the workbook is still
 * closed.
 */
#include "dial/sheetwriter.h"

#include <xlsxwriter.h>

#include "platform/safefile.h"
#include "platform/systemlibrary.h"

namespace {

// The workbook writer serves the export only: it and the libraries it needs (minizip, the crypto
// library) are loaded on first use instead of with every program that links the address books.
struct XlsxApi {
    // decltype does not evaluate its operand, so these members take their types from the library's
    // header without creating a link-time reference to its functions.
    decltype(&::workbook_new) workbookNew;
    decltype(&::workbook_add_worksheet) addWorksheet;
    decltype(&::worksheet_write_string) writeString;
    decltype(&::workbook_close) workbookClose;
    decltype(&::lxw_strerror) strerror;
};

// The static is built on the first call and shared by later ones. The resolves are joined with &&,
// so one missing function makes the whole callback return false.
const fax::platform::LibraryFunctions<XlsxApi>& xlsxFunctions() {
    static const fax::platform::LibraryFunctions<XlsxApi> functions(
        "libxlsxwriter.so.4", [](fax::platform::SystemLibrary& library, XlsxApi& fn) {
            return library.resolve("workbook_new", fn.workbookNew) &&
                   library.resolve("workbook_add_worksheet", fn.addWorksheet) &&
                   library.resolve("worksheet_write_string", fn.writeString) &&
                   library.resolve("workbook_close", fn.workbookClose) &&
                   library.resolve("lxw_strerror", fn.strerror);
        });
    return functions;
}

// Turns zero-based indexes into one-based text: r 1, c 2, the third cell of the first record,
// gives "row 2, column 3".
std::string where(std::size_t row, std::size_t column) {
    return "row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1);
}

}  // namespace

bool CSheetWriter::Write(const std::string& path, const std::vector<std::string>& titles,
                         const std::vector<std::vector<std::string>>& rows, std::string& error) {
    // The titles take one row, so at most LXW_ROW_MAX - 1 records fit.
    if (rows.size() + 1 > LXW_ROW_MAX) {
        error = "too many rows for one worksheet";
        return false;
    }
    // The workbook is written beside the target and replaces it only once it is whole.
    fax::platform::PendingFile file(path, fax::platform::SaveMode{0644, true});
    if (!file.result()) {
        error = file.result().message(path);
        return false;
    }
    // The library opens the file itself by its path, so this handle is closed before the workbook
    // is created.
    file.close();
    const XlsxApi* api = xlsxFunctions().get();
    if (!api) {
        error = xlsxFunctions().failure();
        return false;
    }
    lxw_workbook* workbook = api->workbookNew(file.path().c_str());
    if (!workbook) {
        error = "the workbook cannot be created";
        return false;
    }
    lxw_worksheet* sheet = api->addWorksheet(workbook, "Sheet1");
    // A missing sheet becomes an error code rather than a return, so that the workbook still
    // reaches workbookClose.
    lxw_error rc = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    auto writeRow = [&](std::size_t r, const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size() && rc == LXW_NO_ERROR; ++c) {
            // No cell is written for an empty text, but c still advances, so later texts keep
            // their columns.
            if (cells[c].empty())
                continue;
            rc = api->writeString(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                  cells[c].c_str(), nullptr);
            if (rc != LXW_NO_ERROR)
                error = where(r, c) + ": " + api->strerror(rc);
        }
    };
    if (rc == LXW_NO_ERROR)
        writeRow(0, titles);
    for (std::size_t r = 0; r < rows.size() && rc == LXW_NO_ERROR; ++r)
        writeRow(r + 1, rows[r]);
    if (rc != LXW_NO_ERROR && error.empty())
        error = api->strerror(rc);
    // Closing writes the file; it also frees the workbook when an earlier step failed.
    const lxw_error closed = api->workbookClose(workbook);
    if (rc == LXW_NO_ERROR && closed != LXW_NO_ERROR) {
        rc = closed;
        error = std::string("the workbook cannot be written: ") + api->strerror(closed);
    }
    if (rc != LXW_NO_ERROR)
        return false;
    if (const fax::platform::SaveResult saved = file.commit(); !saved) {
        error = saved.message(path);
        return false;
    }
    return true;
}
