#pragma once
// The client's application profile: string values by section and entry, kept in the current
// user's registry hive under "Software\Ternwick\FaxDesk\<section>". Any thread (the registry
// locks for itself).

#include <QByteArray>

#include <string>

class CAppProfile {
public:
    static constexpr const char* kKey = "Software\\Ternwick\\FaxDesk";

    // The value, or `fallback` when it is missing or not a string.
    static std::string getString(const std::string& section, const std::string& entry,
                                 const std::string& fallback);
    // False when the hive cannot be written.
    static bool writeString(const std::string& section, const std::string& entry,
                            const std::string& value);
    // Bytes kept as a base64 string (a window's layout); empty when missing or not base64.
    static QByteArray getBytes(const std::string& section, const std::string& entry);
    static bool writeBytes(const std::string& section, const std::string& entry,
                           const QByteArray& bytes);
};
