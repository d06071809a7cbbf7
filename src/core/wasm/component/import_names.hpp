#pragma once
// Which of a host's interfaces serves a component's import: the same name, or the
// same interface at a semver-compatible version, so a plug-in built against
// "wasi:io/streams@0.2.0" links to a host that provides "@0.2.12". Versions are
// compatible when they agree on the first non-zero of major, minor and patch (and on
// everything after a pre-release or build suffix); names without a version match
// only themselves.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wasm/component/items.hpp"

namespace larkspin::wasm::component {

bool versions_compatible(std::string_view wanted, std::string_view provided);

// The provided name that serves `wanted`: an exact match first, else the highest
// compatible version. None when nothing serves it.
std::optional<std::string> match_import(std::string_view wanted, std::span<const std::string> provided);

// Every import of `component` served by one of `provided`; else the text naming the
// first import that is not ("component imports instance `wasi:http/types@0.2.10`,
// but a matching implementation was not found in the linker").
tl::expected<void, std::string> check_imports_provided(const ComponentShape& component,
                                                       std::span<const std::string> provided);

}  // namespace larkspin::wasm::component
