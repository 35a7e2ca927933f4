#include "common/internal/listingmemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define FAX_LISTING_ASAN 1
#endif

namespace fax::records {
namespace {

// One block: a huge page where the system has them. Its head counts the allocations living in
// it, plus one while it is its thread's current block.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;
// Before each allocation: the block it lies in (null: the heap) and its size.
constexpr std::size_t kTagSize = 16;
// Larger requests go to the heap.
constexpr std::size_t kLargest = kBlockSize / 16;

struct Block {
    std::atomic<std::size_t> users{1};
};
constexpr std::size_t kFirst = 64;  // the first allocation's tag, after the head

struct Tag {
    Block* block;
    std::size_t size;
};
static_assert(sizeof(Tag) == kTagSize);

std::atomic<std::size_t> g_blockBytes{0};

constexpr std::size_t roundUp(std::size_t size) {
    return (size + 15) & ~std::size_t{15};
}

Block* newBlock() {
    void* memory = nullptr;
#ifdef FAX_LISTING_ASAN
    // From the heap, so that the leak checker looks through what lives in it.
    memory = std::aligned_alloc(kBlockSize, kBlockSize);
    if (!memory)
        return nullptr;
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + kFirst, kBlockSize - kFirst);
#else
    // Twice the size, cut down to an aligned block: huge pages need the alignment.
    void* mapped =
        mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * kBlockSize; end > aligned + kBlockSize)
        munmap(reinterpret_cast<void*>(aligned + kBlockSize), end - aligned - kBlockSize);
    memory = reinterpret_cast<void*>(aligned);
    madvise(memory, kBlockSize, MADV_HUGEPAGE);  // a hint: without it the pages are small
#endif
    g_blockBytes.fetch_add(kBlockSize, std::memory_order_relaxed);
    return new (memory) Block;
}

void release(Block* block) noexcept {
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    block->~Block();
    g_blockBytes.fetch_sub(kBlockSize, std::memory_order_relaxed);
#ifdef FAX_LISTING_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    std::free(block);
#else
    munmap(block, kBlockSize);
#endif
}

// The parsing thread's block and how much of it is given out. Trivially destroyed, so that it
// stays readable while the thread ends.
struct ThreadBlock {
    Block* block;
    std::size_t used;
    int scopes;
    bool ended;  // the thread is ending: the heap from here on

    char* take(std::size_t size);
};

thread_local ThreadBlock t_block{};

// Gives the thread's block up when the thread ends.
struct ThreadEnd {
    ~ThreadEnd() {
        t_block.ended = true;
        if (t_block.block)
            release(t_block.block);
        t_block.block = nullptr;
    }
};

thread_local ThreadEnd t_end;

// A place for `size` bytes after a tag, or null to use the heap.
char* ThreadBlock::take(std::size_t size) {
    if (ended || size > kLargest)
        return nullptr;
    const std::size_t need = kTagSize + roundUp(size);
    if (!block || used + need > kBlockSize) {
        Block* fresh = newBlock();
        if (!fresh)
            return nullptr;
        if (block)
            release(block);
        else
            (void)&t_end;  // the thread gives its block up when it ends
        block = fresh;
        used = kFirst;
    }
    char* place = reinterpret_cast<char*>(block) + used;
    used += need;
    block->users.fetch_add(1, std::memory_order_relaxed);
    return place;
}

}  // namespace

ListingScope::ListingScope() {
    ++t_block.scopes;
}

ListingScope::~ListingScope() {
    --t_block.scopes;
}

void* listingAllocate(std::size_t size) {
    char* place = t_block.scopes > 0 ? t_block.take(size) : nullptr;
    Block* block = t_block.block;
    if (place) {
#ifdef FAX_LISTING_ASAN
        ASAN_UNPOISON_MEMORY_REGION(place, kTagSize + size);
#endif
    } else {
        if (size > SIZE_MAX - kTagSize)
            throw std::bad_alloc();
        place = static_cast<char*>(std::malloc(kTagSize + size));
        if (!place)
            throw std::bad_alloc();
        block = nullptr;
    }
    *reinterpret_cast<Tag*>(place) = Tag{block, size};
    return place + kTagSize;
}

void listingFree(void* memory) noexcept {
    if (!memory)
        return;
    char* place = static_cast<char*>(memory) - kTagSize;
    const Tag tag = *reinterpret_cast<Tag*>(place);
    if (!tag.block) {
        std::free(place);
        return;
    }
#ifdef FAX_LISTING_ASAN
    ASAN_POISON_MEMORY_REGION(place, kTagSize + tag.size);
#endif
    release(tag.block);
}

std::size_t listingBlockBytes() noexcept {
    return g_blockBytes.load(std::memory_order_relaxed);
}

}  // namespace fax::records
