/*
 * Hands out, looks up and takes back the indices by which a component refers to resources. Freed
 * indices go on a stack and are reused before the table grows, and removal goes through the same
 * checks as lookup.
 */
#include "core/wasm/component/resource_table.hpp"

namespace larkspin::wasm::component {
namespace {

// Handles carry two tag bits in some engines' encodings; keep well below 2^30.
constexpr std::size_t kMaxHandles = std::size_t{1} << 28;

}  // namespace

tl::expected<std::uint32_t, AbiError> HandleTable::add(const ResourceType* resource, std::uint32_t rep, bool own)
{
    const Entry entry{resource, rep, own, 0};
    if (!free_.empty()) {
        // Last freed, first reused: after removing 3 and then 5, the next add answers 5.
        const std::uint32_t index = free_.back();
        free_.pop_back();
        slots_[index] = entry;
        ++live_;
        return index;
    }
    // The reserved slot 0 counts towards the limit.
    if (slots_.size() >= kMaxHandles)
        return tl::unexpected(AbiError{"resource table full"});
    slots_.push_back(entry);
    ++live_;
    return static_cast<std::uint32_t>(slots_.size() - 1);
}

tl::expected<HandleTable::Entry, AbiError> HandleTable::get(std::uint32_t index, const ResourceType* resource) const
{
    // A null resource marks a free slot, so handles must be added with a non-null type.
    if (index == 0 || index >= slots_.size() || slots_[index].resource == nullptr)
        return tl::unexpected(AbiError{"unknown handle index " + std::to_string(index)});
    if (slots_[index].resource != resource)
        return tl::unexpected(AbiError{"handle index " + std::to_string(index) + " used with the wrong type"});
    return slots_[index];
}

tl::expected<HandleTable::Entry, AbiError> HandleTable::remove(std::uint32_t index, const ResourceType* resource)
{
    auto entry = get(index, resource);
    if (!entry)
        return entry;
    if (entry->own && entry->lends > 0)
        return tl::unexpected(AbiError{"cannot remove owned resource while borrowed"});
    slots_[index] = Entry{};
    free_.push_back(index);
    --live_;
    // This copy was taken before the slot was cleared, so the caller still has the representation
    // and ownership to finish the drop.
    return entry;
}

}  // namespace larkspin::wasm::component
