#pragma once
// Counts every allocation of the test program by replacing the global operator
// new. Include it in exactly one source file of a test executable (it defines the
// replacement functions), then compare `allocations()` around the code under test,
// or look at the largest single allocation made since `reset_largest_allocation()`.
//
// Every form of new and delete is replaced, all on malloc (or aligned_alloc) and
// free: a form left out keeps the library's own, and memory from one would then
// be returned through the other.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace larkspin::test {
inline std::atomic<std::size_t> g_allocation_count{0};
inline std::atomic<std::size_t> g_largest_allocation{0};

inline std::size_t allocations() noexcept { return g_allocation_count.load(std::memory_order_relaxed); }

// The size of the largest allocation since the last reset, of any thread.
inline std::size_t largest_allocation() noexcept { return g_largest_allocation.load(std::memory_order_relaxed); }
inline void reset_largest_allocation() noexcept { g_largest_allocation.store(0, std::memory_order_relaxed); }

namespace detail {
inline void count(std::size_t size) noexcept {
    g_allocation_count.fetch_add(1, std::memory_order_relaxed);
    std::size_t largest = g_largest_allocation.load(std::memory_order_relaxed);
    while (size > largest && !g_largest_allocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
    }
}
inline void* counted_alloc(std::size_t size) noexcept {
    count(size);
    return std::malloc(size ? size : 1);
}
inline void* counted_alloc(std::size_t size, std::align_val_t align) noexcept {
    count(size);
    const auto a = static_cast<std::size_t>(align);
    // aligned_alloc wants a size that is a whole number of alignments.
    const std::size_t rounded = size == 0 ? a : (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded);
}
}  // namespace detail
}  // namespace larkspin::test

void* operator new(std::size_t size) {
    if (void* p = larkspin::test::detail::counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = larkspin::test::detail::counted_alloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return larkspin::test::detail::counted_alloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return larkspin::test::detail::counted_alloc(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    if (void* p = larkspin::test::detail::counted_alloc(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
    if (void* p = larkspin::test::detail::counted_alloc(size, align)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return larkspin::test::detail::counted_alloc(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return larkspin::test::detail::counted_alloc(size, align);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
