#pragma once
// The stored JSON text of smart playlist descriptions: one compact form written,
// a lenient reader (members in any order, unknown members ignored, the older flat
// custom form accepted). Reader failures are the JSON reader's own messages;
// callers put their prefix in front.
// Not described through wire::describe like other records: Predicate and RuleNode
// are tagged by an enum member, not held in a std::variant, a Not node keeps its
// child as the one element of `children`, and a custom record is read through the
// flat legacy form it is not written in; the described unions also end a long
// variant array with "N elements in sequence" where these stored texts have always
// said "fewer elements in array".
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/smart_playlists/rules.hpp"

namespace larkspin::wire {
class JsonReader;
}

namespace larkspin::smart_playlists {

// Writing cannot fail: a non-finite number is written as null.
std::string to_json(const SmartPlaylistRules& rules);
// The rules record alone: always "tree", "sort" and "limit", absent ones as null.
std::string to_json(const CustomRules& rules);

tl::expected<SmartPlaylistRules, std::string> read_rules(std::string_view json);
// A custom rules record given on its own (the flat form is accepted too).
tl::expected<CustomRules, std::string> read_custom_rules(std::string_view json);
// The same record read at the reader's cursor, for a record that holds one; on a
// failure the reader holds the message.
bool read_custom_rules_at(wire::JsonReader& r, CustomRules& out);

// A playlist row's smart_rules column read for a command on a custom playlist; the
// error is the whole message ("smart_rules column is empty", "invalid smart_rules
// JSON: …", or the text saying the playlist is a generated one).
tl::expected<CustomRules, std::string> parse_custom_rules(const std::optional<std::string>& smart_rules);

// True only for a present, readable description of a custom playlist; never fails.
bool is_custom_rules(const std::optional<std::string>& smart_rules);

}  // namespace larkspin::smart_playlists
