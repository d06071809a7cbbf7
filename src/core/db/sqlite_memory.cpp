#include "core/db/sqlite_memory.hpp"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace larkspin::db {
namespace {

// Every block starts with this, so a block's class and size are known from its
// pointer alone; 16 bytes keep the caller's part aligned as malloc's is.
struct alignas(16) Header {
    std::size_t usable = 0;
    std::uint32_t size_class = 0;
};
static_assert(sizeof(Header) == 16);

// Classes of 16 bytes up to 1 KiB (most of SQLite's blocks), then of 256 bytes
// up to the largest cached block (statement-journal chunks, bit vectors, pages
// of sorter memory).
constexpr std::size_t kFineStep = 16;
constexpr std::size_t kFineLimit = 1024;
constexpr std::size_t kCoarseStep = 256;
constexpr std::uint32_t kFineClasses = kFineLimit / kFineStep;
constexpr std::uint32_t kClasses = kFineClasses + (kLargestCachedBlock - kFineLimit) / kCoarseStep + 1;
constexpr std::uint32_t kUncached = kClasses;
static_assert((kLargestCachedBlock - kFineLimit) % kCoarseStep == 0);

constexpr std::uint32_t class_of(std::size_t size) {
    if (size <= kFineLimit) return static_cast<std::uint32_t>((size + kFineStep - 1) / kFineStep);
    return kFineClasses + static_cast<std::uint32_t>((size - kFineLimit + kCoarseStep - 1) / kCoarseStep);
}

constexpr std::size_t size_of_class(std::uint32_t size_class) {
    if (size_class <= kFineClasses) return size_class * kFineStep;
    return kFineLimit + (size_class - kFineClasses) * kCoarseStep;
}
static_assert(class_of(1) == 1 && size_of_class(1) == 16);
static_assert(class_of(kFineLimit) == kFineClasses && class_of(kFineLimit + 1) == kFineClasses + 1);
static_assert(size_of_class(class_of(kLargestCachedBlock)) == kLargestCachedBlock);
static_assert(class_of(kLargestCachedBlock) < kClasses);

// A cached block's caller part holds the link to the next one of its class.
struct FreeBlock {
    FreeBlock* next;
};

// Trivially destructible, so reaching it costs no check of whether it was
// constructed; the guard below empties it when its thread ends.
struct ThreadCache {
    std::array<FreeBlock*, kClasses> heads{};
    std::array<std::size_t, kClasses> class_bytes{};
    std::size_t bytes = 0;
    bool guarded = false;
    bool ended = false;
};

thread_local constinit ThreadCache t_cache{};

// The spare large block; a thread owns it once it has exchanged it out.
std::atomic<Header*> g_spare{nullptr};

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

void release_all(ThreadCache& cache) {
    for (FreeBlock*& head : cache.heads) {
        while (head != nullptr) {
            FreeBlock* next = head->next;
            std::free(header_of(head));
            head = next;
        }
    }
    cache.class_bytes = {};
    cache.bytes = 0;
}

// Constructed on a thread's first cached block; its destructor runs when the
// thread ends and sends everything cached back to the system allocator.
struct CacheGuard {
    CacheGuard() { t_cache.guarded = true; }
    ~CacheGuard() {
        release_all(t_cache);
        t_cache.ended = true;
    }
    CacheGuard(const CacheGuard&) = delete;
    CacheGuard& operator=(const CacheGuard&) = delete;
};

void guard_this_thread() {
    thread_local CacheGuard guard;
    (void)guard;
}

// The newest freed large block is the one kept: the size asked for last is the
// likeliest to come again.
void keep_spare(Header* block) {
    if (Header* older = g_spare.exchange(block, std::memory_order_acq_rel); older != nullptr) std::free(older);
}

// SQLite asks for a size as an int; a request of nothing still gets a block.
std::size_t requested_size(int requested) { return requested > 0 ? static_cast<std::size_t>(requested) : 1; }

void* fresh_block(std::size_t usable, std::uint32_t size_class) {
    void* raw = std::malloc(sizeof(Header) + usable);
    if (raw == nullptr) return nullptr;
    auto* header = static_cast<Header*>(raw);
    header->usable = usable;
    header->size_class = size_class;
    return header + 1;
}

void* take_large(std::size_t size) {
    if (size >= kSmallestSpareBlock) {
        if (Header* spare = g_spare.exchange(nullptr, std::memory_order_acq_rel); spare != nullptr) {
            if (spare->usable == size) return spare + 1;
            keep_spare(spare);
        }
    }
    return fresh_block(size, kUncached);
}

void* take(int requested) {
    const std::size_t size = requested_size(requested);
    if (size > kLargestCachedBlock) return take_large(size);
    const std::uint32_t size_class = class_of(size);
    ThreadCache& cache = t_cache;
    if (FreeBlock* block = cache.heads[size_class]; block != nullptr) {
        cache.heads[size_class] = block->next;
        cache.class_bytes[size_class] -= sizeof(Header) + size_of_class(size_class);
        cache.bytes -= sizeof(Header) + size_of_class(size_class);
        return block;
    }
    return fresh_block(size_of_class(size_class), size_class);
}

void give_back(void* block) {
    if (block == nullptr) return;
    Header* header = header_of(block);
    const std::uint32_t size_class = header->size_class;
    ThreadCache& cache = t_cache;
    if (size_class == kUncached && header->usable >= kSmallestSpareBlock) {
        keep_spare(header);
        return;
    }
    const std::size_t bytes = sizeof(Header) + header->usable;
    if (size_class == kUncached || cache.ended || cache.bytes + bytes > kCachedBytesPerThread ||
        cache.class_bytes[size_class] + bytes > kCachedBytesPerClass) {
        std::free(header);
        return;
    }
    if (!cache.guarded) guard_this_thread();
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = cache.heads[size_class];
    cache.heads[size_class] = freed;
    cache.class_bytes[size_class] += bytes;
    cache.bytes += bytes;
}

int usable_size(void* block) { return static_cast<int>(header_of(block)->usable); }

void* resize(void* block, int requested) {
    const std::size_t size = requested_size(requested);
    Header* header = header_of(block);
    if (size <= header->usable) return block;
    if (header->size_class == kUncached) {
        void* raw = std::realloc(header, sizeof(Header) + size);
        if (raw == nullptr) return nullptr;
        auto* moved = static_cast<Header*>(raw);
        moved->usable = size;
        return moved + 1;
    }
    void* grown = take(requested);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, block, header->usable);
    give_back(block);
    return grown;
}

int rounded_up(int requested) {
    const std::size_t size = requested_size(requested);
    if (size > kLargestCachedBlock) return static_cast<int>((size + 7) & ~static_cast<std::size_t>(7));
    return static_cast<int>(size_of_class(class_of(size)));
}

int initialise(void*) { return SQLITE_OK; }
void shut_down(void*) {}

// A cache would hide a block used after SQLite freed it from the address
// checker, so builds under it keep SQLite's own allocator.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCacheAllowed = false;
#else
constexpr bool kCacheAllowed = true;
#endif

}  // namespace

bool install_sqlite_memory() {
    if (!kCacheAllowed) return false;
    static const sqlite3_mem_methods methods{&take,      &give_back,  &resize,  &usable_size,
                                             &rounded_up, &initialise, &shut_down, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
}

std::size_t sqlite_memory_cached_bytes() { return t_cache.bytes; }

std::size_t sqlite_memory_spare_bytes() {
    // Taken out to be read, so that no other thread frees it meanwhile.
    Header* spare = g_spare.exchange(nullptr, std::memory_order_acq_rel);
    if (spare == nullptr) return 0;
    const std::size_t usable = spare->usable;
    keep_spare(spare);
    return usable;
}

}  // namespace larkspin::db
