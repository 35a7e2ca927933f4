/*
 * Splits a file's bytes into non-empty lines, refilling one fixed buffer from the descriptor as
 * lines use it up. Open must succeed before a line can be had; each GetNextLine call resumes where
 * the last one stopped. A line count of zero doubles as the sign that the buffer's content is
 * stale, which is how Reset and the end of the file force a new read.
 */
#include "common/stringsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// At least one byte: with an empty buffer fill() could deliver nothing.
CStringsFile::CStringsFile(int bufferSize)
    : m_capacity(bufferSize > 0 ? bufferSize : 1), m_buffer(static_cast<std::size_t>(m_capacity)) {}

CStringsFile::~CStringsFile() {
    Close();
}

bool CStringsFile::Open(const std::string& path, std::string* error) {
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Picked before close() can change errno. A directory opens and stats without an error, so
        // its code is supplied here.
        const int err = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ::close(fd);
        if (error)
            *error = std::strerror(err);
        return false;
    }
    m_fd = fd;
    m_fileSize = st.st_size;
    Reset();
    return true;
}

void CStringsFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pos = m_valid = 0;
    m_lineCount = 0;
    m_lastFill = false;
}

void CStringsFile::Reset() {
    m_pos = 0;
    m_lineCount = 0;
    m_lastFill = false;
    if (m_fd >= 0)
        ::lseek(m_fd, 0, SEEK_SET);
}

// Reads up to the buffer's capacity; a short read marks the last fill. False at the end.
bool CStringsFile::fill() {
    m_fillPosition = ::lseek(m_fd, 0, SEEK_CUR);
    std::size_t got = 0;
    // read() may return less than asked before the end, so only a fill that stays short after this
    // loop counts as the last.
    while (got < m_buffer.size()) {
        const ssize_t n = ::read(m_fd, m_buffer.data() + got, m_buffer.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    m_valid = got;
    m_pos = 0;
    if (got < m_buffer.size())
        m_lastFill = true;
    return got > 0;
}

unsigned long CStringsFile::GetNextLine(char* destination, int capacity) {
    // Room for at least one character and the terminator; less would never advance.
    if (!destination || capacity < 2 || m_fd < 0) {
        if (destination && capacity > 0)
            destination[0] = '\0';
        return 0;
    }
    const auto cap = static_cast<std::size_t>(capacity);
    std::size_t i = 0;
    destination[0] = '\0';
    bool atEnd = false;
    // After Reset the old bytes still lie between m_pos and m_valid; the zero count keeps them
    // from being read again.
    if (m_lineCount == 0 || m_pos >= m_valid)
        atEnd = !fill();
    while (!atEnd) {
        while (m_pos < m_valid) {
            // Checked before a character is taken, so none is lost: with capacity 5, "abcdefg"
            // comes back as "abcd", then "efg".
            if (i + 1 == cap) {
                ++m_lineCount;
                char text[128];
                std::snprintf(text, sizeof text,
                              "m_pBuffer overflow in line %lu (line length over %d chars)",
                              m_lineCount, capacity);
                m_error = text;
                destination[i] = '\0';
                return m_lineCount;
            }
            const char c = m_buffer[m_pos++];
            if (c == '\r' || c == '\n') {
                // A pair split by the buffer's end isn't seen here; its second half is then
                // skipped as an empty line.
                if (m_pos < m_valid && (m_buffer[m_pos] == '\r' || m_buffer[m_pos] == '\n')) {
                    ++m_pos;
                    if (i == 0)
                        ++m_lineCount;
                }
                if (i > 0) {
                    destination[i] = '\0';
                    return ++m_lineCount;
                }
                continue;
            }
            destination[i++] = c;
        }
        if (m_lastFill)
            break;
        atEnd = !fill();
    }
    // The last line may lack a line end.
    if (i > 0) {
        destination[i] = '\0';
        return ++m_lineCount;
    }
    m_lineCount = 0;
    return 0;
}

unsigned long CStringsFile::GetNextLine(std::string& line) {
    // Two is the least the other form accepts.
    m_line.resize(static_cast<std::size_t>(m_capacity < 2 ? 2 : m_capacity));
    const unsigned long n = GetNextLine(m_line.data(), static_cast<int>(m_line.size()));
    line = n ? std::string(m_line.data()) : std::string();
    return n;
}

void CStringsFile::GetErrorText(std::string& text) const {
    text = m_error;
}
