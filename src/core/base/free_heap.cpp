#include "core/base/free_heap.hpp"

#include <malloc.h>

namespace larkspin::base {

void release_free_heap() noexcept { ::malloc_trim(0); }

}  // namespace larkspin::base
