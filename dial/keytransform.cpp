/*
 * Encrypts the two 16-byte halves of a 32-byte key at the same time. TransformKey copies key and
 * seed, gives each half a functor and a flag of its own, and runs one on a worker thread and the
 * other on the calling thread. The key is overwritten only once both flags are set, and the copies
 * are wiped either way.
 */
#include "dial/keytransform.h"

#include "dial/dialcrypto.h"

#include <boost/thread/thread.hpp>

#include <cstring>

using fax::dial::AesEcbRounds;
using fax::dial::WipeBytes;

CKeyTransform::CKeyTransform(std::uint64_t rounds, unsigned char* block, const unsigned char* seed,
                             bool* done)
    : m_rounds(rounds), m_block(block), m_seed(seed), m_done(done) {}

CKeyTransform::~CKeyTransform() = default;

void CKeyTransform::operator()() {
    if (!m_block || !m_seed || !m_done)
        return;
    // The rounds run on a local copy, so a failed encryption leaves the block as it was.
    unsigned char local[16];
    std::memcpy(local, m_block, sizeof local);
    if (!AesEcbRounds(m_seed, local, sizeof local, m_rounds)) {
        WipeBytes(local, sizeof local);
        return;
    }
    std::memcpy(m_block, local, sizeof local);
    WipeBytes(local, sizeof local);
    *m_done = true;
}

bool CKeyTransform::TransformKey(unsigned char* key, const unsigned char* seed,
                                 std::uint64_t rounds) {
    if (!key || !seed)
        return false;
    unsigned char keyCopy[32];
    unsigned char seedCopy[32];
    std::memcpy(keyCopy, key, sizeof keyCopy);
    std::memcpy(seedCopy, seed, sizeof seedCopy);

    bool firstDone = false;
    bool secondDone = false;
    CKeyTransform first(rounds, keyCopy, seedCopy, &firstDone);
    CKeyTransform second(rounds, keyCopy + 16, seedCopy, &secondDone);
    bool started = true;
    try {
        // The thread runs its own copy of the functor; the result comes back through the pointers
        // that both copies hold.
        boost::thread worker(first);
        second();
        worker.join();
    } catch (...) {
        started = false;
    }

    const bool ok = started && firstDone && secondDone;
    if (ok)
        std::memcpy(key, keyCopy, sizeof keyCopy);
    WipeBytes(keyCopy, sizeof keyCopy);
    WipeBytes(seedCopy, sizeof seedCopy);
    return ok;
}
