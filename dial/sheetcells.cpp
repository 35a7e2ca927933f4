// FaxSheetCells PATH ROWS: reads the first worksheet of a binary workbook (".xls") and writes
// its cells in rows [0, ROWS), columns A to Z, to standard output. The workbook library does
// not survive every damaged file, so CSheetReader runs it here, in a process of its own.
//
// Output records (native byte order): 'C' row:u32 column:u32 kind:u8 number:f64 length:u32
// text; then 'D' when the sheet was read, or 'E' length:u32 reason.
#include <freexl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dial/sheetreader.h"

namespace {

// A short write ends the process at once. The reader then finds no 'D' record and fails, instead
// of taking part of a sheet for the whole.
void put(const void* data, std::size_t size) {
    if (std::fwrite(data, 1, size, stdout) != size)
        std::exit(3);
}

void putText(const std::string& text) {
    const auto length = static_cast<std::uint32_t>(text.size());
    put(&length, sizeof length);
    put(text.data(), text.size());
}

// Gives main its exit status. Cells already written stay in the stream ahead of the 'E' record;
// the reader drops them when it meets it.
int fail(const std::string& reason) {
    put("E", 1);
    putText(reason);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    // The 60 seconds are CPU time. Running out of them ends the process by a signal, which the
    // parent reports as a damaged workbook.
    const rlimit cpu{60, 60};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef FAX_SANITIZE
    const rlimit memory{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // An argument that is no number counts as 0 rows; a readable sheet then gives a lone 'D'.
    const unsigned rows =
        std::min<unsigned>(std::strtoul(argv[2], nullptr, 10), CSheetReader::MAX_ROWS);

    const void* handle = nullptr;
    const int rc = freexl_open(argv[1], &handle);
    if (rc != FREEXL_OK)
        return fail("not a readable workbook (error " + std::to_string(rc) + ")");
    unsigned info = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return fail("the workbook is protected by a password");
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0)
        return fail("the workbook has no worksheet");
    unsigned sheetRows = 0;
    unsigned short sheetColumns = 0;
    if (freexl_select_active_worksheet(handle, 0) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle, &sheetRows, &sheetColumns) != FREEXL_OK)
        return fail("the first worksheet cannot be read");
    const unsigned lastRow = std::min(sheetRows, rows);
    const unsigned lastColumn = std::min<unsigned>(sheetColumns, CSheetReader::MAX_COLUMNS);
    for (std::uint32_t r = 0; r < lastRow; ++r) {
        for (std::uint32_t c = 0; c < lastColumn; ++c) {
            FreeXL_CellValue value;
            // One unreadable cell gives up the whole sheet. The message counts rows from one: r =
            // 0, c = 2 is "C1".
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &value) !=
                FREEXL_OK)
                return fail("cell " + std::string(1, static_cast<char>('A' + c)) +
                            std::to_string(r + 1) + " cannot be read");
            std::uint8_t kind = CSheetReader::CELL_EMPTY;
            double number = 0;
            const char* text = "";
            switch (value.type) {
                case FREEXL_CELL_INT:
                    kind = CSheetReader::CELL_NUMBER;
                    number = value.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    kind = CSheetReader::CELL_NUMBER;
                    number = value.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    kind = CSheetReader::CELL_TEXT;
                    text = value.value.text_value ? value.value.text_value : "";
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    kind = CSheetReader::CELL_DATE;
                    text = value.value.text_value ? value.value.text_value : "";
                    break;
                // Empty cells and unlisted types send no record, and the parent shows a position
                // without a record as empty. The continue belongs to the column loop.
                default:
                    continue;
            }
            // The fields go out one by one, so no struct padding enters the stream. Order and
            // sizes must match what OpenBinary takes: 1 + 4 + 4 + 1 + 8 + 4 = 22 bytes before the
            // text. Number and text are sent for each kind, the unused one as 0 or empty.
            put("C", 1);
            put(&r, sizeof r);
            put(&c, sizeof c);
            put(&kind, sizeof kind);
            put(&number, sizeof number);
            putText(text);
        }
    }
    freexl_close(handle);
    put("D", 1);
    std::fflush(stdout);
    return 0;
}
