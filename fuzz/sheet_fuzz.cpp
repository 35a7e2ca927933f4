// Spreadsheets as the user imports them: the zip package format read in this process, the
// binary format through its helper program. Which one is read follows the file's first bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dial/sheetreader.h"
#include "fuzz/fuzzfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::writeInput(FAX_FUZZ_SHEET_NAME, data, size);
    CSheetReader reader;
    if (reader.Open(path, CSheetReader::MAX_ROWS)) {
        for (unsigned row = 0; row < 64; ++row)
            for (unsigned column = 0; column < CSheetReader::MAX_COLUMNS; ++column)
                CSheetReader::CellText(reader.GetCell(row, column));
    }
    return 0;
}
