/*
 * Turns smart playlist rules into JSON text. Each to_json overload owns one writer, passes it by
 * reference through the helpers and ends by taking the finished text out of it. Names come from
 * tables indexed by enum value or variant index, so reordering an enum, the variant or a table
 * changes the names written.
 */
#include <type_traits>

#include "core/smart_playlists/rules_json.hpp"
#include "core/smart_playlists/rules_json_names.hpp"
#include "core/wire/json_writer.hpp"

namespace larkspin::smart_playlists {
namespace {

void write_predicate(wire::JsonWriter& w, const Predicate& p) {
    w.begin_object();
    w.key("kind");
    w.string(names::kPredicates[static_cast<std::size_t>(p.kind)]);
    // value_of decides which payload fields are read, so a field that does not belong to the kind
    // is left out even when it is set.
    switch (value_of(p.kind)) {
    case PredicateValue::None: break;
    case PredicateValue::Text:
        w.key("value");
        w.string(p.text);
        break;
    case PredicateValue::Integer:
        w.key("value");
        w.integer(p.integer);
        break;
    case PredicateValue::Real:
        w.key("value");
        w.f64(p.real);
        break;
    case PredicateValue::Key:
        w.key("key");
        w.string(p.key);
        break;
    case PredicateValue::KeyAndText:
        w.key("key");
        w.string(p.key);
        w.key("value");
        w.string(p.text);
        break;
    }
    w.end_object();
}

void write_node(wire::JsonWriter& w, const RuleNode& node) {
    w.begin_object();
    w.key("type");
    w.string(names::kNodeTypes[static_cast<std::size_t>(node.type)]);
    switch (node.type) {
    case NodeType::All:
    case NodeType::Any:
        w.key("children");
        w.begin_array();
        // Children keep their order, and an empty group still yields an empty array. The recursion
        // goes as deep as the rule tree.
        for (const RuleNode& child : node.children)
            write_node(w, child);
        w.end_array();
        break;
    case NodeType::Not:
        w.key("child");
        // Just the first child is written, so a Not node must have one by the time it gets here.
        write_node(w, node.children.front());
        break;
    case NodeType::Leaf:
        w.key("predicate");
        write_predicate(w, node.predicate);
        break;
    }
    w.end_object();
}

void write_custom(wire::JsonWriter& w, const CustomRules& rules) {
    w.begin_object();
    w.key("tree");
    write_node(w, rules.tree);
    // Sort and limit become null when unset, so both keys are present either way.
    w.key("sort");
    if (rules.sort)
        w.string(names::kSorts[static_cast<std::size_t>(*rules.sort)]);
    else
        w.null();
    w.key("limit");
    if (rules.limit)
        w.integer(*rules.limit);
    else
        w.null();
    w.end_object();
}

// Adds fields to the object that to_json has already opened, after its kind. An alternative
// without a branch here adds nothing.
void write_variant_members(wire::JsonWriter& w, const SmartPlaylistRules& rules) {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, DailyMix>) {
                w.key("slot");
                w.integer(v.slot);
                w.key("album_mode");
                w.boolean(v.album_mode);
            } else if constexpr (std::is_same_v<V, GenreMix>) {
                w.key("genre_id");
                w.integer(v.genre_id);
            } else if constexpr (std::is_same_v<V, DecadeMix>) {
                w.key("decade");
                w.integer(v.decade);
            } else if constexpr (std::is_same_v<V, ArtistMix>) {
                w.key("artist_id");
                w.integer(v.artist_id);
            } else if constexpr (std::is_same_v<V, Custom>) {
                w.key("rules");
                write_custom(w, v.rules);
            }
        },
        rules);
}

}  // namespace

std::string to_json(const SmartPlaylistRules& rules) {
    wire::JsonWriter w;
    w.begin_object();
    w.key("kind");
    w.string(names::kKinds[rules.index()]);
    write_variant_members(w, rules);
    w.end_object();
    return w.take();
}

// Writes the bare rules object, the same one a Custom playlist nests under its rules key, so there
// is no outer kind.
std::string to_json(const CustomRules& rules) {
    wire::JsonWriter w;
    write_custom(w, rules);
    return w.take();
}

}  // namespace larkspin::smart_playlists
