#pragma once
// Key transformation of the address books: a 16-byte half of a key encrypted many rounds with
// AES-256 (ECB) under the file's transform seed.

#include <cstdint>

class CKeyTransform {
public:
    // The block (16 bytes), seed (32 bytes) and flag stay owned by the caller and must outlive
    // the call; the flag is set when the block has been transformed.
    CKeyTransform(std::uint64_t rounds, unsigned char* block, const unsigned char* seed,
                  bool* done);
    virtual ~CKeyTransform();

    // Transforms the block in place; does nothing when block, seed or flag is missing.
    void operator()();

    // Transforms both halves of the 32-byte key, the first half on a worker thread. True when
    // both were transformed; the key is then replaced, otherwise it is left as it was.
    static bool TransformKey(unsigned char* key, const unsigned char* seed, std::uint64_t rounds);

private:
    std::uint64_t m_rounds;
    unsigned char* m_block;
    const unsigned char* m_seed;
    bool* m_done;
};
