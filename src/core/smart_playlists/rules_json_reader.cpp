/*
 * Reads stored smart playlist JSON into SmartPlaylistRules or CustomRules. Each record may be an
 * object or an array: objects are scanned first and then read by key through ObjectFields, arrays
 * are read in one pass by position through ArrayFields. Both offer the same calls, so one
 * field-reading template serves both forms. A union's tag is read before its other fields, since
 * it decides which fields follow. Functions return false on failure and leave the message in the
 * shared JsonReader, which the public functions turn into their error; after success the cursor
 * stands just past the record.
 */
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/smart_playlists/rules_json.hpp"
#include "core/smart_playlists/rules_json_names.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/json_reader.hpp"

namespace larkspin::smart_playlists {
namespace {

using wire::JsonReader;

constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// One object's members by key. Tags may stand anywhere in their object, so an object
// is first walked whole (which validates it) and its members are then read by key.
// A key given twice is refused only when the record reads it: a repeated key the
// record does not have is skipped like any other such key.
struct Members {
    // The pointers refer to places in the reader's input text, so a Members is of use only while
    // that text is alive. Keys are copied because the reader's view of a key may lie in a scratch
    // buffer that the next key overwrites.
    std::vector<std::pair<std::string, const char*>> values;    // key, start of its value
    std::vector<std::pair<std::string, const char*>> repeated;  // key, its second place
    const char* close = nullptr;                                 // the closing brace
    const char* after = nullptr;                                 // just past it

    const char* find(std::string_view key) const {
        for (const auto& [name, at] : values)
            if (name == key)
                return at;
        return nullptr;
    }
    const char* repeated_at(std::string_view key) const {
        for (const auto& [name, at] : repeated)
            if (name == key)
                return at;
        return nullptr;
    }
};

// False, with the duplicate-field error, when the object gives `key` twice.
bool given_once(JsonReader& r, const Members& m, std::string_view key) {
    const char* second = m.repeated_at(key);
    return second == nullptr || r.fail_duplicate_field(key, second);
}

// Records where each member's value starts without interpreting it. In
// {"value":4,"kind":"genre_is"} the value cannot be understood until the kind is known, so reading
// waits until the walk is done. On success the cursor is past the closing brace.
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
        // The first value stays the recorded one and the second key's position is kept for the
        // error; a third occurrence is just skipped. The value must still be skipped over for the
        // walk to go on.
        if (m.find(key) != nullptr) {
            if (m.repeated_at(key) == nullptr)
                m.repeated.emplace_back(std::string(key), r.key_position());
            if (!r.skip_value())
                return false;
            continue;
        }
        // White space goes first so that the stored position is the first character of the value,
        // where seek will later put the cursor.
        r.skip_ws();
        m.values.emplace_back(std::string(key), r.position());
        if (!r.skip_value())
            return false;
    }
    // The walk ends right after the closing brace, so one character back is the brace itself, the
    // place a missing field is reported at.
    m.after = r.position();
    m.close = m.after - 1;
    return true;
}

// Reads a member's value with the reader one level inside the object, as it stood
// when the object was walked, so nesting counts the same on the second reading.
template <class Read>
bool read_member(JsonReader& r, const Members& m, std::string_view key, Read&& read) {
    // Absence is checked before repetition. With {"kind":"genre_is","value":4,"value":5} the
    // lookup finds 4, then given_once fails at the second "value".
    const char* at = m.find(key);
    if (at == nullptr)
        return r.fail_missing_field(key, m.close);
    if (!given_once(r, m, key))
        return false;
    r.seek(at);
    r.adjust_depth(1);
    const bool ok = read();
    // The depth is restored whether or not the read succeeded, but the cursor is left after this
    // member. Callers therefore seek to Members::after when the whole object is done.
    r.adjust_depth(-1);
    return ok;
}

// An absent member and a null one both leave `out` empty.
template <class T, class Read>
bool read_optional(JsonReader& r, const Members& m, std::string_view key, std::optional<T>& out, Read&& read) {
    const char* at = m.find(key);
    if (at == nullptr)
        return true;
    if (!given_once(r, m, key))
        return false;
    r.seek(at);
    // No other JSON value begins with n, so one character is enough to tell null apart; read_null
    // then checks the rest of the word.
    if (r.peek() == 'n')
        return r.read_null();
    r.adjust_depth(1);
    // The value is built in place, so after a failed read `out` is engaged with a partial value.
    // Callers must drop the record on false.
    const bool ok = read(out.emplace());
    r.adjust_depth(-1);
    return ok;
}

// Turns a stored name into its index in `names`, which callers cast to the matching enum. The
// match is exact, including case: "liked" gives 13 among the predicates and "Liked" is an unknown
// variant.
bool read_name(JsonReader& r, std::span<const std::string_view> names, std::size_t& index) {
    r.skip_ws();
    // Noted before the string is consumed so that the error points at the name and not behind it.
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

// A record's fields read from an object's members, by key.
struct ObjectFields {
    // Both are references, so the scanned Members must outlive this object. The order of calls
    // does not matter here, because every field seeks to its own value.
    JsonReader& r;
    const Members& m;

    template <class Read>
    bool required(std::string_view key, Read&& read) {
        return read_member(r, m, key, read);
    }
    template <class T, class Read>
    bool optional(std::string_view key, std::optional<T>& out, Read&& read) {
        return read_optional(r, m, key, out, read);
    }
    // Absent leaves `out` empty; null is a wrong value like any other.
    template <class T, class Read>
    bool defaulted(std::string_view key, std::optional<T>& out, Read&& read) {
        // Checked first because read_member treats an absent key as an error.
        if (m.find(key) == nullptr)
            return true;
        return read_member(r, m, key, [&] { return read(out.emplace()); });
    }
};

// A record's fields read from an array's elements, by position: the array form
// that every record here also accepts. A required field past the array's end
// fails with the array's length and what a whole array holds (`whole`).
struct ArrayFields {
    // The key arguments are ignored in this form: the order in which the methods are called
    // decides which element goes to which field. Reordering calls in a shared template changes
    // what stored arrays mean.
    JsonReader& r;
    bool& first;  // the array walk's state: a union's tag may already be read
    std::string whole;
    // Elements taken through next; a union's tag is read earlier and is not counted.
    std::size_t read = 0;
    const char* close = nullptr;  // the closing bracket, once reached

    bool next(bool& has) {
        // Once the end was seen, later calls must not touch the reader, whose cursor is already
        // past the bracket. For [null,"year_desc",50] as a custom record, the fourth field meets
        // the end and the remaining thirteen return here.
        if (close != nullptr) {
            has = false;
            return true;
        }
        if (!r.next_element(first, has))
            return false;
        if (!has)
            close = r.position() - 1;
        else
            ++read;
        return true;
    }
    template <class Read>
    bool required(std::string_view, Read&& read_value) {
        bool has = false;
        if (!next(has))
            return false;
        // ["title_contains"] ends up here with a count of 0, while one element was expected after
        // the tag.
        if (!has)
            return r.fail_invalid_length(read, whole, close);
        return read_value();
    }
    template <class T, class Read>
    bool optional(std::string_view, std::optional<T>& out, Read&& read_value) {
        bool has = false;
        if (!next(has))
            return false;
        // A short array is fine for optional fields; they stay empty, as with a missing key in the
        // object form.
        if (!has)
            return true;
        if (r.peek() == 'n')
            return r.read_null();
        return read_value(out.emplace());
    }
    template <class T, class Read>
    bool defaulted(std::string_view, std::optional<T>& out, Read&& read_value) {
        bool has = false;
        if (!next(has))
            return false;
        // Null is not singled out here, so it goes to the field's own read, as in the object form.
        return !has || read_value(out.emplace());
    }
    // The array must end here; `surplus` names what a longer one was expected to be.
    bool finish(std::string_view surplus) {
        bool has = false;
        if (!next(has))
            return false;
        // next has already counted the surplus element, so one is taken off: for ["liked",5] the
        // count is 1 and 0 is passed on.
        return !has || wire::detail::fail_surplus_elements(r, read - 1, first, surplus);
    }
};

// Enters an array whose first element is a union's tag and reads that tag; an
// empty array misses the tag.
bool read_array_tag(JsonReader& r, bool& first, std::string_view tag, std::span<const std::string_view> names,
                    std::size_t& index) {
    // `first` belongs to the caller and goes on into ArrayFields, so that the walk continues after
    // the tag instead of starting over.
    if (!r.enter())
        return false;
    bool has = false;
    if (!r.next_element(first, has))
        return false;
    if (!has)
        return r.fail_missing_field(tag, r.position() - 1);
    return read_name(r, names, index);
}

// Accepts the full 64-bit range; the meaning of a number, such as a negative limit, is left to the
// code that uses the rules.
bool read_i64(JsonReader& r, std::int64_t& out) {
    return r.read_signed(kI64Min, kI64Max, "i64", out);
}

std::size_t field_count(PredicateValue value) { return names::value_fields(value).size(); }

bool read_value_member(JsonReader& r, names::ValueMember member, Predicate& p) {
    switch (member) {
    case names::ValueMember::Text: return r.read_string(p.text);
    case names::ValueMember::Key: return r.read_string(p.key);
    case names::ValueMember::Integer: return read_i64(r, p.integer);
    case names::ValueMember::Real: return r.read_f64(p.real);
    }
    return true;
}

// p.kind must be set before this call, since it selects the table of fields. TagContains reads
// "key" and then "value", also the order of its array form ["tag_contains", key, value]; Liked
// reads nothing and succeeds.
template <class Fields>
bool read_predicate_fields(JsonReader& r, Fields& fields, Predicate& p) {
    for (const names::ValueField& field : names::value_fields(value_of(p.kind)))
        if (!fields.required(field.key, [&] { return read_value_member(r, field.member, p); }))
            return false;
    return true;
}

// "struct variant U::V with n elements" for a member with fields, "unit variant
// U::V" for one without: what a too short or too long array was expected to be.
std::string whole_variant(std::string_view union_name, std::string_view variant, std::size_t fields) {
    return fields == 0 ? wire::struct_text("unit variant", union_name, variant)
                       : wire::struct_text_with_count("struct variant", union_name, variant, fields);
}

// The returned view may point into `whole`, so that string has to live until the error is made.
// Here it is the `whole` of the ArrayFields in use.
std::string_view surplus_text(std::size_t fields, const std::string& whole) {
    return fields == 0 ? std::string_view(whole) : std::string_view("fewer elements in array");
}

// {"kind":"year_min","value":1990} and ["year_min",1990] give the same predicate.
bool read_predicate(JsonReader& r, Predicate& p) {
    std::size_t kind = 0;
    if (r.peek() == '[') {
        bool first = true;
        if (!read_array_tag(r, first, names::kPredicateTag, names::kPredicates, kind))
            return false;
        // The cast relies on kPredicates having the order of PredicateKind, and read_name succeeds
        // only with an index inside the table.
        p.kind = static_cast<PredicateKind>(kind);
        const std::size_t count = field_count(value_of(p.kind));
        ArrayFields fields{r, first, whole_variant("Predicate", names::kPredicateVariants[kind], count)};
        return read_predicate_fields(r, fields, p) && fields.finish(surplus_text(count, fields.whole));
    }
    Members m;
    if (!scan_object(r, "internally tagged enum Predicate", m))
        return false;
    if (!read_tag(r, m, names::kPredicateTag, names::kPredicates, kind))
        return false;
    p.kind = static_cast<PredicateKind>(kind);
    ObjectFields fields{r, m};
    if (!read_predicate_fields(r, fields, p))
        return false;
    // The members were read by seeking, so the cursor is wherever the last one ended. Without this
    // step the enclosing record would carry on from inside this object.
    r.seek(m.after);
    return true;
}

// Appends to `out`, which callers pass in empty. An empty array is a valid list and leaves it that
// way.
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
        // The element is read in place, so a failure leaves a half-read one at the end. The
        // reference stays good because nested lists grow the element's own vector and not this
        // one.
        if (!read_one(out.emplace_back()))
            return false;
    }
}

// A tree has no depth limit of its own: the reader's nesting limit bounds it, so
// copying and compiling one recurse at most that many levels.
bool read_node(JsonReader& r, RuleNode& out);

// Calls read_node for each element, which may come back here for a nested group; hence the
// declaration above.
bool read_children(JsonReader& r, std::vector<RuleNode>& out) {
    return read_list(r, out, [&](RuleNode& child) { return read_node(r, child); });
}

bool read_node_member(JsonReader& r, names::NodeMember member, RuleNode& out) {
    switch (member) {
    case names::NodeMember::Children: return read_children(r, out.children);
    // A Not node stores its child as the single element of `children`. That holds because the node
    // starts empty and this member is read once.
    case names::NodeMember::Child: return read_node(r, out.children.emplace_back());
    case names::NodeMember::Predicate: return read_predicate(r, out.predicate);
    }
    return true;
}

template <class Fields>
bool read_node_fields(JsonReader& r, Fields& fields, RuleNode& out) {
    // Looks up the one member this node type has, so out.type must already be set and kNodeFields
    // must follow the order of NodeType.
    const names::NodeField& field = names::kNodeFields[static_cast<std::size_t>(out.type)];
    return fields.required(field.key, [&] { return read_node_member(r, field.member, out); });
}

// Handles either form at every level, so they can be mixed:
// {"type":"not","child":["leaf",["liked"]]} is a Not node with one leaf. Each nested object is
// scanned as part of its parent first and by its own call later.
bool read_node(JsonReader& r, RuleNode& out) {
    std::size_t type = 0;
    if (r.peek() == '[') {
        bool first = true;
        if (!read_array_tag(r, first, names::kNodeTag, names::kNodeTypes, type))
            return false;
        out.type = static_cast<NodeType>(type);
        // The 1 is the single member every node type has besides its tag.
        ArrayFields fields{r, first, whole_variant("RuleNode", names::kNodeVariants[type], 1)};
        return read_node_fields(r, fields, out) && fields.finish("fewer elements in array");
    }
    Members m;
    if (!scan_object(r, "internally tagged enum RuleNode", m))
        return false;
    if (!read_tag(r, m, names::kNodeTag, names::kNodeTypes, type))
        return false;
    out.type = static_cast<NodeType>(type);
    ObjectFields fields{r, m};
    if (!read_node_fields(r, fields, out))
        return false;
    r.seek(m.after);
    return true;
}

// The seventeen keys in declaration order, which is also their place in the
// array form.
template <class Fields>
bool read_raw_fields(JsonReader& r, Fields& fields, RawCustomRules& raw) {
    // These adapt the reader's calls to the shape that `optional` and read_list expect: one that
    // fills a reference and returns success.
    auto i64 = [&](std::int64_t& v) { return read_i64(r, v); };
    auto f64 = [&](double& v) { return r.read_f64(v); };
    auto text = [&](std::string& v) { return r.read_string(v); };
    auto flag = [&](bool& v) { return r.read_bool(v); };
    // The && chain stops at the first failure, so the reader's message is about the earliest bad
    // field in this order, not in the text's order.
    return fields.optional(names::kTreeKey, raw.tree, [&](RuleNode& v) { return read_node(r, v); }) &&
           fields.optional(names::kSortKey, raw.sort,
                           [&](CustomSort& v) { return wire::detail::read_described(r, names::kSortNames, v); }) &&
           fields.optional(names::kLimitKey, raw.limit, i64) && fields.optional("title_contains", raw.title_contains, text) &&
           fields.optional("artist_contains", raw.artist_contains, text) &&
           fields.optional("album_contains", raw.album_contains, text) &&
           fields.optional("genre_ids", raw.genre_ids,
                           [&](std::vector<std::int64_t>& v) { return read_list(r, v, i64); }) &&
           fields.optional("year_min", raw.year_min, i64) && fields.optional("year_max", raw.year_max, i64) &&
           fields.optional("bpm_min", raw.bpm_min, f64) && fields.optional("bpm_max", raw.bpm_max, f64) &&
           fields.optional("duration_min_ms", raw.duration_min_ms, i64) &&
           fields.optional("duration_max_ms", raw.duration_max_ms, i64) &&
           fields.optional("formats", raw.formats,
                           [&](std::vector<std::string>& v) { return read_list(r, v, text); }) &&
           fields.optional("hi_res_only", raw.hi_res_only, flag) &&
           fields.optional("liked_only", raw.liked_only, flag) && fields.optional("rating_min", raw.rating_min, i64);
}

// Unlike the unions this record has no tag, so the array's first element is already a field, the
// tree. All seventeen fields are optional: {} and [] both read as a record with nothing set.
bool read_raw_custom(JsonReader& r, RawCustomRules& raw) {
    if (r.peek() == '[') {
        if (!r.enter())
            return false;
        bool first = true;
        ArrayFields fields{r, first, wire::struct_text_with_count("struct", "RawCustomRules", {}, 17)};
        return read_raw_fields(r, fields, raw) && fields.finish("fewer elements in array");
    }
    Members m;
    if (!scan_object(r, "struct RawCustomRules", m))
        return false;
    ObjectFields fields{r, m};
    if (!read_raw_fields(r, fields, raw))
        return false;
    r.seek(m.after);
    return true;
}

// `out` is assigned only after the whole record was read, so a failure leaves it as it was.
bool read_custom(JsonReader& r, CustomRules& out) {
    RawCustomRules raw;
    if (!read_raw_custom(r, raw))
        return false;
    out = CustomRules::from_raw(std::move(raw));
    return true;
}

// Fields besides the tag, in the order of kKinds; they serve the messages for arrays of the wrong
// length. daily_mix counts 2 although its second field may be left out, so ["daily_mix",3] is
// accepted. A count of 0 selects the "unit variant" wording.
constexpr std::array<std::size_t, 7> kKindFieldCounts = {2, 0, 1, 1, 1, 0, 1};

// `kind` is an index into kKinds, so the case numbers must follow that table. `out` is assigned
// even when a field failed, which makes it meaningful only when this returns true.
template <class Fields>
bool read_description_fields(JsonReader& r, Fields& fields, std::size_t kind, SmartPlaylistRules& out) {
    bool ok = true;
    switch (kind) {
    case 0: {
        DailyMix mix;
        std::uint64_t slot = 0;
        std::optional<bool> album_mode;
        ok = fields.required("slot", [&] { return r.read_unsigned(255, "u8", slot); }) &&
             fields.defaulted("album_mode", album_mode, [&](bool& v) { return r.read_bool(v); });
        // The read above allows at most 255, so narrowing to eight bits loses nothing.
        mix.slot = static_cast<std::uint8_t>(slot);
        mix.album_mode = album_mode.value_or(false);
        out = mix;
        break;
    }
    case 1: out = OnRepeat{}; break;
    case 2: {
        GenreMix mix;
        ok = fields.required("genre_id", [&] { return read_i64(r, mix.genre_id); });
        out = mix;
        break;
    }
    case 3: {
        DecadeMix mix;
        ok = fields.required("decade", [&] { return read_i64(r, mix.decade); });
        out = mix;
        break;
    }
    case 4: {
        ArtistMix mix;
        ok = fields.required("artist_id", [&] { return read_i64(r, mix.artist_id); });
        out = mix;
        break;
    }
    case 5: out = ReleaseRadar{}; break;
    // Index 6, "custom": the rules are a record of their own under "rules" and may again be an
    // object or an array, in tree or flat form.
    default: {
        Custom custom;
        ok = fields.required("rules", [&] { return read_custom(r, custom.rules); });
        out = std::move(custom);
        break;
    }
    }
    return ok;
}

// Dispatches on the first character: an array is read straight through, anything else goes to
// scan_object, which rejects what is not an object.
bool read_description(JsonReader& r, SmartPlaylistRules& out) {
    std::size_t kind = 0;
    if (r.peek() == '[') {
        bool first = true;
        if (!read_array_tag(r, first, "kind", names::kKinds, kind))
            return false;
        const std::size_t count = kKindFieldCounts[kind];
        ArrayFields fields{r, first, whole_variant("SmartPlaylistRules", names::kKindVariants[kind], count)};
        return read_description_fields(r, fields, kind, out) && fields.finish(surplus_text(count, fields.whole));
    }
    Members m;
    if (!scan_object(r, "internally tagged enum SmartPlaylistRules", m))
        return false;
    if (!read_tag(r, m, "kind", names::kKinds, kind))
        return false;
    ObjectFields fields{r, m};
    if (!read_description_fields(r, fields, kind, out))
        return false;
    r.seek(m.after);
    return true;
}

}  // namespace

tl::expected<SmartPlaylistRules, std::string> read_rules(std::string_view json) {
    JsonReader r(json);
    SmartPlaylistRules rules;
    // finish runs only after a successful read, so an earlier failure keeps its own message.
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

// Does not call finish, because the enclosing record still has text to read after this one.
bool read_custom_rules_at(JsonReader& r, CustomRules& out) { return read_custom(r, out); }

// Tells three failures apart: no column value, text that cannot be read, and a readable
// description of a generated mix. An empty string is a present value, so it goes to the reader and
// is not reported as an empty column.
tl::expected<CustomRules, std::string> parse_custom_rules(const std::optional<std::string>& smart_rules) {
    if (!smart_rules)
        return tl::unexpected(std::string("smart_rules column is empty"));
    auto rules = read_rules(*smart_rules);
    if (!rules)
        return tl::unexpected("invalid smart_rules JSON: " + rules.error());
    // The rules belong to the local result, so they are moved out; returning the member by name
    // alone would copy the whole tree.
    if (auto* custom = std::get_if<Custom>(&*rules))
        return std::move(custom->rules);
    return tl::unexpected(
        std::string("playlist is a generated smart playlist (Daily Mix, On Repeat, a genre or decade mix), not a custom one"));
}

// Reads the entire description and drops any error, so a custom kind whose rules are malformed
// gives false as well.
bool is_custom_rules(const std::optional<std::string>& smart_rules) {
    if (!smart_rules)
        return false;
    auto rules = read_rules(*smart_rules);
    return rules && std::holds_alternative<Custom>(*rules);
}

}  // namespace larkspin::smart_playlists
