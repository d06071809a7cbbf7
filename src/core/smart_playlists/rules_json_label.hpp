#pragma once
// How a person reads a custom rules record, the argument the custom smart
// playlist commands take: drawn from the tables the rules reader reads by
// (rules_json_names.hpp), so the command line's help says what reading accepts.
#include <string>

namespace larkspin::wire {
class TypeNotes;
}

namespace larkspin::smart_playlists {

// "CustomRules"; given notes, also writes down the record's keys, the rule tree's
// nodes by their "type", the leaf predicates by their "kind" with the values each
// carries, and the sort orders, each once.
std::string custom_rules_label(wire::TypeNotes* notes);

}  // namespace larkspin::smart_playlists
