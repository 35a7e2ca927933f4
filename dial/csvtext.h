#pragma once
// Comma-separated text as the address book exchanges it: one record a line, cells split at ","
// with the blanks around a cell trimmed. A cell that starts with a double quote runs to its
// closing quote and may hold commas, line breaks and doubled quotes; the writer quotes exactly
// the cells that need it, so every text it writes reads back unchanged. Files are in the
// system code page with "\r\n" line ends; the texts in memory are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCsvText {
public:
    CCsvText() = delete;

    static constexpr std::uint64_t MAX_FILE_BYTES = 64u << 20;
    static constexpr std::size_t MAX_CELLS = 256;             // cells of one line
    static constexpr std::size_t MAX_CELL_BYTES = 32767;      // bytes of one cell (UTF-8)
    static constexpr std::size_t MAX_TOTAL_CELLS = 1u << 20;  // cells of all lines

    // Reads the file's records, at most maxRecords of them (0: all). False with the reason in
    // error when the file cannot be read, is too large, or holds a record past the limits or
    // an unterminated or malformed quoted cell; records is then empty.
    static bool ReadFile(const std::string& path, std::size_t maxRecords,
                         std::vector<std::vector<std::string>>& records, std::string& error);
    // Same on UTF-8 text already in memory.
    static bool Parse(const std::string& text, std::size_t maxRecords,
                      std::vector<std::vector<std::string>>& records, std::string& error);

    // The cells joined by "," and ended by "\r\n" (UTF-8), each quoted only when it holds a
    // comma, a double quote, a line break, or blanks at either end.
    static std::string FormatLine(const std::vector<std::string>& cells);
};
