/*
 * Finds, checks and writes the password trailer that ends a stamp file. Reading goes from the
 * file's last bytes through parseTrailer, which sorts them into salted, plain or none, and matches
 * then compares a typed password with the result. Setting a password reads the whole file, asks
 * the caller, swaps the old trailer for a new salted one, saves, and reads the file back to
 * confirm. Typed passwords arrive as UTF-8 and are turned into GBK before they are compared,
 * hashed or measured.
 */
#include "desk/viewer/pages/ecstamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gcrypt.h>

#include <cerrno>
#include <mutex>

#include "common/faxerrorhelper.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "platform/textcodec.h"
#include "resources/stringids.h"

namespace {

constexpr std::string_view kStart = "qvm";
constexpr std::string_view kEnd = "zqd";
constexpr unsigned long kRounds = 10000;

// Sets libgcrypt up once, unless other code in the process has already finished doing so. The
// version check has to be the first library call, and secure memory must be switched off before
// initialization is declared finished.
void initGcrypt() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;  // upper case is no digit of a trailer
}

// Reads 2 * N characters without checking the length, so `hex` must hold at least that many. "1f"
// becomes 1 * 16 + 15 = 31. On a bad digit `out` keeps the bytes decoded so far.
template <std::size_t N>
bool decodeHex(std::string_view hex, std::array<std::uint8_t, N>& out) {
    for (std::size_t i = 0; i < N; ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}

// Writes lower-case digits, the only letters hexValue accepts on the way back.
template <std::size_t N>
void appendHex(std::string& text, const std::array<std::uint8_t, N>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
}

std::string gbk(const std::string& utf8) {
    return fax::platform::utf8ToCodePage(utf8, fax::platform::CodePage::Gbk);
}

// An open descriptor, closed on scope exit.
class CFd {
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads `size` bytes at `offset` whole; false on a read error or a short file.
bool readAt(int fd, std::int64_t offset, std::size_t size, std::string& out) {
    out.assign(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // pread takes an explicit offset and leaves the file position alone, so the tail and the
        // whole file can be read through one descriptor in either order.
        const ssize_t n = ::pread(fd, out.data() + done, size - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before `size` bytes were read, for instance because it shrank
        // after its length was taken.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file's last bytes (at most kSaltedLength) and its length; false when unreadable.
bool readTail(int fd, std::string& tail, std::int64_t& length) {
    struct stat st {};
    // Only a regular file has a length that the offsets below can be counted from.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    length = st.st_size;
    // A file shorter than a salted trailer is read whole: 40 bytes give want = 40 and offset 0.
    const std::int64_t want = std::min<std::int64_t>(length, CEcStamp::kSaltedLength);
    return readAt(fd, length - want, static_cast<std::size_t>(want), tail);
}

bool readWhole(int fd, std::int64_t length, std::string& data) {
    return length >= 0 && readAt(fd, 0, static_cast<std::size_t>(length), data);
}

}  // namespace

// Tries the salted form first and falls back to the plain one; if neither fits, `trailer` stays at
// its defaults with FORM_NONE.
void CEcStamp::parseTrailer(std::string_view tail, std::int64_t fileLength, TRAILER_DATA& trailer) {
    trailer = TRAILER_DATA{};
    // A tail longer than the file would give a negative trailer offset.
    if (tail.size() > static_cast<std::size_t>(fileLength))
        return;
    if (tail.size() >= kSaltedLength) {
        // The pieces lie at fixed places: start marker at 0, salt digits at 3, digest digits at 35
        // (3 + 32), end marker at 99 (35 + 64).
        const std::string_view t = tail.substr(tail.size() - kSaltedLength);
        if (t.substr(0, 3) == kStart && t.substr(99, 3) == kEnd &&
            decodeHex(t.substr(3, 32), trailer.salt) &&
            decodeHex(t.substr(35, 64), trailer.digest)) {
            trailer.form = FORM_SALTED;
            trailer.offset = fileLength - kSaltedLength;
            trailer.length = kSaltedLength;
            return;
        }
        // A failed decode may have filled part of these, so they are cleared before the plain form
        // is tried.
        trailer.salt = {};
        trailer.digest = {};
    }
    if (tail.size() < kPlainWindow)
        return;
    const std::string_view window = tail.substr(tail.size() - kPlainWindow);
    const std::size_t start = window.find(kStart);
    if (start == std::string_view::npos)
        return;
    const std::size_t end = window.find(kEnd, start + kStart.size());
    // The trailer ends at the file's last byte: an end marker anywhere else is no trailer, and
    // an offset taken from it would point into the password.
    if (end == std::string_view::npos || end + kEnd.size() != window.size())
        return;
    // For a window of "xqvmabc123zqd", start is 1 and end is 10, so the password is the 6 bytes
    // from position 4. The trailer is then 12 bytes long and begins at fileLength - 12.
    const std::string_view password = window.substr(start + 3, end - start - 3);
    // Two markers with nothing between them do not count as a trailer.
    if (password.empty())
        return;
    trailer.form = FORM_PLAIN;
    trailer.password = std::string(password);
    trailer.length = 6 + static_cast<int>(password.size());
    trailer.offset = fileLength - trailer.length;
}

bool CEcStamp::readTrailer(const std::string& path, TRAILER_DATA& trailer) {
    trailer = TRAILER_DATA{};
    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string tail;
    std::int64_t length = 0;
    if (fd.get() < 0 || !readTail(fd.get(), tail, length))
        return false;
    parseTrailer(tail, length, trailer);
    return true;
}

// Gives false for an unreadable file as well as for one without a trailer; use readTrailer to tell
// them apart.
bool CEcStamp::hasPassword(const std::string& path) {
    TRAILER_DATA trailer;
    return readTrailer(path, trailer) && trailer.form != FORM_NONE;
}

bool CEcStamp::digest(const std::string& password, const std::array<std::uint8_t, 16>& salt,
                      std::array<std::uint8_t, 32>& out) {
    initGcrypt();
    const std::string bytes = gbk(password);
    return gcry_kdf_derive(bytes.data(), bytes.size(), GCRY_KDF_PBKDF2, GCRY_MD_SHA256, salt.data(),
                           salt.size(), kRounds, out.size(), out.data()) == 0;
}

bool CEcStamp::matches(const TRAILER_DATA& trailer, const std::string& typed) {
    switch (trailer.form) {
        case FORM_NONE:
            return true;
        case FORM_PLAIN:
            // The stored bytes are GBK, so the typed text is converted before comparing.
            return gbk(typed) == trailer.password;
        case FORM_SALTED: {
            std::array<std::uint8_t, 32> computed{};
            if (!digest(typed, trailer.salt, computed))
                return false;
            // Differences are gathered over all 32 bytes instead of stopping at the first, so the
            // time taken does not tell how many leading bytes agree.
            unsigned diff = 0;
            for (std::size_t i = 0; i < computed.size(); ++i)
                diff |= computed[i] ^ trailer.digest[i];
            return diff == 0;
        }
        default:
            return false;
    }
}

bool CEcStamp::checkPassword(const std::string& path, const std::string& typed) {
    TRAILER_DATA trailer;
    return readTrailer(path, trailer) && matches(trailer, typed);
}

// Returns an empty string when the digest fails, which setPassword tests for.
std::string CEcStamp::saltedTrailer(const std::string& password,
                                    const std::array<std::uint8_t, 16>& salt) {
    std::array<std::uint8_t, 32> out{};
    if (!digest(password, salt, out))
        return {};
    std::string text(kStart);
    appendHex(text, salt);
    appendHex(text, out);
    text += kEnd;
    return text;
}

bool CEcStamp::setPassword(const std::string& path, const AskNewPassword& ask) {
    std::string data;
    TRAILER_DATA trailer;
    {
        // Opened for writing although it is only read here, so a file that cannot be written fails
        // before the user is asked. The block closes the descriptor before the save.
        CFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
        std::string tail;
        std::int64_t length = 0;
        if (fd.get() < 0 || !readTail(fd.get(), tail, length) ||
            !readWhole(fd.get(), length, data)) {
            FaxErrorHelper::setSystemException();
            return false;
        }
        parseTrailer(tail, length, trailer);
    }
    std::string password;
    if (!ask(trailer, &password))
        return !hasPassword(path);

    // A new random salt for each call gives the same password a different trailer each time.
    std::array<std::uint8_t, 16> salt{};
    initGcrypt();
    gcry_randomize(salt.data(), salt.size(), GCRY_STRONG_RANDOM);
    const std::string fresh = saltedTrailer(password, salt);
    if (fresh.empty()) {
        fax::fail(fax::strid::STAMP_PASSWORD_FAILED, "PBKDF2");
        return false;
    }
    // Cuts the old trailer off so that trailers do not pile up. With a salted one in a file of
    // 1102 bytes, offset is 1000 and the new file is again 1102 bytes long.
    if (trailer.form != FORM_NONE)
        data.resize(static_cast<std::size_t>(trailer.offset));
    data += fresh;
    if (const fax::platform::SaveResult saved = fax::platform::saveFile(path, data); !saved) {
        FaxErrorHelper::setException(FaxErrorHelper::FAX_FAILED_SYSTEM, saved.message(path), "");
        return false;
    }
    // Success is reported only when the saved file parses as salted and accepts the new password.
    TRAILER_DATA written;
    return readTrailer(path, written) && written.form == FORM_SALTED && matches(written, password);
}

// The first failing check decides the message: empty, then length, then a wrong old password or a
// differing repeat, which share one message. The old password counts only when the stamp already
// has a trailer.
unsigned CEcStamp::checkNewPassword(const TRAILER_DATA& trailer, const std::string& old,
                                    std::string& fresh, const std::string& repeat) {
    fresh = fax::text::trim(fresh);
    if (fresh.empty())
        return fax::strid::STAMP_PASSWORD_EMPTY;
    // Counts GBK bytes, not characters: six ASCII letters pass, and so do three Chinese characters
    // of two bytes each.
    if (gbk(fresh).size() != kPasswordLength)
        return fax::strid::STAMP_PASSWORD_LENGTH;
    if ((trailer.form != FORM_NONE && !matches(trailer, old)) || fresh != repeat)
        return fax::strid::STAMP_PASSWORD_MISMATCH;
    return 0;
}
