#pragma once
// own and borrow values across the boundary: the component sees handle indices into
// its table, the host sees the resources' representations.
#include <cstdint>

#include <tl/expected.hpp>

#include "core/wasm/component/canonical_abi.hpp"

namespace larkspin::wasm::component::handles {

// The representation behind handle `index` from the component; an owned handle
// leaves the component's table.
tl::expected<Value, AbiError> lift(AbiContext& cx, const ValType& type, std::uint32_t index);
// A handle index in the component's table for the host's value.
tl::expected<std::uint32_t, AbiError> lower(AbiContext& cx, const ValType& type, const Value& value);

}  // namespace larkspin::wasm::component::handles
