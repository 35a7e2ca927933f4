#pragma once
// Writes a workbook in the zip package format (".xlsx", whatever the name says) with one
// worksheet "Sheet1": the titles in its first row, then one row per record, every cell a text.

#include <string>
#include <vector>

class CSheetWriter {
public:
    CSheetWriter() = delete;

    // Creates or replaces the file (a new one gets mode 0644). False with the reason in error;
    // the old file then stays as it was. Texts are UTF-8; a text longer than a cell can hold fails
    // the write.
    [[nodiscard]] static bool Write(const std::string& path, const std::vector<std::string>& titles,
                                    const std::vector<std::vector<std::string>>& rows,
                                    std::string& error);
};
