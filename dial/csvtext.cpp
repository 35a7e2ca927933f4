/*
 * Reads comma-separated text into records of cells and formats single records back into lines.
 * ReadFile checks the file's type and size, converts its bytes to UTF-8 and passes them to Parse,
 * which moves one index through the text, cell by cell and record by record. Malformed quoting or
 * too many cells clears the records and sets an error that names the line. FormatLine is the
 * counterpart: it quotes the cells that Parse would otherwise split or trim.
 */
#include "dial/csvtext.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "common/faxapputils.h"
#include "platform/text.h"

namespace {

// White space around a cell; line ends belong to the record structure.
constexpr std::string_view kCellBlanks = " \t\v\f";

bool isBlank(char c) {
    return kCellBlanks.find(c) != std::string_view::npos;
}

bool needsQuotes(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") != std::string::npos)
        return true;
    // Parse trims unquoted cells, so " a" without quotes would read back as "a". The casts are
    // needed because isspace is undefined for negative char values.
    return !cell.empty() && (std::isspace(static_cast<unsigned char>(cell.front())) ||
                             std::isspace(static_cast<unsigned char>(cell.back())));
}

}  // namespace

bool CCsvText::Parse(const std::string& text, std::size_t maxRecords,
                     std::vector<std::vector<std::string>>& records, std::string& error) {
    records.clear();
    const std::size_t n = text.size();
    std::size_t i = 0, line = 1;
    // The line is captured by reference, so the message names the line reached when the failure is
    // found. Clearing the records keeps a caller from using half a file.
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(line) + ": " + reason;
        records.clear();
        return false;
    };
    std::size_t total = 0;
    // An empty line gives a record with one empty cell, while a line end at the very end of the
    // text adds no record. Text after the last wanted record is not looked at, so errors there go
    // unreported.
    while (i < n && (maxRecords == 0 || records.size() < maxRecords)) {
        const std::size_t recordLine = line;
        std::vector<std::string> cells;
        // A comma always leads to another round, so "a," gives two cells, the second one empty.
        for (;;) {  // one cell per round
            if (cells.size() == MAX_CELLS)
                return fail("more than " + std::to_string(MAX_CELLS) + " cells");
            if (++total > MAX_TOTAL_CELLS)
                return fail("the file holds more than " + std::to_string(MAX_TOTAL_CELLS) +
                            " cells");
            // This index only looks ahead for an opening quote; an unquoted cell is read again
            // from i.
            std::size_t p = i;
            while (p < n && isBlank(text[p]))
                ++p;
            std::string cell;
            if (p < n && text[p] == '"') {
                for (++p;; ++p) {
                    if (p >= n) {
                        // By now the line count has run to the end of the text, so the error
                        // points to where the record began instead.
                        line = recordLine;
                        return fail("a quoted cell has no closing quote");
                    }
                    if (text[p] == '"') {
                        // A doubled quote stands for one quote character: "a""b" in quotes gives
                        // a"b. The step here and the loop's own pass both characters.
                        if (p + 1 < n && text[p + 1] == '"') {
                            cell += '"';
                            ++p;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    // A line end inside quotes stays in the cell but still counts, which keeps
                    // later error lines right.
                    if (text[p] == '\n')
                        ++line;
                    cell += text[p];
                    if (cell.size() > MAX_CELL_BYTES)
                        return fail("a cell longer than " + std::to_string(MAX_CELL_BYTES) +
                                    " bytes");
                }
                while (p < n && isBlank(text[p]))
                    ++p;
                if (p < n && text[p] != ',' && text[p] != '\r' && text[p] != '\n')
                    return fail("text after a quoted cell");
                // A bare "\r" before the line end belongs to the line end.
                if (p < n && text[p] == '\r' && !(p + 1 >= n || text[p + 1] == '\n'))
                    return fail("text after a quoted cell");
                i = p;
            } else {
                std::size_t end = i;
                // Only a comma or a line feed ends an unquoted cell, so a quote in the middle, as
                // in a"b, is ordinary text.
                while (end < n && text[end] != ',' && text[end] != '\n')
                    ++end;
                std::size_t stop = end;
                // A carriage return is dropped only before a line feed or the end of the text; in
                // "a\r,b" it stays in the first cell, since trimming does not remove it either.
                if (stop > i && text[stop - 1] == '\r' && (stop == n || text[stop] == '\n'))
                    --stop;
                if (stop - i > MAX_CELL_BYTES)
                    return fail("a cell longer than " + std::to_string(MAX_CELL_BYTES) + " bytes");
                cell = fax::text::trim(std::string_view(text).substr(i, stop - i), kCellBlanks);
                i = end;
            }
            cells.push_back(std::move(cell));
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // Only a quoted cell can leave the index on a carriage return; an unquoted one has
            // already moved past it.
            if (i < n && text[i] == '\r')
                ++i;
            if (i < n && text[i] == '\n') {
                ++i;
                ++line;
            }
            break;
        }
        records.push_back(std::move(cells));
    }
    return true;
}

bool CCsvText::ReadFile(const std::string& path, std::size_t maxRecords,
                        std::vector<std::vector<std::string>>& records, std::string& error) {
    records.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "the file does not exist or is not a regular file";
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // The error code is tested first because file_size returns the largest possible value on
    // failure, which would otherwise look like an oversized file.
    if (ec || size > MAX_FILE_BYTES) {
        error = ec ? "the file size cannot be read"
                   : "the file is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // The read must deliver the full measured size; a file that has shrunk since then counts as
    // unreadable.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        error = "the file cannot be read";
        return false;
    }
    // Converting first means that the cell size limit counts UTF-8 bytes, not bytes of the file.
    return Parse(CFaxAppUtils::StringToUTF8(bytes), maxRecords, records, error);
}

// The cells a, b"c and an empty one give a,"b""c", and the line end; empty cells are not quoted.
// No cells at all give a bare line end, which Parse reads as one empty cell.
std::string CCsvText::FormatLine(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        if (c)
            line += ',';
        if (!needsQuotes(cells[c])) {
            line += cells[c];
            continue;
        }
        line += '"';
        for (char ch : cells[c]) {
            if (ch == '"')
                line += '"';
            line += ch;
        }
        line += '"';
    }
    line += "\r\n";
    return line;
}
