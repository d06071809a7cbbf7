#pragma once
// Decodes a component's binary into its definitions. Refuses with a DecodeError, never
// a crash, whatever the bytes: lengths are checked against what remains, nesting is
// bounded, and the features this host does not run (async, values) are refused by
// name. Core modules are only delimited and checked for their preamble; the engine
// validates them. Pure; safe on any thread.
#include <cstdint>
#include <span>

#include <tl/expected.hpp>

#include "core/wasm/component/binary.hpp"
#include "core/wasm/component/decode_error.hpp"

namespace larkspin::wasm::component {

// How deep components and type declarations may nest.
inline constexpr unsigned kMaxNesting = 32;

tl::expected<Component, DecodeError> decode_component(std::span<const std::uint8_t> bytes);

}  // namespace larkspin::wasm::component
