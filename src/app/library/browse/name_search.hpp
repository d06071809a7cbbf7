#pragma once
// The search box's name match for albums and artists: the typed text in the
// canonical form the scanner stores (lower case, trimmed, single spaces), looked
// for as a plain substring (no wildcards), and the number of answers asked for.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::library::browse {

// The canonical form of the query; empty when the query is blank.
std::string search_needle(std::string_view query);

// The limit clamped into 1..50; 8 when none was given.
std::int64_t search_limit(std::optional<std::int64_t> limit);

}  // namespace larkspin::library::browse
