#pragma once
// The handles of one component instance: each slot holds a resource's representation,
// its type and whether the handle owns it or borrows it. Index 0 is never used, so a
// zeroed handle is always invalid. Owned by one call's store; one thread at a time.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "core/wasm/component/guest_memory.hpp"
#include "core/wasm/component/value_type.hpp"

namespace larkspin::wasm::component {

class HandleTable {
public:
    struct Entry {
        const ResourceType* resource = nullptr;
        std::uint32_t rep = 0;
        bool own = true;
        std::uint32_t lends = 0;  // borrows of an owned handle still out
    };

    // A new handle; fails only when the table is full.
    tl::expected<std::uint32_t, AbiError> add(const ResourceType* resource, std::uint32_t rep, bool own);
    // The live handle `index` of `resource`.
    tl::expected<Entry, AbiError> get(std::uint32_t index, const ResourceType* resource) const;
    // Takes the handle out; an owned handle with borrows still out is refused.
    tl::expected<Entry, AbiError> remove(std::uint32_t index, const ResourceType* resource);
    std::size_t live() const noexcept { return live_; }
    // Whether handle `index` is in use, whatever its type.
    bool live(std::uint32_t index) const noexcept
    {
        return index != 0 && index < slots_.size() && slots_[index].resource != nullptr;
    }

private:
    std::vector<Entry> slots_{Entry{}};
    std::vector<std::uint32_t> free_;
    std::size_t live_ = 0;
};

}  // namespace larkspin::wasm::component
