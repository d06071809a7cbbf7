#pragma once
// The check a host makes before it calls into a component: the component exports an
// instance under the interface's full name, the instance has every function the host
// needs, in the host's order, and each has the host's type, compared structurally
// (parameter names and type names do not count). The texts are the ones a caller
// shows after "instantiate: ".
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wasm/component/items.hpp"

namespace larkspin::wasm::component {

struct ExpectedFunction {
    std::string_view name;
    FuncType type;
};

// All functions are looked up before any type is compared, so a missing function is
// reported even when an earlier one has the wrong type.
tl::expected<void, std::string> check_exported_interface(const ComponentShape& component,
                                                         std::string_view interface_name,
                                                         std::span<const ExpectedFunction> functions);

}  // namespace larkspin::wasm::component
