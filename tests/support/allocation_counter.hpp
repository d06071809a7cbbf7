#pragma once
// Counts every allocation of the test program by replacing the global operator
// new. Include it in exactly one source file of a test executable (it defines the
// replacement functions), then compare `allocations()` around the code under test.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace larkspin::test {
inline std::atomic<std::size_t> g_allocation_count{0};

inline std::size_t allocations() noexcept { return g_allocation_count.load(std::memory_order_relaxed); }
}  // namespace larkspin::test

void* operator new(std::size_t size) {
    larkspin::test::g_allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
