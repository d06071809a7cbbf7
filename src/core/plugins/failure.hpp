#pragma once
// The short reason, as the plug-in screens show it, why a plug-in cannot be loaded.
#include <cstdint>
#include <string>

#include "core/plugins/load_error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::plugins {

// Broad enough for the interface to pick a message and an icon; the detail says the rest.
enum class PluginFailureCode : std::uint8_t { Manifest, Unreadable, LoadFailed, TooLarge, NotAComponent };

struct PluginFailure {
    PluginFailureCode code = PluginFailureCode::LoadFailed;
    std::string detail;  // the load error's text with its causes

    // The failure that `error` shows as. Pure.
    static PluginFailure from_load_error(const PluginError& error);

    bool operator==(const PluginFailure&) const = default;
};

constexpr auto describe(wire::Tag<PluginFailureCode>) {
    return wire::enumeration<PluginFailureCode>("PluginFailureCode",
                                                {{PluginFailureCode::Manifest, "manifest"},
                                                 {PluginFailureCode::Unreadable, "unreadable"},
                                                 {PluginFailureCode::LoadFailed, "load-failed"},
                                                 {PluginFailureCode::TooLarge, "too-large"},
                                                 {PluginFailureCode::NotAComponent, "not-a-component"}});
}

constexpr auto describe(wire::Tag<PluginFailure>) {
    return wire::record<PluginFailure>("PluginFailure", wire::field("code", &PluginFailure::code),
                                       wire::field("detail", &PluginFailure::detail));
}

}  // namespace larkspin::plugins
