#pragma once
// Whole-file text reading and writing. Each operation keeps the reason of its failure in the
// object's error text. A path passed by reference that is empty is first asked from the user
// through GetFilename; the chosen path is written back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CTextManage {
public:
    // extension: without dot, for the file chooser; lineEnd: written after each line and
    // appended after each line the whole-text reader reads.
    CTextManage();
    CTextManage(const std::string& extension, const std::string& lineEnd);
    CTextManage(const CTextManage&) = default;
    CTextManage& operator=(const CTextManage&) = default;
    virtual ~CTextManage();

    // Lines without their line ends ("\n", or "\r\n"). False when the file cannot be opened or
    // holds more than maxLines lines; the output is then untouched.
    bool ReadTextFile(std::string& path, std::vector<std::string>& lines,
                      std::size_t maxLines = SIZE_MAX);
    // Every line followed by the line end.
    bool ReadTextFile(std::string& path, std::string& text);
    // Creates or replaces the file (safely: a failure leaves the old one); each line followed by
    // the line end. A new file gets mode 0644.
    [[nodiscard]] bool WriteTextFile(std::string& path, const std::vector<std::string>& lines);
    // The same with the text's bytes as they are.
    [[nodiscard]] bool WriteTextFile(std::string& path, const std::string& text);
    // Appends at the end of the file, creating it when missing.
    bool AppendFile(std::string& path, const std::string& text);
    bool AppendFile(std::string& path, const std::vector<std::string>& lines);

    std::string GetErrorMessage() const;

protected:
    // Asks the user for a file to open (save == 0) or to save; true with the chosen path. This
    // library has no user interface: the base answers false, like a cancelled chooser.
    virtual bool GetFilename(int save, std::string& path);
    std::string GetExtension() const;

private:
    void ClearError();
    bool resolvePath(int save, std::string& path);
    [[nodiscard]] bool writeFile(std::string& path, const std::string& data, bool append,
                                 bool clearFirst);

    std::string m_error;
    std::string m_extension;
    std::string m_lineEnd;
};
