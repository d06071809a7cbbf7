/*
 * Builds the type names and explanatory lines that the help shows for a custom rules argument.
 * custom_rules_label starts at the record, node_label describes the tree's nodes and
 * predicate_label the leaf tests, and all of them write into the one TypeNotes they are handed.
 * Each returns its bare type name and adds the details only when there are notes and meet gives it
 * a place for them. Keys and names come from the reader's tables, so a change to those tables
 * changes both.
 */
#include "core/smart_playlists/rules_json_label.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <string_view>

#include "core/smart_playlists/rules_json_names.hpp"
#include "core/wire/type_label.hpp"

namespace larkspin::smart_playlists {
namespace {

// The record the reader reads a rules argument as: its own tree, or the older
// flat keys (never written, so not offered here).
constexpr std::string_view kRulesName = "CustomRules";
constexpr std::string_view kNodeName = "RuleNode";
constexpr std::string_view kPredicateName = "Predicate";

// Text and Key are separate members of Predicate but both are strings in JSON, so they share a
// label.
std::string value_label(names::ValueMember member) {
    switch (member) {
    case names::ValueMember::Text:
    case names::ValueMember::Key: return wire::type_label<std::string>();
    case names::ValueMember::Integer: return wire::type_label<std::int64_t>();
    case names::ValueMember::Real: return wire::type_label<double>();
    }
    return {};
}

// Writes one line per predicate kind, with the keys that kind needs beside its tag.
std::string predicate_label(wire::TypeNotes* notes) {
    if (notes == nullptr) return std::string(kPredicateName);
    const auto at = notes->meet(&wire::detail::type_id<Predicate>, kPredicateName,
                                wire::detail::tagged_form(names::kPredicateTag));
    if (!at) return std::string(kPredicateName);
    // The index doubles as the enum value, so kPredicates must stay in the order of PredicateKind.
    // Index 13 is "liked" and gets no further keys; index 24 is "tag_contains" and gets "key" and
    // "value".
    for (std::size_t kind = 0; kind < names::kPredicates.size(); ++kind) {
        wire::KeyList keys;
        for (const names::ValueField& field : names::value_fields(value_of(static_cast<PredicateKind>(kind))))
            keys.add(field.key, value_label(field.member), false);
        notes->add_line(*at, wire::detail::tagged_line(names::kPredicates[kind], keys));
    }
    return std::string(kPredicateName);
}

// Children are named and not described again, which keeps the self-referring node type from
// recursing. Only the leaf's member leads on to another description.
std::string node_member_label(names::NodeMember member, wire::TypeNotes* notes) {
    switch (member) {
    case names::NodeMember::Children: return wire::detail::prefixed("array of ", std::string(kNodeName));
    case names::NodeMember::Child: return std::string(kNodeName);
    case names::NodeMember::Predicate: return predicate_label(notes);
    }
    return {};
}

std::string node_label(wire::TypeNotes* notes) {
    if (notes == nullptr) return std::string(kNodeName);
    const auto at =
        notes->meet(&wire::detail::type_id<RuleNode>, kNodeName, wire::detail::tagged_form(names::kNodeTag));
    if (!at) return std::string(kNodeName);
    // kNodeTypes and kNodeFields are read in parallel by index, so both must follow the order of
    // NodeType.
    for (std::size_t type = 0; type < names::kNodeTypes.size(); ++type) {
        const names::NodeField& field = names::kNodeFields[type];
        wire::KeyList keys;
        keys.add(field.key, node_member_label(field.member, notes), false);
        notes->add_line(*at, wire::detail::tagged_line(names::kNodeTypes[type], keys));
    }
    return std::string(kNodeName);
}

}  // namespace

std::string custom_rules_label(wire::TypeNotes* notes) {
    if (notes == nullptr) return std::string(kRulesName);
    // The record takes its place before the labels below describe the nested types, and its own
    // lines are added last, through that same place.
    const auto at = notes->meet(&wire::detail::type_id<CustomRules>, kRulesName, wire::detail::kRecordForm);
    if (!at) return std::string(kRulesName);
    wire::KeyList keys;
    // The node label is a plain name, so "optional " is put in front by hand here and for the
    // sort; the limit's label comes from its optional type directly.
    keys.add(names::kTreeKey, wire::detail::prefixed("optional ", node_label(notes)), false);
    keys.add(names::kSortKey,
             wire::detail::prefixed("optional ", std::string(wire::detail::described_label(names::kSortNames, notes))),
             false);
    keys.add(names::kLimitKey, wire::type_label<std::optional<std::int64_t>>(), false);
    notes->add_lines(*at, std::move(keys));
    return std::string(kRulesName);
}

}  // namespace larkspin::smart_playlists
