/*
 * Narrows a buffer to the aligned 2 MiB pages wholly inside it and passes that range to madvise,
 * whose result is dropped.
 */
#include "core/base/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace larkspin::base {

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

}  // namespace

void advise_huge_pages(void* data, std::size_t bytes) noexcept {
    if (data == nullptr || bytes < kHugePageBufferBytes) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down: a buffer from 3 MiB to 13 MiB gives 4 MiB to 12 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
    if (last <= first) return;
#ifdef MADV_HUGEPAGE
    (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace larkspin::base
