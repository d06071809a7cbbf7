#pragma once
// A stand-in for a component's linear memory and its realloc: a bump allocator that
// grows the memory as a component's would, so the view the ABI holds must follow.
#include <cstdint>
#include <vector>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::test {

class GuestHeap {
public:
    explicit GuestHeap(std::size_t initial = 64) : bytes_(initial, 0xAA) {}

    wasm::component::AbiContext context(
        wasm::component::StringEncoding encoding = wasm::component::StringEncoding::Utf8)
    {
        wasm::component::AbiContext cx;
        cx.encoding = encoding;
        cx.memory.bytes = bytes_;
        cx.memory.realloc = [this](std::uint32_t old_ptr, std::uint32_t old_size, std::uint32_t align,
                                   std::uint32_t new_size) -> tl::expected<wasm::component::ReallocResult, wasm::component::AbiError> {
            ++calls_;
            std::size_t at = (used_ + align - 1) / align * align;
            if (at + new_size > bytes_.size())
                bytes_.resize((at + new_size) * 2, 0xAA);  // grows, and may move
            for (std::uint32_t i = 0; i < old_size && i < new_size; ++i)
                bytes_[at + i] = bytes_[old_ptr + i];
            used_ = at + new_size;
            return wasm::component::ReallocResult{static_cast<std::uint32_t>(at), bytes_};
        };
        return cx;
    }

    std::vector<std::uint8_t>& bytes() { return bytes_; }
    int calls() const { return calls_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 8;  // keeps 0 free, as a null pointer
    int calls_ = 0;
};

}  // namespace larkspin::test
