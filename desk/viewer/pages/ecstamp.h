#pragma once
// The password trailer at the end of a stamp file. Stamps are copied between machines, so the
// trailer is outside data: reading never looks outside the file whatever its bytes hold. Plain
// C++ without Qt; the dialogs that ask for passwords are handed in. UI thread only; nothing is
// held between calls.
//
// Salted form (the only one written), 102 bytes at the file's end: "qvm", 16 salt bytes as 32
// lower-case hex digits, PBKDF2-HMAC-SHA-256 (10000 rounds) of the password's GBK bytes as 64
// hex digits, "zqd". Plain form (read only): "qvm", the password, "zqd", within the last 13
// bytes.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CEcStamp {
public:
    enum { FORM_NONE = 0, FORM_PLAIN = 1, FORM_SALTED = 2 };
    static constexpr int kSaltedLength = 102;
    static constexpr int kPlainWindow = 13;
    static constexpr int kPasswordLength = 6;  // GBK bytes of a new password

    struct TRAILER_DATA {
        int form = FORM_NONE;
        std::string password;  // plain form: the stored bytes (GBK)
        std::array<std::uint8_t, 16> salt{};
        std::array<std::uint8_t, 32> digest{};
        std::int64_t offset = 0;  // first byte of the trailer
        int length = 0;
    };

    // Asks for the new password of a stamp with that trailer: true and the accepted password
    // (UTF-8) on OK, false when cancelled.
    using AskNewPassword = std::function<bool(const TRAILER_DATA& trailer, std::string* password)>;

    CEcStamp() = default;
    virtual ~CEcStamp() = default;

    // False (form 0) when the file cannot be opened for reading; a file with no trailer of
    // either form gives true with form 0.
    static bool readTrailer(const std::string& path, TRAILER_DATA& trailer);
    // The same over the file's last bytes; `tail` ends at the file's last byte, `fileLength`
    // is the whole file's.
    static void parseTrailer(std::string_view tail, std::int64_t fileLength, TRAILER_DATA& trailer);
    static bool hasPassword(const std::string& path);
    // True when the file has no password or `typed` (UTF-8) matches it; false when it does not
    // or the file cannot be read.
    static bool checkPassword(const std::string& path, const std::string& typed);
    // Whether `typed` (UTF-8) matches the trailer's password; a trailer of form 0 matches all.
    static bool matches(const TRAILER_DATA& trailer, const std::string& typed);
    // Sets or changes the password: asks, then writes the file whole through the safe save
    // with a salted trailer that replaces the old one or is appended; the image bytes stay.
    // Cancelled: the file is untouched, and the result says whether it has no password. False
    // with the last error set when the file cannot be read or written.
    static bool setPassword(const std::string& path, const AskNewPassword& ask);

    // The 102 trailer bytes of `password` (UTF-8) with that salt.
    static std::string saltedTrailer(const std::string& password,
                                     const std::array<std::uint8_t, 16>& salt);
    // PBKDF2-HMAC-SHA-256 of the password's GBK bytes; false when the library fails.
    static bool digest(const std::string& password, const std::array<std::uint8_t, 16>& salt,
                       std::array<std::uint8_t, 32>& out);

    // The check of dialog 192's OK, in its order: trims `fresh` in place, then 0 when it is
    // accepted, else the id of the message to show.
    static unsigned checkNewPassword(const TRAILER_DATA& trailer, const std::string& old,
                                     std::string& fresh, const std::string& repeat);
};
