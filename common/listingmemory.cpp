#include "common/internal/listingmemory.h"

#include <sys/mman.h>

#include <algorithm>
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

// A thread's first block is small, each next one twice as large up to a huge page: a short
// listing holds little, a long one touches few pages. A block's head counts the allocations
// living in it, plus one while it is its thread's current block.
constexpr std::size_t kFirstBlockSize = std::size_t{64} << 10;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Before each allocation: the block it lies in (null: the heap) and its size.
constexpr std::size_t kTagSize = 16;
// Larger requests go to the heap.
constexpr std::size_t kLargest = kFirstBlockSize / 4;

struct Block {
    explicit Block(std::size_t size) : size(size) {}
    std::atomic<std::size_t> users{1};
    const std::size_t size;
};
constexpr std::size_t kFirst = 64;  // the first allocation's tag, after the head
static_assert(sizeof(Block) <= kFirst);

struct Tag {
    Block* block;
    std::size_t size;
};
static_assert(sizeof(Tag) == kTagSize);

std::atomic<std::size_t> g_blockBytes{0};

constexpr std::size_t roundUp(std::size_t size) {
    return (size + 15) & ~std::size_t{15};
}

void* mapBlock(std::size_t size) {
#ifdef FAX_LISTING_ASAN
    // From the heap, so that the leak checker looks through what lives in it.
    void* memory = std::aligned_alloc(4096, size);
    if (memory)
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(memory) + kFirst, size - kFirst);
    return memory;
#else
    if (size < kHugePage) {
        void* mapped =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return mapped == MAP_FAILED ? nullptr : mapped;
    }
    // Twice the size, cut down to an aligned block: a huge page needs the alignment.
    void* mapped =
        mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = start + 2 * size; end > aligned + size)
        munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    void* memory = reinterpret_cast<void*>(aligned);
    madvise(memory, size, MADV_HUGEPAGE);  // a hint: without it the pages are small
    return memory;
#endif
}

Block* newBlock(std::size_t size) {
    void* memory = mapBlock(size);
    if (!memory)
        return nullptr;
    g_blockBytes.fetch_add(size, std::memory_order_relaxed);
    return new (memory) Block(size);
}

void release(Block* block) noexcept {
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const std::size_t size = block->size;
    block->~Block();
    g_blockBytes.fetch_sub(size, std::memory_order_relaxed);
#ifdef FAX_LISTING_ASAN
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    std::free(block);
#else
    munmap(block, size);
#endif
}

// The parsing thread's block and how much of it is given out. Trivially destroyed, so that it
// stays readable while the thread ends.
struct ThreadBlock {
    Block* block;
    std::size_t used;
    std::size_t nextSize;  // of the next block; 0: the first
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
    if (!block || used + need > block->size) {
        const std::size_t blockSize = nextSize ? nextSize : kFirstBlockSize;
        Block* fresh = newBlock(blockSize);
        if (!fresh)
            return nullptr;
        if (block)
            release(block);
        else
            (void)&t_end;  // the thread gives its block up when it ends
        block = fresh;
        used = kFirst;
        nextSize = std::min(2 * blockSize, kHugePage);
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
