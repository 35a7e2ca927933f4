#pragma once
// Cryptographic primitives of the address-book files (over libgcrypt). Internal to FaxDial;
// every function may be called from any thread.

#include <cstddef>
#include <cstdint>

struct gcry_md_handle;
struct gcry_cipher_handle;

namespace fax::dial {

// Overwrites the bytes with zeros in a way the compiler may not drop.
void WipeBytes(void* data, std::size_t size);

// SHA-256 of the bytes into out (32 bytes).
void Sha256(const void* data, std::size_t size, unsigned char* out);

// Cryptographically strong random bytes.
void RandomBytes(void* out, std::size_t size);

// Encrypts `size` bytes (a multiple of 16) in place with AES-256 in ECB mode under the 32-byte
// key, `rounds` times over. False when the cipher cannot be set up.
bool AesEcbRounds(const unsigned char* key, unsigned char* data, std::size_t size,
                  std::uint64_t rounds);

// True when AES-256 gives the published example ciphertext for the published example key.
bool AesSelfTest();

enum class CbcCipher { Aes256, Twofish256 };

enum class CbcResult { Ok, SetupFailed, BadPadding };

// Pads `size` bytes with PKCS #7 and encrypts them in place in CBC mode (32-byte key, 16-byte IV).
// The buffer must hold size + 16 bytes; *outSize receives the encrypted length.
CbcResult CbcEncrypt(CbcCipher cipher, const unsigned char* key, const unsigned char* iv,
                     unsigned char* data, std::size_t size, std::size_t* outSize);

// Decrypts `size` bytes (a non-zero multiple of 16) in place and checks and removes the PKCS #7
// padding (1 to 16 bytes, all equal). *outSize receives the plain length.
CbcResult CbcDecrypt(CbcCipher cipher, const unsigned char* key, const unsigned char* iv,
                     unsigned char* data, std::size_t size, std::size_t* outSize);

// SHA-256 of bytes added piece by piece.
class CSha256Stream {
public:
    CSha256Stream();
    ~CSha256Stream();
    CSha256Stream(const CSha256Stream&) = delete;
    CSha256Stream& operator=(const CSha256Stream&) = delete;

    // False when the hash cannot be set up; Add and Finish then do nothing.
    bool Ok() const { return m_handle != nullptr; }
    void Add(const void* data, std::size_t size);
    // The hash of everything added (32 bytes). Once only.
    void Finish(unsigned char* out);

private:
    gcry_md_handle* m_handle = nullptr;
};

// A CBC cipher keyed once (32-byte key, 16-byte IV) for a body handed over piece by piece; the
// chaining runs on from piece to piece.
class CCbcStreamBase {
public:
    CCbcStreamBase(const CCbcStreamBase&) = delete;
    CCbcStreamBase& operator=(const CCbcStreamBase&) = delete;
    CCbcStreamBase(CbcCipher cipher, const unsigned char* key, const unsigned char* iv);
    bool Ok() const { return m_handle != nullptr; }

protected:
    ~CCbcStreamBase();
    gcry_cipher_handle* m_handle = nullptr;
};

// CBC encryption piece by piece: the same bytes as CbcEncrypt of the whole body.
class CCbcEncryptStream : public CCbcStreamBase {
public:
    using CCbcStreamBase::CCbcStreamBase;
    // Encrypts `size` bytes (a multiple of 16) in place; false on failure.
    bool Encrypt(unsigned char* data, std::size_t size);
    // The last piece: pads `size` bytes with PKCS #7 and encrypts them in place. The buffer must
    // hold size + 16 bytes; *outSize receives the encrypted length.
    bool Finish(unsigned char* data, std::size_t size, std::size_t* outSize);
};

// CBC decryption piece by piece; the caller checks the padding of the last block.
class CCbcDecryptStream : public CCbcStreamBase {
public:
    using CCbcStreamBase::CCbcStreamBase;
    // Decrypts `size` bytes (a multiple of 16) in place; false on failure.
    bool Decrypt(unsigned char* data, std::size_t size);
};

// The plain length of a decrypted body (size a non-zero multiple of 16) without its PKCS #7
// padding (1 to 16 bytes, all equal); false when the padding is not one.
bool CbcUnpad(const unsigned char* data, std::size_t size, std::size_t* outSize);

// RC4 key stream; encrypting and decrypting are the same XOR.
class CRc4Stream {
public:
    CRc4Stream(const unsigned char* key, std::size_t keySize);
    ~CRc4Stream();
    CRc4Stream(const CRc4Stream&) = delete;
    CRc4Stream& operator=(const CRc4Stream&) = delete;

    void Apply(unsigned char* data, std::size_t size);

private:
    unsigned char m_state[256];
    unsigned char m_i = 0;
    unsigned char m_j = 0;
};

}  // namespace fax::dial
