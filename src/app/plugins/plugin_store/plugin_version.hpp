#pragma once
// Version texts of plug-ins and of the program: read leniently as three numbers,
// so that a registry entry with an odd version never stops the store list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::plugins {
struct PluginFolders;
}

namespace larkspin::plugin_store {

// major, minor, patch.
using VersionTriple = std::array<std::uint32_t, 3>;

// Ignores everything from the first "-"; takes the first three "."-separated
// parts; a missing part, or one that is not an optional "+" followed by a decimal
// number that fits in 32 bits, counts as 0. Never fails.
VersionTriple parse_version(std::string_view text);

// Whether `running` is at least `required`, part by part; true when nothing is
// required.
bool version_at_least(std::string_view running, const std::optional<std::string>& required);

// The version of the installed manifest of `id`, none when it is not installed
// (or its manifest does not read or names another id). Blocking.
std::optional<std::string> installed_version(const plugins::PluginFolders& folders, std::string_view id);

}  // namespace larkspin::plugin_store
