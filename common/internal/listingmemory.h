#pragma once
// Memory for the records a listing parse makes. Inside a ListingScope, records and their text
// buffers are cut one after the other from blocks of the parsing thread, each twice the size of
// the one before up to a huge page (where the system gives them), so a listing of many thousands
// of lines touches a few blocks instead of thousands of fresh pages, and a short one holds little.
// Each block counts what lives in it and goes back to the system when the last of it is freed, from
// whatever thread: a record lives on, unchanged, after its listing and its parsing thread are gone.
// Outside a scope the same calls use the ordinary heap.

#include <cstddef>

namespace fax::records {

// Parses of this thread allocate from its block while one is open. Nests.
class ListingScope {
public:
    ListingScope();
    ~ListingScope();
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;
};

// 16-byte aligned; never null (throws std::bad_alloc like operator new).
void* listingAllocate(std::size_t size);
// Either kind of memory listingAllocate gave, from any thread; null is ignored.
void listingFree(void* memory) noexcept;

// Bytes of blocks held from the system now, all threads.
std::size_t listingBlockBytes() noexcept;

// Record classes allocate through the functions above.
struct ListingAllocated {
    static void* operator new(std::size_t size) { return listingAllocate(size); }
    static void operator delete(void* memory) noexcept { listingFree(memory); }
};

}  // namespace fax::records
