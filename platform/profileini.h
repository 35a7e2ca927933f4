#pragma once
// Typed reads and writes of an INI file ("[section]" lines, then "key=value" lines), as the send
// drafts and the TFTP server's settings use them. Sections and keys are matched without regard to
// ASCII case; a missing file, section or key reads as the default. Each write replaces the file
// whole (the one safe save); a write that cannot be made changes nothing and returns false.
// Values are UTF-8 inside; the file holds them as UTF-8 or in GBK (the drafts' code page).

#include <string>
#include <utility>
#include <vector>

// How a file stores its values; section and key names are ASCII in both.
enum class ProfileCharset { Utf8, Gbk };
// A batch write into what the file holds, or in place of it.
enum class ProfileWrite { Merge, Fresh };

class CProfileIniReader {
public:
    explicit CProfileIniReader(std::string path, ProfileCharset charset = ProfileCharset::Utf8)
        : m_path(std::move(path)), m_charset(charset) {}

    // The leading decimal number of the value (0 without one), or the default.
    int readInt(const std::string& section, const std::string& key, int defaultValue) const;
    float readFloat(const std::string& section, const std::string& key, float defaultValue) const;
    // True exactly for "True" or "true"; a missing key gives the default.
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // At most maxBytes bytes of the value as the file stores it, cut at a character boundary
    // of its charset (a GBK value is cut on a whole double-byte character, then converted).
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue, std::size_t maxBytes = kMaxValue) const;

    // The entries of a section as stored, in file order (a section named twice gives both
    // parts). One pass over the file, for callers that read many keys of one section.
    std::vector<std::pair<std::string, std::string>> readSection(const std::string& section) const;

    static constexpr std::size_t kMaxValue = 254;

private:
    // The value as stored; false when the file, section or key is missing.
    bool lookup(const std::string& section, const std::string& key, std::string& value) const;
    std::string m_path;
    ProfileCharset m_charset;
};

// One value to write: its section, key and text.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};

class CProfileIniWriter {
public:
    explicit CProfileIniWriter(std::string path, ProfileCharset charset = ProfileCharset::Utf8)
        : m_path(std::move(path)), m_charset(charset) {}

    [[nodiscard]] bool writeInt(const std::string& section, const std::string& key,
                                int value) const;
    [[nodiscard]] bool writeFloat(const std::string& section, const std::string& key,
                                  float value) const;
    [[nodiscard]] bool writeBool(const std::string& section, const std::string& key,
                                 bool value) const;
    [[nodiscard]] bool writeString(const std::string& section, const std::string& key,
                                   const std::string& value) const;
    // Several values in one write of the file: all of them, or none when it cannot be written.
    // Fresh: the file then holds these entries only.
    [[nodiscard]] bool writeEntries(const std::vector<ProfileEntry>& entries,
                                    ProfileWrite mode = ProfileWrite::Merge) const;

    // errno of the last write that failed (0 when none has).
    int lastError() const { return m_lastError; }

private:
    std::string m_path;
    ProfileCharset m_charset;
    mutable int m_lastError = 0;
};
