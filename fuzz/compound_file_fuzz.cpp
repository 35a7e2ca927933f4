// Compound files (store files) as the local store opens them: every element is listed and read,
// then the file is changed and committed. Damaged input must give errors, never a crash, a hang
// or a read outside the input. The normal build also runs the seed corpus through it
// (tests/platform/cfbcorpus.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/compoundfile/compoundfile.h"
#include "platform/compoundfile/fileio.h"

namespace {

using namespace fax::cfb;

constexpr unsigned kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void walk(Storage& storage, int depth, std::uint64_t* budget) {
    std::vector<ElementStat> kids;
    if (depth > 32 || storage.enumElements(&kids) != S_OK)
        return;
    for (const ElementStat& kid : kids) {
        if (kid.type == STGTY_STORAGE) {
            std::unique_ptr<Storage> sub;
            if (storage.openStorage(kid.name, kRW, &sub) == S_OK)
                walk(*sub, depth + 1, budget);
            continue;
        }
        std::unique_ptr<Stream> s;
        if (storage.openStream(kid.name, kRW, &s) != S_OK)
            continue;
        char buffer[4096];
        std::uint32_t got = 0;
        while (*budget > 0 && s->read(buffer, sizeof buffer, &got) == S_OK && got > 0)
            *budget -= std::min<std::uint64_t>(*budget, got);
        s->seek(0, STREAM_SEEK_SET, nullptr);
        s->write("x", 1, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<Storage> root;
    if (openStorageIo(makeMemoryFileIo(&bytes), kRW, &root) != S_OK)
        return 0;
    std::uint64_t budget = 1 << 22;
    walk(*root, 0, &budget);
    std::vector<ElementStat> kids;
    root->enumElements(&kids);
    std::unique_ptr<Stream> s;
    if (root->createStream("fuzz", kRW | STGM_CREATE, &s) == S_OK) {
        const std::string chunk(5000, 'f');
        s->write(chunk.data(), static_cast<std::uint32_t>(chunk.size()), nullptr);
        s->setSize(100);
        s.reset();
    }
    std::unique_ptr<Storage> made;
    root->createStorage("made", kRW | STGM_CREATE, &made);
    if (made && !kids.empty())
        root->moveElementTo(kids.front().name, made.get(), "moved", STGMOVE_COPY);
    made.reset();
    if (kids.size() > 1) {
        root->renameElement(kids[1].name, "renamed");
        root->destroyElement("renamed");
    }
    root->setStateBits(0x12345678, 0xFFFF);
    root->commit(STGC_DEFAULT);
    return 0;
}
