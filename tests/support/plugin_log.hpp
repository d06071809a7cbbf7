/*
 * Builds a host interface with one function, emit, whose calls append to a vector the test owns
 * and can read after running a plug-in.
 */
#pragma once
// The host's log interface as the test plug-ins import it
// ("larkspin:host/log@1.0.0"), recording what they emit.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/wasm/component/instance.hpp"
#include "core/wasm/component/type_builders.hpp"

namespace larkspin::test {

struct LogLine {
    std::string level;
    std::string message;
};

// `lines` is captured by reference, so it must outlive the returned interface and anything that
// can still call emit.
inline wasm::component::HostInterface log_interface(std::vector<LogLine>& lines)
{
    namespace c = wasm::component;
    static const std::vector<std::string> levels{"trace", "debug", "info", "warn", "error"};
    const c::ValTypeRef level = c::types::enumeration(levels);
    c::HostFunctionDef emit{
        "emit", c::types::func({{"level", level}, {"message", c::types::string()}}, nullptr),
        [&lines](std::span<const c::Value> args) -> tl::expected<std::optional<c::Value>, std::string> {
            // An enum argument arrives as its index in `levels`: bits 3 is "warn", and past 4 `at`
            // throws.
            lines.push_back({levels.at(args[0].bits), args[1].text});
            return std::nullopt;
        }};
    return c::HostInterface{"larkspin:host/log@1.0.0", {}, {emit}, {{"level", level}}};
}

}  // namespace larkspin::test
