#pragma once
// Version texts of plug-ins and of the program: read leniently as three numbers,
// so that a registry entry with an odd version never stops the store list.
#include <array>
#include <cstdint>
#include <string_view>

namespace larkspin::plugin_store {

// major, minor, patch.
using VersionTriple = std::array<std::uint32_t, 3>;

// Ignores everything from the first "-"; takes the first three "."-separated
// parts; a missing part, or one that is not an optional "+" followed by a decimal
// number that fits in 32 bits, counts as 0. Never fails.
VersionTriple parse_version(std::string_view text);

// Whether `have` is at least `need`, part by part.
bool version_at_least(std::string_view have, std::string_view need);

}  // namespace larkspin::plugin_store
