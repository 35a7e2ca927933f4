#include "dial/sheetwriter.h"

#include <xlsxwriter.h>

#include "platform/safefile.h"

namespace {

std::string where(std::size_t row, std::size_t column) {
    return "row " + std::to_string(row + 1) + ", column " + std::to_string(column + 1);
}

}  // namespace

bool CSheetWriter::Write(const std::string& path, const std::vector<std::string>& titles,
                         const std::vector<std::vector<std::string>>& rows, std::string& error) {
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
    file.close();
    lxw_workbook* workbook = workbook_new(file.path().c_str());
    if (!workbook) {
        error = "the workbook cannot be created";
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Sheet1");
    lxw_error rc = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    auto writeRow = [&](std::size_t r, const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < cells.size() && rc == LXW_NO_ERROR; ++c) {
            if (cells[c].empty())
                continue;
            rc = worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                        cells[c].c_str(), nullptr);
            if (rc != LXW_NO_ERROR)
                error = where(r, c) + ": " + lxw_strerror(rc);
        }
    };
    if (rc == LXW_NO_ERROR)
        writeRow(0, titles);
    for (std::size_t r = 0; r < rows.size() && rc == LXW_NO_ERROR; ++r)
        writeRow(r + 1, rows[r]);
    if (rc != LXW_NO_ERROR && error.empty())
        error = lxw_strerror(rc);
    // Closing writes the file; it also frees the workbook when an earlier step failed.
    const lxw_error closed = workbook_close(workbook);
    if (rc == LXW_NO_ERROR && closed != LXW_NO_ERROR) {
        rc = closed;
        error = std::string("the workbook cannot be written: ") + lxw_strerror(closed);
    }
    if (rc != LXW_NO_ERROR)
        return false;
    if (const fax::platform::SaveResult saved = file.commit(); !saved) {
        error = saved.message(path);
        return false;
    }
    return true;
}
