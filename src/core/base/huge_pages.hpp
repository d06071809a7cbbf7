#pragma once
// Large short-lived buffers (a listing's rows, its JSON text) backed by huge
// pages where the kernel offers them on request. Filling 64 MiB of fresh memory
// in 4 KiB pages costs some 16,000 page faults, which on a virtual machine take
// longer than writing the bytes.
#include <cstddef>

namespace larkspin::base {

// Buffers at least this large are worth asking for.
inline constexpr std::size_t kHugePageBufferBytes = std::size_t{8} << 20;

// Asks that the whole 2 MiB pages inside [data, data + bytes) be backed by huge
// pages when first touched. Call before the memory is written. A request the
// kernel refuses or does not know is ignored: the memory stays as it was.
// Never fails, never blocks.
void advise_huge_pages(void* data, std::size_t bytes) noexcept;

}  // namespace larkspin::base
