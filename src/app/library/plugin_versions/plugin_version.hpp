#pragma once
// Version texts of plug-ins and of the program: read leniently as three numbers,
// so that a registry entry with an odd version never stops the store list.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::library::plugin_version {

// major, minor, patch.
using VersionTriple = std::array<std::uint32_t, 3>;

// Ignores everything from the first "-"; takes the first three "."-separated
// parts; a missing part, or one that is not an optional "+" followed by a decimal
// number that fits in 32 bits, counts as 0. Never fails.
VersionTriple parse(std::string_view text);

// True without a required version, else when `running` is at least `required`.
bool at_least(std::string_view running, std::optional<std::string_view> required);

}  // namespace larkspin::library::plugin_version
