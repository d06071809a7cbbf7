/*
 * Turns a handle index into a representation by taking or reading an entry of cx.handles, and back
 * by adding one; both directions trap when the context has no table.
 */
#include "core/wasm/component/abi_handles.hpp"

#include "core/wasm/component/abi_access.hpp"

namespace larkspin::wasm::component::handles {

tl::expected<Value, AbiError> lift(AbiContext& cx, const ValType& type, std::uint32_t index)
{
    if (!cx.handles)
        return access::trap("resource handles are not available here");
    // Lifting an own consumes the entry, while a borrow only reads it and leaves the index usable.
    if (type.kind == TypeKind::Own) {
        auto entry = cx.handles->remove(index, type.resource.get());
        if (!entry)
            return tl::unexpected(entry.error());
        if (!entry->own)
            return access::trap("handle index " + std::to_string(index) + " is borrowed, not owned");
        return Value::handle(entry->rep);
    }
    auto entry = cx.handles->get(index, type.resource.get());
    if (!entry)
        return tl::unexpected(entry.error());
    return Value::handle(entry->rep);
}

tl::expected<std::uint32_t, AbiError> lower(AbiContext& cx, const ValType& type, const Value& value)
{
    if (!cx.handles)
        return access::trap("resource handles are not available here");
    const bool own = type.kind == TypeKind::Own;
    // A borrow of a resource listed in own_resources is passed as its bare representation: no
    // entry is added, nothing goes into lent_borrows, and the number returned is not an index.
    if (!own && cx.own_resources && cx.own_resources->count(type.resource.get()))
        return static_cast<std::uint32_t>(value.bits);
    auto index = cx.handles->add(type.resource.get(), static_cast<std::uint32_t>(value.bits), own);
    if (!index)
        return index;
    if (!own)
        cx.lent_borrows.push_back(*index);
    return index;
}

}  // namespace larkspin::wasm::component::handles
