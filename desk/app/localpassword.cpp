/*
 * Makes and checks the stored password entry with libgcrypt's PBKDF2. A new entry gets its salt,
 * is derived and is written as text; a check splits that text, derives again from the typed
 * password with the entry's own salt and rounds, and compares the digests. Raising kRounds
 * therefore leaves existing entries valid. Both ways trim the password first and must go on doing
 * so alike.
 */
#include "desk/app/localpassword.h"

#include <gcrypt.h>

#include <array>
#include <optional>
#include <vector>

#include "platform/text.h"

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr unsigned long kRounds = 100000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kDigestBytes = 32;
constexpr unsigned long kMaxRounds = 10000000;  // a stored entry asks for no more than this

struct Digest {
    unsigned long rounds = 0;
    std::vector<unsigned char> salt;
    std::vector<unsigned char> digest;
};

// gcry_check_version sets the library up and must come before its real use; secure memory is
// turned off before initialization is declared finished. Later calls, or a process that has
// already set it up, skip all three steps.
void initGcrypt() {
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
}

std::string toHex(const std::vector<unsigned char>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

// Reads just what toHex writes: "0aff" gives the bytes 0x0a and 0xff, while upper case, an odd
// length or an empty text gives nothing.
std::optional<std::vector<unsigned char>> fromHex(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0 ||
        text.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::optional<Digest> readEntry(const std::string& entry) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = entry.find('$', start)) != std::string::npos; start = pos + 1)
        parts.push_back(entry.substr(start, pos - start));
    // The text after the last "$" is a part even when empty, so exactly three "$" make the four
    // parts.
    parts.push_back(entry.substr(start));
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    const auto rounds = fax::text::readDigits(parts[1], 8);
    auto salt = fromHex(parts[2]);
    auto digest = fromHex(parts[3]);
    if (!rounds || *rounds == 0 || *rounds > kMaxRounds || !salt || !digest ||
        digest->size() != kDigestBytes)
        return std::nullopt;
    return Digest{static_cast<unsigned long>(*rounds), std::move(*salt), std::move(*digest)};
}

std::optional<std::vector<unsigned char>> derive(const std::string& password,
                                                 const std::vector<unsigned char>& salt,
                                                 unsigned long rounds) {
    initGcrypt();
    std::vector<unsigned char> out(kDigestBytes);
    if (gcry_kdf_derive(password.data(), password.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256,
                        salt.data(), salt.size(), rounds, out.size(), out.data()) != 0)
        return std::nullopt;
    return out;
}

bool sameBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size())
        return false;
    // Gathers the differences of all bytes without stopping at the first, so the time taken does
    // not tell how far two digests agree.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string makeLocalPasswordEntry(const std::string& password) {
    initGcrypt();
    std::vector<unsigned char> salt(kSaltBytes);
    gcry_randomize(salt.data(), salt.size(), GCRY_STRONG_RANDOM);
    const auto digest = derive(fax::text::trim(password), salt, kRounds);
    // Callers must not store this empty text: as an entry it would mean that no password is set.
    if (!digest)
        return {};
    return std::string(kScheme) + "$" + std::to_string(kRounds) + "$" + toHex(salt) + "$" +
           toHex(*digest);
}

bool localPasswordMatches(const std::string& typed, const std::string& entry) {
    const std::string password = fax::text::trim(typed);
    const std::string stored = fax::text::trim(entry);
    const auto parsed = readEntry(stored);
    if (!parsed)
        return password == stored;
    const auto digest = derive(password, parsed->salt, parsed->rounds);
    return digest && sameBytes(*digest, parsed->digest);
}

bool isLocalPasswordDigest(const std::string& entry) {
    return readEntry(fax::text::trim(entry)).has_value();
}
