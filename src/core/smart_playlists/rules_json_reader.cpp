#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/smart_playlists/rules_json.hpp"
#include "core/smart_playlists/rules_json_names.hpp"
#include "core/wire/json_reader.hpp"

namespace larkspin::smart_playlists {
namespace {

using wire::JsonReader;

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// One object's members by key. Tags may stand anywhere in their object, so an object
// is first walked whole (which validates it) and its members are then read by key.
struct Members {
    std::vector<std::pair<std::string, const char*>> values;  // key, start of its value
    const char* close = nullptr;                               // the closing brace
    const char* after = nullptr;                               // just past it

    const char* find(std::string_view key) const {
        for (const auto& [name, at] : values)
            if (name == key)
                return at;
        return nullptr;
    }
};

bool scan_object(JsonReader& r, std::string_view what, Members& m) {
    if (r.peek() != '{')
        return r.fail_invalid_type(what);
    if (!r.enter())
        return false;
    bool first = true;
    bool has = false;
    std::string_view key;
    std::string scratch;
    for (;;) {
        if (!r.next_member(first, has, key, scratch))
            return false;
        if (!has)
            break;
        if (m.find(key) != nullptr)
            return r.fail_duplicate_field(key, r.key_position());
        r.skip_ws();
        m.values.emplace_back(std::string(key), r.position());
        if (!r.skip_value())
            return false;
    }
    m.after = r.position();
    m.close = m.after - 1;
    return true;
}

// Reads a member's value with the reader one level inside the object, as it stood
// when the object was walked, so nesting counts the same on the second reading.
template <class Read>
bool read_member(JsonReader& r, const Members& m, std::string_view key, Read&& read) {
    const char* at = m.find(key);
    if (at == nullptr)
        return r.fail_missing_field(key, m.close);
    r.seek(at);
    r.adjust_depth(1);
    const bool ok = read();
    r.adjust_depth(-1);
    return ok;
}

// An absent member and a null one both leave `out` empty.
template <class T, class Read>
bool read_optional(JsonReader& r, const Members& m, std::string_view key, std::optional<T>& out, Read&& read) {
    const char* at = m.find(key);
    if (at == nullptr)
        return true;
    r.seek(at);
    if (r.peek() == 'n')
        return r.read_null();
    r.adjust_depth(1);
    const bool ok = read(out.emplace());
    r.adjust_depth(-1);
    return ok;
}

bool read_name(JsonReader& r, std::span<const std::string_view> names, std::size_t& index) {
    r.skip_ws();
    const char* at = r.position();
    std::string_view got;
    std::string scratch;
    if (!r.read_string_view(got, scratch))
        return false;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == got) {
            index = i;
            return true;
        }
    }
    return r.fail_unknown_variant(got, names.data(), names.size(), at);
}

bool read_tag(JsonReader& r, const Members& m, std::string_view tag, std::span<const std::string_view> names,
              std::size_t& index) {
    return read_member(r, m, tag, [&] { return read_name(r, names, index); });
}

bool read_i64(JsonReader& r, std::int64_t& out) {
    return r.read_signed(kI64Min, kI64Max, "i64", out);
}

bool read_predicate(JsonReader& r, Predicate& p) {
    Members m;
    if (!scan_object(r, "internally tagged enum Predicate", m))
        return false;
    std::size_t kind = 0;
    if (!read_tag(r, m, "kind", names::kPredicates, kind))
        return false;
    p.kind = static_cast<PredicateKind>(kind);
    bool ok = true;
    switch (value_of(p.kind)) {
    case PredicateValue::None: break;
    case PredicateValue::Text: ok = read_member(r, m, "value", [&] { return r.read_string(p.text); }); break;
    case PredicateValue::Integer: ok = read_member(r, m, "value", [&] { return read_i64(r, p.integer); }); break;
    case PredicateValue::Real: ok = read_member(r, m, "value", [&] { return r.read_f64(p.real); }); break;
    case PredicateValue::Key: ok = read_member(r, m, "key", [&] { return r.read_string(p.key); }); break;
    case PredicateValue::KeyAndText:
        ok = read_member(r, m, "key", [&] { return r.read_string(p.key); }) &&
             read_member(r, m, "value", [&] { return r.read_string(p.text); });
        break;
    }
    if (!ok)
        return false;
    r.seek(m.after);
    return true;
}

template <class T, class ReadOne>
bool read_list(JsonReader& r, std::vector<T>& out, ReadOne&& read_one) {
    if (r.peek() != '[')
        return r.fail_invalid_type("a sequence");
    if (!r.enter())
        return false;
    bool first = true;
    bool has = false;
    for (;;) {
        if (!r.next_element(first, has))
            return false;
        if (!has)
            return true;
        if (!read_one(out.emplace_back()))
            return false;
    }
}

bool read_node(JsonReader& r, int depth, RuleNode& out);

bool read_children(JsonReader& r, int depth, std::vector<RuleNode>& out) {
    return read_list(r, out, [&](RuleNode& child) { return read_node(r, depth + 1, child); });
}

bool read_node(JsonReader& r, int depth, RuleNode& out) {
    if (depth > kMaxRuleDepth) {
        r.skip_ws();
        return r.fail_at(r.position(), "rule tree nested deeper than " + std::to_string(kMaxRuleDepth) + " levels");
    }
    Members m;
    if (!scan_object(r, "internally tagged enum RuleNode", m))
        return false;
    std::size_t type = 0;
    if (!read_tag(r, m, "type", names::kNodeTypes, type))
        return false;
    out.type = static_cast<NodeType>(type);
    bool ok = true;
    switch (out.type) {
    case NodeType::All:
    case NodeType::Any:
        ok = read_member(r, m, "children", [&] { return read_children(r, depth, out.children); });
        break;
    case NodeType::Not:
        ok = read_member(r, m, "child", [&] { return read_node(r, depth + 1, out.children.emplace_back()); });
        break;
    case NodeType::Leaf: ok = read_member(r, m, "predicate", [&] { return read_predicate(r, out.predicate); }); break;
    }
    if (!ok)
        return false;
    r.seek(m.after);
    return true;
}

bool read_raw_custom(JsonReader& r, RawCustomRules& raw) {
    Members m;
    if (!scan_object(r, "struct RawCustomRules", m))
        return false;
    auto i64 = [&](std::int64_t& v) { return read_i64(r, v); };
    auto f64 = [&](double& v) { return r.read_f64(v); };
    auto text = [&](std::string& v) { return r.read_string(v); };
    auto flag = [&](bool& v) { return r.read_bool(v); };
    const bool ok =
        read_optional(r, m, "tree", raw.tree, [&](RuleNode& v) { return read_node(r, 1, v); }) &&
        read_optional(r, m, "sort", raw.sort,
                      [&](CustomSort& v) {
                          std::size_t index = 0;
                          if (!read_name(r, names::kSorts, index))
                              return false;
                          v = static_cast<CustomSort>(index);
                          return true;
                      }) &&
        read_optional(r, m, "limit", raw.limit, i64) &&
        read_optional(r, m, "title_contains", raw.title_contains, text) &&
        read_optional(r, m, "artist_contains", raw.artist_contains, text) &&
        read_optional(r, m, "album_contains", raw.album_contains, text) &&
        read_optional(r, m, "genre_ids", raw.genre_ids,
                      [&](std::vector<std::int64_t>& v) { return read_list(r, v, i64); }) &&
        read_optional(r, m, "year_min", raw.year_min, i64) && read_optional(r, m, "year_max", raw.year_max, i64) &&
        read_optional(r, m, "bpm_min", raw.bpm_min, f64) && read_optional(r, m, "bpm_max", raw.bpm_max, f64) &&
        read_optional(r, m, "duration_min_ms", raw.duration_min_ms, i64) &&
        read_optional(r, m, "duration_max_ms", raw.duration_max_ms, i64) &&
        read_optional(r, m, "formats", raw.formats,
                      [&](std::vector<std::string>& v) { return read_list(r, v, text); }) &&
        read_optional(r, m, "hi_res_only", raw.hi_res_only, flag) &&
        read_optional(r, m, "liked_only", raw.liked_only, flag) &&
        read_optional(r, m, "rating_min", raw.rating_min, i64);
    if (!ok)
        return false;
    r.seek(m.after);
    return true;
}

bool read_custom(JsonReader& r, CustomRules& out) {
    RawCustomRules raw;
    if (!read_raw_custom(r, raw))
        return false;
    out = std::move(raw).into_custom();
    return true;
}

bool read_description(JsonReader& r, SmartPlaylistRules& out) {
    Members m;
    if (!scan_object(r, "internally tagged enum SmartPlaylistRules", m))
        return false;
    std::size_t kind = 0;
    if (!read_tag(r, m, "kind", names::kKinds, kind))
        return false;
    bool ok = true;
    switch (kind) {
    case 0: {
        DailyMix mix;
        std::uint64_t slot = 0;
        std::optional<bool> album_mode;
        ok = read_member(r, m, "slot", [&] { return r.read_unsigned(255, "u8", slot); }) &&
             read_optional(r, m, "album_mode", album_mode, [&](bool& v) { return r.read_bool(v); });
        mix.slot = static_cast<std::uint8_t>(slot);
        mix.album_mode = album_mode.value_or(false);
        out = mix;
        break;
    }
    case 1: out = OnRepeat{}; break;
    case 2: {
        GenreMix mix;
        ok = read_member(r, m, "genre_id", [&] { return read_i64(r, mix.genre_id); });
        out = mix;
        break;
    }
    case 3: {
        DecadeMix mix;
        ok = read_member(r, m, "decade", [&] { return read_i64(r, mix.decade); });
        out = mix;
        break;
    }
    case 4: {
        ArtistMix mix;
        ok = read_member(r, m, "artist_id", [&] { return read_i64(r, mix.artist_id); });
        out = mix;
        break;
    }
    case 5: out = ReleaseRadar{}; break;
    default: {
        Custom custom;
        ok = read_member(r, m, "rules", [&] { return read_custom(r, custom.rules); });
        out = std::move(custom);
        break;
    }
    }
    if (!ok)
        return false;
    r.seek(m.after);
    return true;
}

}  // namespace

tl::expected<SmartPlaylistRules, std::string> read_rules(std::string_view json) {
    JsonReader r(json);
    SmartPlaylistRules rules;
    if (!read_description(r, rules) || !r.finish())
        return tl::unexpected(r.error_message(true));
    return rules;
}

tl::expected<CustomRules, std::string> read_custom_rules(std::string_view json) {
    JsonReader r(json);
    CustomRules rules;
    if (!read_custom(r, rules) || !r.finish())
        return tl::unexpected(r.error_message(true));
    return rules;
}

tl::expected<CustomRules, std::string> parse_custom_rules(const std::optional<std::string>& smart_rules) {
    if (!smart_rules)
        return tl::unexpected(std::string("smart_rules column is empty"));
    auto rules = read_rules(*smart_rules);
    if (!rules)
        return tl::unexpected("invalid smart_rules JSON: " + rules.error());
    if (auto* custom = std::get_if<Custom>(&*rules))
        return std::move(custom->rules);
    return tl::unexpected(
        std::string("playlist is a generated smart playlist (Daily Mix, On Repeat, a genre or decade mix), not a custom one"));
}

bool is_custom_rules(const std::optional<std::string>& smart_rules) {
    if (!smart_rules)
        return false;
    auto rules = read_rules(*smart_rules);
    return rules && std::holds_alternative<Custom>(*rules);
}

}  // namespace larkspin::smart_playlists
