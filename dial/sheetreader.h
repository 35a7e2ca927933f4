#pragma once
// Reads the cells of a workbook's first worksheet: the binary workbook format (".xls") or the
// zip package format (".xlsx"), told apart by the file's first bytes rather than by its name.
// Only a window of the sheet is kept: columns A to Z and the first rows asked for. Every input
// is bounded: a file, package part or cell past its limit fails with a reason, never a crash.
// The binary format is read by the helper program FaxSheetCells in the install's bin directory,
// so that a damaged file cannot take the caller's process down.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A cell's text. Cells that name one shared string hold one copy of it between them.
class CSheetText {
public:
    CSheetText() = default;
    CSheetText(std::string text)  // NOLINT: a text is a cell text
        : m_text(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    explicit CSheetText(std::shared_ptr<const std::string> shared) : m_text(std::move(shared)) {}

    const std::string& str() const { return m_text ? *m_text : empty(); }
    operator const std::string&() const { return str(); }  // NOLINT
    bool operator==(std::string_view other) const { return str() == other; }
    std::size_t size() const { return str().size(); }
    // The same stored text (false for two empty texts).
    bool shares(const CSheetText& other) const { return m_text && m_text == other.m_text; }

private:
    static const std::string& empty() {
        static const std::string none;
        return none;
    }
    std::shared_ptr<const std::string> m_text;
};

class CSheetReader {
public:
    enum CELL_KIND { CELL_EMPTY, CELL_NUMBER, CELL_TEXT, CELL_BOOLEAN, CELL_DATE, CELL_ERROR };

    struct CELL {
        CELL_KIND kind = CELL_EMPTY;
        double number = 0;  // number; 1 or 0 for a boolean
        CSheetText text;    // UTF-8 text; a date as "YYYY-MM-DD[ HH:MM:SS]"; an error as "#N/A"
    };

    static constexpr unsigned MAX_COLUMNS = 26;           // A to Z
    static constexpr unsigned MAX_ROWS = 16384;           // sheet rows 1 to 16384
    static constexpr std::size_t MAX_CELL_CHARS = 32767;  // the spreadsheet's own cell limit
    static constexpr std::uint64_t MAX_FILE_BYTES = 64u << 20;
    static constexpr std::uint64_t MAX_PART_BYTES = 64u << 20;  // one unpacked package part
    // All texts held (a shared string counted once however many cells name it), and the cells
    // and shared strings held.
    static constexpr std::uint64_t MAX_TEXT_BYTES = 64u << 20;
    static constexpr std::size_t MAX_CELLS = 1u << 20;

    // Reads sheet rows [0, rows) of the first worksheet (rows is capped at MAX_ROWS). False with
    // GetError when the file cannot be read, is no workbook, or breaks a limit.
    bool Open(const std::string& path, unsigned rows);

    // The cell at the zero-based row and column; an empty cell outside what was read.
    const CELL& GetCell(unsigned row, unsigned column) const;
    const std::string& GetError() const { return m_error; }

    // A cell as a text the way a data cell is imported: numbers with up to 15 significant
    // digits, booleans "TRUE"/"FALSE", other cells their text; empty for an empty cell.
    static std::string CellText(const CELL& cell);

private:
    bool OpenBinary(const std::string& path, unsigned rows);
    bool OpenPackage(const std::string& path, unsigned rows);
    bool SetCell(unsigned row, unsigned column, CELL cell, bool sharedText = false);
    // Counts a text against MAX_TEXT_BYTES; false (with the reason) past it.
    bool HoldText(std::size_t bytes);
    bool Fail(const std::string& reason);

    std::vector<std::vector<CELL>> m_rows;
    std::string m_error;
    std::uint64_t m_textBytes = 0;
    std::size_t m_cells = 0;
};
