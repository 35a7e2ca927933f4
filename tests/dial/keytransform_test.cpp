// Key transformation and the ciphers under it.
#include "dial/keytransform.h"

#include "dial/dialcrypto.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace fax::dial;

namespace {

using Key = std::array<unsigned char, 32>;

// Steps of 7 give 32 different bytes, because 7 is odd and the sum wraps at 256. Pattern(100)
// starts 100, 107, 114 and ends with 317 - 256 = 61, so a swapped or skipped byte shows in a
// comparison.
Key Pattern(unsigned char start) {
    Key k;
    for (std::size_t i = 0; i < k.size(); ++i)
        k[i] = static_cast<unsigned char>(start + 7 * i);
    return k;
}

TEST(KeyTransform, ParallelHalvesMatchOneThreadDoingBoth) {
    const Key seed = Pattern(3);
    for (std::uint64_t rounds : {0ull, 1ull, 6000ull}) {
        SCOPED_TRACE(rounds);
        // Both copies start from the same bytes, so any difference at the end comes from the way
        // the rounds were run.
        Key parallel = Pattern(100), serial = parallel;
        ASSERT_TRUE(CKeyTransform::TransformKey(parallel.data(), seed.data(), rounds));
        // ECB encrypts each 16-byte block on its own, which is why two halves worked on separately
        // must equal one pass over all 32 bytes.
        ASSERT_TRUE(AesEcbRounds(seed.data(), serial.data(), serial.size(), rounds));
        EXPECT_EQ(parallel, serial);
        // Comparing the two results would not notice both of them changing the key at zero rounds,
        // so the starting pattern is checked too.
        if (rounds == 0) {
            EXPECT_EQ(parallel, Pattern(100));
        }
    }
}

TEST(KeyTransform, HalfWithoutItsPartsDoesNothing) {
    const Key seed = Pattern(1);
    Key block = Pattern(9);
    bool done = false;
    CKeyTransform(10, block.data(), nullptr, &done)();
    CKeyTransform(10, nullptr, seed.data(), &done)();
    EXPECT_FALSE(done);
    // With no flag to report through, the call must leave the block alone even though block and
    // seed are both given.
    CKeyTransform(10, block.data(), seed.data(), nullptr)();
    EXPECT_EQ(block, Pattern(9));
    CKeyTransform(10, block.data(), seed.data(), &done)();
    EXPECT_TRUE(done);
    EXPECT_NE(block, Pattern(9));
    EXPECT_FALSE(CKeyTransform::TransformKey(nullptr, seed.data(), 1));
}

TEST(BookCrypto, AesKnownAnswerAndPadding) {
    EXPECT_TRUE(AesSelfTest());
    const Key key = Pattern(5);
    const unsigned char iv[16] = {1, 2, 3};
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
        SCOPED_TRACE(size);
        // The buffer is encrypted in place and needs room for the padding: 16 bytes of data grow
        // to 32, while 15 grow only to 16.
        std::vector<unsigned char> data(size + 16);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<unsigned char>(i);
        std::size_t encrypted = 0;
        ASSERT_EQ(CbcEncrypt(CbcCipher::Aes256, key.data(), iv, data.data(), size, &encrypted),
                  CbcResult::Ok);
        EXPECT_EQ(encrypted, (size / 16 + 1) * 16) << "always 1 to 16 bytes of padding";
        std::size_t plain = 0;
        ASSERT_EQ(CbcDecrypt(CbcCipher::Aes256, key.data(), iv, data.data(), encrypted, &plain),
                  CbcResult::Ok);
        EXPECT_EQ(plain, size);
        for (std::size_t i = 0; i < size; ++i)
            EXPECT_EQ(data[i], static_cast<unsigned char>(i));
    }
}

TEST(BookCrypto, BadPaddingIsRefused) {
    const Key key = Pattern(5);
    const unsigned char iv[16] = {};
    // Encrypt a chosen last block without padding, so the decrypted tail is exactly that block.
    struct Case {
        const char* name;
        unsigned char last;
        unsigned char before;
    };
    // Valid padding is 1 to 16 bytes that all hold their own count. 0 and 17 fall outside that
    // range; the last case ends in 3, 3, 3, 4, where a final 4 would need four 4s.
    const Case cases[] = {{"zero", 0, 0}, {"above 16", 17, 17}, {"unequal bytes", 4, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> block(32, 0xAA);
        block[15] = c.before;
        block[14] = c.before;
        block[13] = c.before;
        block[12] = c.before;
        block[15] = c.last;
        std::size_t size = 0;
        ASSERT_EQ(CbcEncrypt(CbcCipher::Aes256, key.data(), iv, block.data(), 16, &size),
                  CbcResult::Ok);
        std::size_t plain = 0;
        // Encrypting 16 bytes gives 32, the second block being pure padding. Decrypting only the
        // first 16 makes the chosen block the last one, so its own bytes are judged as padding.
        EXPECT_EQ(CbcDecrypt(CbcCipher::Aes256, key.data(), iv, block.data(), 16, &plain),
                  CbcResult::BadPadding);
    }
    std::vector<unsigned char> odd(20);
    std::size_t plain = 0;
    // 20 is no multiple of the 16-byte block, and this is reported with the same result as wrong
    // padding.
    EXPECT_EQ(CbcDecrypt(CbcCipher::Aes256, key.data(), iv, odd.data(), 20, &plain),
              CbcResult::BadPadding);
}

}  // namespace
