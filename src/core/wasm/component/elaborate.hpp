#pragma once
// Gives a decoded component its meaning at the type level: walks its definitions in
// order, builds every index space, instantiates nested components with their
// arguments, and answers the component's imports and exports with resolved types.
// Every index is checked; a component whose indices or types do not fit is refused
// with a text, never a crash. Work is bounded so that nesting cannot multiply it.
// Pure; safe on any thread.
#include <map>
#include <string>

#include <tl/expected.hpp>

#include "core/wasm/component/binary.hpp"
#include "core/wasm/component/items.hpp"
#include "core/wasm/component/runtime_items.hpp"

namespace larkspin::wasm::component {

struct TypeCheckError {
    std::string text;
};

// Work units (definitions visited over all nested instantiations, type nodes
// compared, exports searched) before the component is refused as too complex.
inline constexpr std::size_t kMaxElaborationSteps = 20'000'000;

tl::expected<ComponentShape, TypeCheckError> elaborate(const Component& component);

// The items given for a component's imports, by import name.
using Bindings = std::map<std::string, Item, std::less<>>;

// The same walk, making every definition real in `runtime`'s store as it goes: the
// imports come from `args` (their types) and `rt_args` (their implementations),
// the component's exports are added to `exports`. A failure is the text that
// follows "instantiate: ".
tl::expected<ComponentShape, TypeCheckError> elaborate_running(const Component& component, const Bindings& args,
                                                               Runtime& runtime, const RtBindings& rt_args,
                                                               RtInstance& exports);

}  // namespace larkspin::wasm::component
