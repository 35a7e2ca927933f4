#pragma once
// Cryptographic primitives of the address-book files (over libgcrypt). Internal to FaxDial;
// every function may be called from any thread.

#include <cstddef>
#include <cstdint>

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
