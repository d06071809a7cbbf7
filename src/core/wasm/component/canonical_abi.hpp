#pragma once
// The canonical ABI: how component-level values are laid out in a component's linear
// memory and flattened into core values, in both directions, for every value type
// (strings in UTF-8, UTF-16 and Latin-1+UTF-16, lists, records, variants, options,
// results, enums, flags, own and borrow handles). Works on an engine-agnostic view of
// the memory; every pointer, length, discriminant, code point and handle that comes
// from the component is checked and refused as an AbiError (a trap), never trusted.
// Values that the host hands in are checked against their type the same way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "core/wasm/component/abi_value.hpp"
#include "core/wasm/component/binary.hpp"
#include "core/wasm/component/guest_memory.hpp"
#include "core/wasm/component/inline_vector.hpp"
#include "core/wasm/component/resource_table.hpp"
#include "core/wasm/component/value_type.hpp"

namespace larkspin::wasm::component {

enum class CoreType : std::uint8_t { I32, I64, F32, F64 };

struct CoreValue {
    CoreType type = CoreType::I32;
    std::uint64_t bits = 0;  // i32 and f32 in the low 32 bits

    static CoreValue i32(std::uint32_t v) { return {CoreType::I32, v}; }
    static CoreValue i64(std::uint64_t v) { return {CoreType::I64, v}; }
    bool operator==(const CoreValue&) const = default;
};

inline constexpr std::size_t kMaxFlatParams = 16;
inline constexpr std::size_t kMaxFlatResults = 1;

// The core values of one crossing. A call passes at most kMaxFlatParams of them (more
// go through memory), so they are kept inline up to that many and a call allocates
// nothing for them; only the flattening of a larger value, inside a variant's payload
// say, moves them to the heap.
using CoreValues = InlineVector<CoreValue, kMaxFlatParams>;

// The most host memory that lifting one call's values may take (a list of a million
// descriptors that all point at one long string must not exhaust the host).
inline constexpr std::uint64_t kDefaultLiftBudget = std::uint64_t{256} << 20;

// The state of one crossing of the boundary: built by the call that crosses, used on
// that call's thread only, dropped when the call returns.
struct AbiContext {
    GuestMemory memory;
    StringEncoding encoding = StringEncoding::Utf8;
    HandleTable* handles = nullptr;  // the component instance's handles; none: handles trap
    // The resources the component itself defines: a borrow of one reaches it as the
    // representation itself, not as a handle. None: it defines none.
    const std::set<const ResourceType*>* own_resources = nullptr;
    std::uint64_t lift_budget = kDefaultLiftBudget;
    // Borrow handles lent to the component during this call, to end when it returns.
    std::vector<std::uint32_t> lent_borrows;
};

std::uint32_t alignment(const ValType& type) noexcept;
std::uint32_t size(const ValType& type) noexcept;
std::vector<CoreType> flatten(const ValType& type);
std::vector<CoreType> flatten_params(const FuncType& type);
std::vector<CoreType> flatten_result(const FuncType& type);
// How many core values flatten() would give, without building them.
std::size_t flat_count(const ValType& type) noexcept;
std::size_t flat_count_params(const FuncType& type) noexcept;

// A value stored at `ptr` (aligned, in bounds) / read from there.
tl::expected<void, AbiError> store(AbiContext& cx, const Value& value, const ValType& type, std::uint32_t ptr);
tl::expected<Value, AbiError> load(AbiContext& cx, const ValType& type, std::uint32_t ptr);

// A value as core values, appended to `out` / read from `flat` at `pos`, advancing it.
tl::expected<void, AbiError> lower_flat(AbiContext& cx, const Value& value, const ValType& type, CoreValues& out);
tl::expected<Value, AbiError> lift_flat(AbiContext& cx, const ValType& type, std::span<const CoreValue> flat,
                                        std::size_t& pos);

// The host calls a component's export: the arguments as the core function takes them
// (spilled to memory through realloc past kMaxFlatParams), and the result from what
// the core function answered (read through the returned pointer past kMaxFlatResults)
// into `out`, which holds it (or none, for a function without one) after a success.
tl::expected<CoreValues, AbiError> lower_call_arguments(AbiContext& cx, const FuncType& type,
                                                        std::span<const Value> args);
tl::expected<void, AbiError> lift_call_result(AbiContext& cx, const FuncType& type,
                                              std::span<const CoreValue> results, std::optional<Value>& out);

// The component calls one of the host's functions: its arguments from the core
// arguments, and the result written back (into the caller's return area, the last
// core argument, past kMaxFlatResults).
tl::expected<std::vector<Value>, AbiError> lift_import_arguments(AbiContext& cx, const FuncType& type,
                                                                 std::span<const CoreValue> args);
tl::expected<CoreValues, AbiError> lower_import_result(AbiContext& cx, const FuncType& type,
                                                       const std::optional<Value>& result,
                                                       std::span<const CoreValue> args);

}  // namespace larkspin::wasm::component
