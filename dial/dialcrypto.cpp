/*
 * Wraps libgcrypt for hashing, random bytes, AES-256 in ECB mode and AES or Twofish in CBC mode,
 * and works out RC4 on its own. Every path into the library passes InitGcrypt first, directly or
 * through CCipherHandle. The one-shot CBC calls open and close a handle each time, while the
 * stream classes hold theirs from the constructor on and take a null handle as failed setup. A
 * streamed body is encrypted in pieces of whole blocks and closed by Finish; after streamed
 * decryption the last piece goes to CbcUnpad.
 */
#include "dial/dialcrypto.h"

#include <gcrypt.h>

#include <string.h>
#include <cstring>
#include <mutex>
#include <utility>

namespace fax::dial {

namespace {

void InitGcrypt() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until setup has ended, so none uses a
    // half-initialized library.
    std::call_once(once, [] {
        // The program may have set the library up already; otherwise this library does.
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            // libgcrypt wants the version check before other setup and the finished mark last;
            // secure memory has to be switched off between the two.
            gcry_check_version(nullptr);
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
    });
}

// An open cipher handle, closed (and its key schedule wiped by the library) on scope exit.
class CCipherHandle {
public:
    // A failed open leaves the handle null, which SetKey then reports, so callers need no separate
    // test.
    CCipherHandle(int algo, int mode) {
        InitGcrypt();
        if (gcry_cipher_open(&m_handle, algo, mode, 0) != 0)
            m_handle = nullptr;
    }
    ~CCipherHandle() {
        if (m_handle)
            gcry_cipher_close(m_handle);
    }
    // A copy would close the same handle twice.
    CCipherHandle(const CCipherHandle&) = delete;
    CCipherHandle& operator=(const CCipherHandle&) = delete;

    gcry_cipher_hd_t get() const { return m_handle; }
    bool SetKey(const unsigned char* key, std::size_t size) {
        return m_handle && gcry_cipher_setkey(m_handle, key, size) == 0;
    }
    // Does not test the handle itself: call it only after SetKey has succeeded, as the callers do
    // with a short-circuit ||.
    bool SetIv(const unsigned char* iv) { return gcry_cipher_setiv(m_handle, iv, 16) == 0; }

private:
    gcry_cipher_hd_t m_handle = nullptr;
};

int Algo(CbcCipher cipher) {
    return cipher == CbcCipher::Aes256 ? GCRY_CIPHER_AES256 : GCRY_CIPHER_TWOFISH;
}

}  // namespace

void WipeBytes(void* data, std::size_t size) {
    if (data && size)
        explicit_bzero(data, size);
}

void Sha256(const void* data, std::size_t size, unsigned char* out) {
    InitGcrypt();
    gcry_md_hash_buffer(GCRY_MD_SHA256, out, data, size);
}

void RandomBytes(void* out, std::size_t size) {
    InitGcrypt();
    gcry_randomize(out, size, GCRY_STRONG_RANDOM);
}

// The key is set once and each round encrypts the output of the round before. With rounds 0 the
// data stays as it is; a failure midway leaves it partly processed.
bool AesEcbRounds(const unsigned char* key, unsigned char* data, std::size_t size,
                  std::uint64_t rounds) {
    CCipherHandle cipher(GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB);
    if (!cipher.SetKey(key, 32))
        return false;
    for (std::uint64_t i = 0; i < rounds; ++i) {
        // A null input of length 0 tells libgcrypt to work in place.
        if (gcry_cipher_encrypt(cipher.get(), data, size, nullptr, 0) != 0)
            return false;
    }
    return true;
}

bool AesSelfTest() {
    static const unsigned char kExpected[16] = {0x8E, 0xA2, 0xB7, 0xCA, 0x51, 0x67, 0x45, 0xBF,
                                                0xEA, 0xFC, 0x49, 0x90, 0x4B, 0x49, 0x60, 0x89};
    unsigned char key[32];
    unsigned char block[16];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<unsigned char>(i);
    // Gives the block 00 11 22 up to FF, to go with the key 00 01 02 up to 1F.
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char>(i * 0x11);
    return AesEcbRounds(key, block, sizeof block, 1) && std::memcmp(block, kExpected, 16) == 0;
}

CbcResult CbcEncrypt(CbcCipher cipher, const unsigned char* key, const unsigned char* iv,
                     unsigned char* data, std::size_t size, std::size_t* outSize) {
    // Padding is 1 to 16 bytes, never 0: size 20 gets 12 bytes and becomes 32, size 32 gets a
    // whole block and becomes 48.
    const std::size_t pad = 16 - size % 16;
    std::memset(data + size, static_cast<int>(pad), pad);
    CCipherHandle handle(Algo(cipher), GCRY_CIPHER_MODE_CBC);
    if (!handle.SetKey(key, 32) || !handle.SetIv(iv))
        return CbcResult::SetupFailed;
    if (gcry_cipher_encrypt(handle.get(), data, size + pad, nullptr, 0) != 0)
        return CbcResult::SetupFailed;
    *outSize = size + pad;
    return CbcResult::Ok;
}

CbcResult CbcDecrypt(CbcCipher cipher, const unsigned char* key, const unsigned char* iv,
                     unsigned char* data, std::size_t size, std::size_t* outSize) {
    if (size == 0 || size % 16 != 0)
        return CbcResult::BadPadding;
    CCipherHandle handle(Algo(cipher), GCRY_CIPHER_MODE_CBC);
    if (!handle.SetKey(key, 32) || !handle.SetIv(iv))
        return CbcResult::SetupFailed;
    if (gcry_cipher_decrypt(handle.get(), data, size, nullptr, 0) != 0)
        return CbcResult::SetupFailed;
    // The last byte names the padding length: 32 bytes ending in 0C must end in twelve 0C bytes
    // and leave 20. On BadPadding from here on, data is already decrypted and *outSize is not set.
    const unsigned pad = data[size - 1];
    if (pad < 1 || pad > 16)
        return CbcResult::BadPadding;
    for (std::size_t i = size - pad; i < size; ++i) {
        if (data[i] != pad)
            return CbcResult::BadPadding;
    }
    *outSize = size - pad;
    return CbcResult::Ok;
}

CSha256Stream::CSha256Stream() {
    InitGcrypt();
    if (gcry_md_open(&m_handle, GCRY_MD_SHA256, 0) != 0)
        m_handle = nullptr;
}

CSha256Stream::~CSha256Stream() {
    if (m_handle)
        gcry_md_close(m_handle);
}

void CSha256Stream::Add(const void* data, std::size_t size) {
    if (m_handle && size)
        gcry_md_write(m_handle, data, size);
}

void CSha256Stream::Finish(unsigned char* out) {
    if (!m_handle)
        return;
    // gcry_md_read finalizes the hash and returns a pointer into the handle, so the digest must be
    // copied out before the close.
    std::memcpy(out, gcry_md_read(m_handle, GCRY_MD_SHA256), 32);
    // The null left behind makes later Add and Finish calls do nothing and keeps the destructor
    // from closing again.
    gcry_md_close(std::exchange(m_handle, nullptr));
}

CCbcStreamBase::CCbcStreamBase(CbcCipher cipher, const unsigned char* key,
                               const unsigned char* iv) {
    InitGcrypt();
    if (gcry_cipher_open(&m_handle, Algo(cipher), GCRY_CIPHER_MODE_CBC, 0) != 0) {
        m_handle = nullptr;
        return;
    }
    // A handle without its key or IV is dropped at once, so Ok() is true only for a stream that is
    // ready to use.
    if (gcry_cipher_setkey(m_handle, key, 32) != 0 || gcry_cipher_setiv(m_handle, iv, 16) != 0)
        gcry_cipher_close(std::exchange(m_handle, nullptr));
}

CCbcStreamBase::~CCbcStreamBase() {
    if (m_handle)
        gcry_cipher_close(m_handle);
}

// A size that is not whole blocks is refused before the library is called, so the chaining state
// is untouched; size 0 succeeds without a call.
bool CCbcEncryptStream::Encrypt(unsigned char* data, std::size_t size) {
    return m_handle && size % 16 == 0 &&
           (size == 0 || gcry_cipher_encrypt(m_handle, data, size, nullptr, 0) == 0);
}

bool CCbcEncryptStream::Finish(unsigned char* data, std::size_t size, std::size_t* outSize) {
    const std::size_t pad = 16 - size % 16;
    std::memset(data + size, static_cast<int>(pad), pad);
    // Going through Encrypt continues the chain from the earlier pieces; size + pad is a multiple
    // of 16 by construction.
    if (!Encrypt(data, size + pad))
        return false;
    *outSize = size + pad;
    return true;
}

bool CCbcDecryptStream::Decrypt(unsigned char* data, std::size_t size) {
    return m_handle && size % 16 == 0 &&
           (size == 0 || gcry_cipher_decrypt(m_handle, data, size, nullptr, 0) == 0);
}

// Takes the whole body or just its last piece, since at most the final 16 bytes are looked at;
// *outSize then counts within what was passed.
bool CbcUnpad(const unsigned char* data, std::size_t size, std::size_t* outSize) {
    if (size == 0 || size % 16 != 0)
        return false;
    const unsigned pad = data[size - 1];
    if (pad < 1 || pad > 16)
        return false;
    for (std::size_t i = size - pad; i < size; ++i) {
        if (data[i] != pad)
            return false;
    }
    *outSize = size - pad;
    return true;
}

// Key setup: shuffles the identity permutation with the key bytes, repeated as often as needed.
// keySize must not be 0, because it is the divisor below; j wraps at 256 through its type.
CRc4Stream::CRc4Stream(const unsigned char* key, std::size_t keySize) {
    for (int i = 0; i < 256; ++i)
        m_state[i] = static_cast<unsigned char>(i);
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + m_state[i] + key[i % keySize]);
        std::swap(m_state[i], m_state[j]);
    }
}

CRc4Stream::~CRc4Stream() {
    WipeBytes(m_state, sizeof m_state);
    m_i = m_j = 0;
}

// The position carries over between calls, so 10 bytes and then 6 give the same result as 16 at
// once. Decryption must therefore start from a fresh object with the same key.
void CRc4Stream::Apply(unsigned char* data, std::size_t size) {
    for (std::size_t n = 0; n < size; ++n) {
        m_i = static_cast<unsigned char>(m_i + 1);
        m_j = static_cast<unsigned char>(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        data[n] ^= m_state[static_cast<unsigned char>(m_state[m_i] + m_state[m_j])];
    }
}

}  // namespace fax::dial
