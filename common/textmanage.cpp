/*
 * Reads and writes text files whole, as a list of lines or as one string. The public methods
 * funnel into the line-list reader and writeFile, which first settle the path through resolvePath
 * and then leave any system error in m_error. Reads build their result aside and hand it over only
 * on success; a replacing write goes through saveFile, an appending one through a stdio stream.
 */
#include "common/textmanage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/faxerrorhelper.h"
#include "platform/safefile.h"

namespace {

// Drops fclose's result, which is enough for reading and for paths that have already failed; a
// successful append closes the stream itself.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

using fax::errnoText;

// Reads one line without its line end ("\n" or "\r\n"); false at the end of the file.
class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    ~LineReader() { std::free(buf_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // getline allocates and grows buf_, which is reused from line to line and freed by the
    // destructor. False also stands for a read error, so the caller has to ask ferror.
    bool next(std::string& line) {
        const ssize_t n = ::getline(&buf_, &cap_, f_);
        if (n < 0)
            return false;
        size_t len = static_cast<size_t>(n);
        if (len && buf_[len - 1] == '\n')
            --len;
        // At most one CR goes, with or without an LF after it: "ab\r\r\n" gives "ab\r".
        if (len && buf_[len - 1] == '\r')
            --len;
        line.assign(buf_, len);
        return true;
    }

private:
    std::FILE* f_;
    char* buf_ = nullptr;
    size_t cap_ = 0;
};

}  // namespace

CTextManage::CTextManage() : CTextManage(std::string(), "\n") {}

CTextManage::CTextManage(const std::string& extension, const std::string& lineEnd)
    : m_extension(extension), m_lineEnd(lineEnd) {}

CTextManage::~CTextManage() = default;

void CTextManage::ClearError() {
    m_error.clear();
}

std::string CTextManage::GetErrorMessage() const {
    return m_error;
}

std::string CTextManage::GetExtension() const {
    return m_extension;
}

bool CTextManage::GetFilename(int, std::string&) {
    return false;
}

bool CTextManage::resolvePath(int save, std::string& path) {
    if (!path.empty())
        return true;
    std::string chosen;
    // A cancelled choice leaves path as it was and sets no error text.
    if (!GetFilename(save, chosen) || chosen.empty())
        return false;
    path = chosen;
    return true;
}

bool CTextManage::ReadTextFile(std::string& path, std::vector<std::string>& lines,
                               std::size_t maxLines) {
    ClearError();
    if (!resolvePath(0, path))
        return false;
    File f(std::fopen(path.c_str(), "re"));
    if (!f) {
        m_error = errnoText(errno);
        return false;
    }
    std::vector<std::string> read;
    std::string line;
    LineReader reader(f.get());
    while (reader.next(line)) {
        // Tested only once a further line has been read, so a file of exactly maxLines lines
        // passes.
        if (read.size() == maxLines) {
            m_error = "more than " + std::to_string(maxLines) + " lines";
            return false;
        }
        read.push_back(line);
    }
    if (std::ferror(f.get())) {
        m_error = errnoText(errno);
        return false;
    }
    lines = std::move(read);
    return true;
}

// Line ends are normalised to m_lineEnd, and a last line without one gains it: with "\n", "a\r\nb"
// becomes "a\nb\n". An empty file gives an empty text.
bool CTextManage::ReadTextFile(std::string& path, std::string& text) {
    std::vector<std::string> lines;
    if (!ReadTextFile(path, lines))
        return false;
    text.clear();
    for (const auto& line : lines) {
        text += line;
        text += m_lineEnd;
    }
    return true;
}

bool CTextManage::writeFile(std::string& path, const std::string& data, bool append,
                            bool clearFirst) {
    // Appends pass false, so an earlier error text outlives a successful append; their result is
    // told by the return value, not by the text.
    if (clearFirst)
        ClearError();
    if (!resolvePath(1, path))
        return false;
    if (!append) {
        // Replaced whole: a failure leaves the old file as it was.
        const fax::platform::SaveResult saved =
            fax::platform::saveFile(path, data, fax::platform::SaveMode{0644, true});
        if (!saved)
            m_error = errnoText(saved.error);
        return static_cast<bool>(saved);
    }
    File f(std::fopen(path.c_str(), "ae"));
    if (!f) {
        m_error = errnoText(errno);
        return false;
    }
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
        m_error = errnoText(errno);
        return false;
    }
    // Buffered bytes may reach the file only now, so a full disk can first show here. release()
    // hands the stream over, or the holder would close it a second time.
    if (std::fclose(f.release()) != 0) {
        m_error = errnoText(errno);
        return false;
    }
    return true;
}

bool CTextManage::WriteTextFile(std::string& path, const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& line : lines)
        data += line + m_lineEnd;
    return writeFile(path, data, false, true);
}

bool CTextManage::WriteTextFile(std::string& path, const std::string& text) {
    return writeFile(path, text, false, true);
}

bool CTextManage::AppendFile(std::string& path, const std::string& text) {
    return writeFile(path, text, true, false);
}

// The lines are joined first, so that the file is opened once for all of them.
bool CTextManage::AppendFile(std::string& path, const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& line : lines)
        data += line + m_lineEnd;
    return writeFile(path, data, true, false);
}
