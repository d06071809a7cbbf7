#include "core/base/free_heap.hpp"

#include <malloc.h>

namespace larkspin::base {

void fix_heap_thresholds() noexcept {
    // Setting either one stops the allocator from moving both.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptArenaTopBytes));
}

void release_free_heap() noexcept { ::malloc_trim(0); }

}  // namespace larkspin::base
