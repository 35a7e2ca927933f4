#pragma once
// Line reader through a fixed buffer. A line ends at CR or LF (a CR/LF pair of any order, or a
// doubled CR or LF, counts as one end); empty lines are skipped; a line longer than the
// destination comes back in pieces and leaves an overflow text.

#include <cstdint>
#include <string>
#include <vector>

class CStringsFile {
public:
    explicit CStringsFile(int bufferSize = 2048);
    CStringsFile(const CStringsFile&) = delete;
    CStringsFile& operator=(const CStringsFile&) = delete;
    virtual ~CStringsFile();

    // Opens the file for reading (closing one already open). False with the reason in *error.
    bool Open(const std::string& path, std::string* error = nullptr);
    void Close();
    // Back to the first line.
    void Reset();

    // The next non-empty line into destination (NUL-terminated, at most capacity - 1
    // characters). Returns the running line count (non-zero) when a line was delivered, 0 at the
    // end of the file or when nothing is open.
    unsigned long GetNextLine(char* destination, int capacity);
    // Same through a buffer of the reader's capacity; line is empty when 0 is returned.
    unsigned long GetNextLine(std::string& line);

    // The text of the last overflow (never cleared).
    void GetErrorText(std::string& text) const;

private:
    bool fill();

    int m_capacity;
    std::vector<char> m_buffer;
    std::vector<char> m_line;  // destination of the string form
    std::size_t m_valid = 0;
    std::size_t m_pos = 0;
    unsigned long m_lineCount = 0;
    std::int64_t m_fillPosition = 0;
    std::int64_t m_fileSize = 0;
    bool m_lastFill = false;
    std::string m_error;
    int m_fd = -1;
};
