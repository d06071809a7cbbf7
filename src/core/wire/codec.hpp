#pragma once

// The one writer and reader of records: values of built-in types, of the containers
// below and of every type with a describe() overload.
//
//   bool, int8..uint64, double, float, std::string (std::string_view: write only),
//   std::optional<T> (null when empty), std::unique_ptr<T> (a box: written as T, or null
//   when empty; read as T), std::vector<T>, std::map<std::string, T>, ObjectMap<T>,
//   std::map<E, T> for a described enumeration E (an object keyed by E's names, in
//   the map's order; an unknown key fails as an unknown variant),
//   std::pair<A, B> (array of two), RawJson, described records, enumerations and unions,
//   and types that write and read themselves (value.hpp's untyped Value).

#include "core/wire/describe.hpp"
#include "core/wire/json_reader.hpp"
#include "core/wire/json_writer.hpp"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace larkspin::wire {

template <class T>
void write(JsonWriter& w, const T& value);
template <class T>
bool read_value(JsonReader& r, T& out);

namespace detail {

template <class T>
struct is_vector : std::false_type {
};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
};
template <class T>
struct is_string_map : std::false_type {
};
template <class T, class C, class A>
struct is_string_map<std::map<std::string, T, C, A>> : std::true_type {
};
template <class T>
struct is_enum_map : std::false_type {
};
template <class K, class T, class C, class A>
struct is_enum_map<std::map<K, T, C, A>> : std::bool_constant<std::is_enum_v<K>> {
};
template <class T>
struct is_object_map : std::false_type {
};
template <class T>
struct is_object_map<ObjectMap<T>> : std::true_type {
};
template <class T>
struct is_pair : std::false_type {
};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {
};

template <class T>
concept Described = requires { describe(Tag<T>{}); };

// A type that writes and reads itself with the writer and reader (wire::Value).
template <class T>
concept SelfCoded = requires(const T& value, T& out, JsonWriter& w, JsonReader& r) {
    value.write_json(w);
    { T::read_json(r, out) } -> std::same_as<bool>;
};

template <class T>
concept WireInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                      !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                      !std::same_as<T, char32_t>;

template <class>
inline constexpr bool always_false = false;

template <class I>
constexpr std::string_view integer_name()
{
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 1)
            return "i8";
        else if constexpr (sizeof(I) == 2)
            return "i16";
        else if constexpr (sizeof(I) == 4)
            return "i32";
        else
            return "i64";
    } else {
        if constexpr (sizeof(I) == 1)
            return "u8";
        else if constexpr (sizeof(I) == 2)
            return "u16";
        else if constexpr (sizeof(I) == 4)
            return "u32";
        else
            return "u64";
    }
}

template <class... A>
const std::variant<A...>& as_variant(const std::variant<A...>& v) noexcept
{
    return v;
}
template <class... A>
std::variant<A...>& as_variant(std::variant<A...>& v) noexcept
{
    return v;
}

// For each index, the index of the first key equal to it; empty when all keys differ.
// Lets maps read with "last value wins" in O(n log n) however hostile the input.
std::vector<std::size_t> first_occurrences(const std::vector<std::string_view>& keys);

// Walks the members of the object at the cursor (the caller has peeked '{'),
// handing each key to `on_member` with the cursor before its value; on_member reads
// the value and returns false to stop. Maps, records and command arguments share it.
template <class OnMember>
bool read_object_members(JsonReader& r, OnMember&& on_member)
{
    if (!r.enter())
        return false;
    bool first = true;
    std::string scratch;
    std::string_view key;
    for (;;) {
        bool has = false;
        if (!r.next_member(first, has, key, scratch))
            return false;
        if (!has)
            return true;
        if (!on_member(key))
            return false;
    }
}

// Walks the elements of the array at the cursor (the caller has peeked '['), calling
// `on_element` with the cursor before each; on_element reads it and returns false to stop.
template <class OnElement>
bool read_array_elements(JsonReader& r, OnElement&& on_element)
{
    if (!r.enter())
        return false;
    bool first = true;
    for (;;) {
        bool has = false;
        if (!r.next_element(first, has))
            return false;
        if (!has)
            return true;
        if (!on_element())
            return false;
    }
}

// Collapses repeated keys in a list of (key, value) members the way a generic JSON
// map does: each key keeps the position of its first occurrence and the value of
// its last one.
template <class Members>
void keep_last_of_repeated_keys(Members& members)
{
    if (members.size() < 2)
        return;
    std::vector<std::string_view> keys;
    keys.reserve(members.size());
    for (const auto& m : members)
        keys.emplace_back(m.first);
    const auto firsts = first_occurrences(keys);
    if (firsts.empty())
        return;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (firsts[i] != i)
            members[firsts[i]].second = std::move(members[i].second);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (firsts[i] == i) {
            if (kept != i)
                members[kept] = std::move(members[i]);
            ++kept;
        }
    }
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
}

// Writing ------------------------------------------------------------------------------

template <class T, class Fields>
void write_fields(JsonWriter& w, const Fields& fields, const T& value)
{
    base::apply(
        [&](const auto&... f) {
            auto one = [&](const auto& fld) {
                const auto& member = value.*(fld.member);
                if (fld.omitted(member))
                    return;
                w.key(fld.key);
                write(w, member);
            };
            (void)one; // unused for a record without fields
            (one(f), ...);
        },
        fields);
}

template <class T, class... F>
void write_described(JsonWriter& w, const RecordDesc<T, F...>& d, const T& value)
{
    w.begin_object();
    write_fields(w, d.fields, value);
    w.end_object();
}

// The `"key":` text of every field of T's own description, escaped once per type:
// a long list writes the same keys for every element.
template <class T>
const auto& record_key_texts()
{
    static const auto texts = [] {
        const auto d = describe(Tag<T>{});
        std::array<std::string, base::pack_size_v<decltype(d.fields)>> out;
        std::size_t i = 0;
        base::apply([&](const auto&... f) { ((out[i++] = key_text(f.key)), ...); }, d.fields);
        return out;
    }();
    return texts;
}

template <class D>
struct is_record_desc : std::false_type {
};
template <class T, class... F>
struct is_record_desc<RecordDesc<T, F...>> : std::true_type {
};

template <class T>
concept DescribedRecord = Described<T> && is_record_desc<std::remove_cvref_t<decltype(describe(Tag<T>{}))>>::value;

// A record of T's own description, its keys written from record_key_texts.
template <class T>
void write_record(JsonWriter& w, const T& value)
{
    const auto d = describe(Tag<T>{});
    const auto& keys = record_key_texts<T>();
    w.begin_object();
    std::size_t i = 0;
    base::apply(
        [&](const auto&... fld) {
            auto one = [&](const auto& f) {
                const auto& member = value.*(f.member);
                const std::string& key = keys[i++];
                if (f.omitted(member))
                    return;
                w.key_text(key);
                write(w, member);
            };
            (void)one; // unused for a record without fields
            (one(fld), ...);
        },
        d.fields);
    w.end_object();
}

// How many elements of a long list are written before the rest is sized from them.
inline constexpr std::size_t kListSizingSample = 32;

template <class E, std::size_t N>
void write_described(JsonWriter& w, const EnumDesc<E, N>& d, const E& value)
{
    for (const auto& entry : d.entries) {
        if (entry.value == value) {
            w.string(entry.name);
            return;
        }
    }
    // A value outside the description (a cast integer) has no text; null keeps the
    // output valid and reads back as a failure rather than as another value.
    w.null();
}

template <class T, class... A>
void write_described(JsonWriter& w, const TaggedUnionDesc<T, A...>& d, const T& value)
{
    const auto& var = as_variant(value);
    static_assert(sizeof...(A) == std::variant_size_v<std::remove_cvref_t<decltype(var)>>,
                  "a tagged union describes every alternative of its variant");
    bool done = false;
    auto one = [&](const auto& alt) {
        using V = typename std::remove_cvref_t<decltype(alt)>::type;
        if (done)
            return;
        if (const V* p = std::get_if<V>(&var)) {
            done = true;
            w.begin_object();
            w.key(d.tag_key);
            w.string(alt.tag);
            write_fields(w, alt.fields, *p);
            w.end_object();
        }
    };
    base::apply([&](const auto&... alt) { (one(alt), ...); }, d.alternatives);
    if (!done)
        w.null(); // valueless after a failed assignment
}

template <class T, class... A>
void write_described(JsonWriter& w, const UntaggedUnionDesc<T, A...>& d, const T& value)
{
    const auto& var = as_variant(value);
    static_assert(sizeof...(A) == std::variant_size_v<std::remove_cvref_t<decltype(var)>>,
                  "an untagged union describes every alternative of its variant");
    bool done = false;
    auto one = [&](const auto& alt) {
        using Alt = std::remove_cvref_t<decltype(alt)>;
        using V = typename Alt::type;
        if (done)
            return;
        if (const V* p = std::get_if<V>(&var)) {
            done = true;
            if constexpr (std::is_same_v<Alt, UntaggedSelf<V>>) {
                write(w, *p);
            } else {
                w.begin_object();
                write_fields(w, alt.fields, *p);
                w.end_object();
            }
        }
    };
    base::apply([&](const auto&... alt) { (one(alt), ...); }, d.alternatives);
    if (!done)
        w.null();
}

// Reading ------------------------------------------------------------------------------

// Members read straight from the text.
struct LiveMembers {
    bool first = true;
    const char* close_at = nullptr;

    bool next(JsonReader& r, bool& has, std::string_view& key, std::string& scratch)
    {
        if (!r.next_member(first, has, key, scratch))
            return false;
        if (!has)
            close_at = r.position() - 1;
        return true;
    }
    bool skip(JsonReader& r) { return r.skip_value(); }
    const char* close() const noexcept { return close_at; }
};

// Members a union buffered earlier: each entry is the opening quote of a key that was
// already validated together with its value.
struct BufferedMembers {
    const char* const* items;
    std::size_t count;
    const char* close_at;
    std::size_t index = 0;

    bool next(JsonReader& r, bool& has, std::string_view& key, std::string& scratch)
    {
        if (index == count) {
            has = false;
            return true;
        }
        r.seek(items[index++]);
        has = true;
        return r.read_member_key(key, scratch);
    }
    bool skip(JsonReader&) { return true; }
    const char* close() const noexcept { return close_at; }
};

// Key positions of one object's members, on the stack for the usual small object.
class MemberBuffer {
public:
    void push(const char* key_at)
    {
        if (count_ < local_.size()) {
            local_[count_] = key_at;
        } else {
            if (count_ == local_.size())
                heap_.assign(local_.begin(), local_.end());
            heap_.push_back(key_at);
        }
        ++count_;
    }
    const char* const* data() const noexcept { return count_ <= local_.size() ? local_.data() : heap_.data(); }
    std::size_t size() const noexcept { return count_; }

private:
    std::array<const char*, 16> local_{};
    std::vector<const char*> heap_;
    std::size_t count_ = 0;
};

template <class T, class F>
void finish_field(JsonReader& r, T& out, const F& f, bool seen, const char* close, bool& ok)
{
    if (seen || !ok)
        return;
    if constexpr (F::has_default)
        f.apply_default(out.*(f.member));
    else if constexpr (F::is_optional)
        (out.*(f.member)).reset();
    else
        ok = r.fail_missing_field(f.key, close);
}

template <class T, class Fields, class Source, std::size_t... I>
bool read_fields_object(JsonReader& r, T& out, const Fields& fields, Source& src, std::index_sequence<I...>)
{
    constexpr std::size_t n = sizeof...(I);
    const std::array<std::string_view, n> keys{base::get<I>(fields).key...};
    std::array<bool, n> seen{};
    std::string scratch;
    std::string_view key;
    std::size_t hint = 0;
    for (;;) {
        bool has = false;
        if (!src.next(r, has, key, scratch))
            return false;
        if (!has)
            break;
        // Members usually come in declaration order: try the one after the last match first.
        std::size_t index = n;
        if (hint < n && keys[hint] == key) {
            index = hint;
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                if (keys[i] == key) {
                    index = i;
                    break;
                }
            }
        }
        if (index == n) {
            if (!src.skip(r))
                return false;
            continue;
        }
        if (seen[index])
            return r.fail_duplicate_field(key, r.key_position());
        seen[index] = true;
        hint = index + 1;
        bool ok = true;
        (void)((index == I ? (ok = read_value(r, out.*(base::get<I>(fields).member)), true) : false) || ...);
        if (!ok)
            return false;
    }
    bool ok = true;
    (finish_field(r, out, base::get<I>(fields), seen[I], src.close(), ok), ...);
    return ok;
}

template <class T, class Fields, class Source>
bool read_fields_object(JsonReader& r, T& out, const Fields& fields, Source& src)
{
    return read_fields_object(r, out, fields, src, std::make_index_sequence<base::pack_size_v<Fields>>{});
}

// Passes over the elements left in an array whose first surplus element stands at the
// cursor and reports the array's whole length.
inline bool fail_surplus_elements(JsonReader& r, std::size_t read_so_far, bool& first, std::string_view expected)
{
    r.skip_ws();
    const char* at = r.position();
    std::size_t length = read_so_far;
    bool has = true;
    while (has) {
        ++length;
        if (!r.skip_value() || !r.next_element(first, has))
            return false;
    }
    return r.fail_invalid_length(length, expected, at);
}

// Array form: one element per field in declaration order; trailing default fields may be
// left off. `first` is the array walk's state, so a union can start after its tag. A
// union's variant read from the elements after its tag refuses surplus elements as the
// rest of a sequence ("N elements in sequence"); a record refuses them as the array's end.
template <class T, class Fields, std::size_t... I>
bool read_fields_array(JsonReader& r, T& out, const Fields& fields, std::string_view kind, std::string_view name,
                       std::string_view variant, bool& first, std::index_sequence<I...>)
{
    constexpr std::size_t n =
        (std::size_t{0} + ... +
         (std::remove_cvref_t<decltype(base::get<I>(fields))>::object_only ? std::size_t{0} : std::size_t{1}));
    bool ended = false;
    bool ok = true;
    const char* close = nullptr;
    auto one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        if (!ok)
            return;
        const auto& f = base::get<K>(fields);
        using F = std::remove_cvref_t<decltype(f)>;
        if constexpr (F::object_only) {
            static_assert(K >= n, "object-only fields follow the fields of the array form");
            f.apply_default(out.*(f.member));
            return;
        }
        if (!ended) {
            bool has = false;
            if (!r.next_element(first, has)) {
                ok = false;
                return;
            }
            if (has) {
                ok = read_value(r, out.*(f.member));
                return;
            }
            ended = true;
            close = r.position() - 1;
        }
        if constexpr (F::has_default)
            f.apply_default(out.*(f.member));
        else
            ok = r.fail_invalid_length(K, struct_text_with_count(kind, name, variant, n), close);
    };
    (one(std::integral_constant<std::size_t, I>{}), ...);
    if (!ok)
        return false;
    if (!ended) {
        bool has = false;
        if (!r.next_element(first, has))
            return false;
        if (has) {
            if (kind == "struct variant")
                return fail_surplus_elements(r, n, first,
                                             std::to_string(n) + (n == 1 ? " element in sequence" : " elements in sequence"));
            return fail_surplus_elements(r, n, first, "fewer elements in array");
        }
    }
    return true;
}

template <class T, class Fields>
bool read_fields_array(JsonReader& r, T& out, const Fields& fields, std::string_view kind, std::string_view name,
                       std::string_view variant, bool& first)
{
    return read_fields_array(r, out, fields, kind, name, variant, first,
                             std::make_index_sequence<base::pack_size_v<Fields>>{});
}

template <class T, class... F>
bool read_described(JsonReader& r, const RecordDesc<T, F...>& d, T& out)
{
    const int c = r.peek();
    if (c == '{') {
        if (!r.enter())
            return false;
        LiveMembers src;
        return read_fields_object(r, out, d.fields, src);
    }
    if (c == '[') {
        if (!r.enter())
            return false;
        bool first = true;
        return read_fields_array(r, out, d.fields, "struct", d.name, {}, first);
    }
    return r.fail_invalid_type(struct_text("struct", d.name));
}

template <class E, std::size_t N>
bool match_enum(JsonReader& r, const EnumDesc<E, N>& d, std::string_view text, const char* at, E& out)
{
    for (const auto& entry : d.entries) {
        if (entry.name == text) {
            out = entry.value;
            return true;
        }
    }
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i)
        names[i] = d.entries[i].name;
    return r.fail_unknown_variant(text, names.data(), N, at);
}

template <class E, std::size_t N>
bool read_described(JsonReader& r, const EnumDesc<E, N>& d, E& out)
{
    const int c = r.peek();
    if (c == '"') {
        const char* at = r.position();
        std::string scratch;
        std::string_view text;
        if (!r.read_string_view(text, scratch))
            return false;
        return match_enum(r, d, text, at, out);
    }
    if (c == '{' && d.single_key_object) {
        const char* open = r.position();
        if (!r.enter())
            return false;
        bool first = true;
        bool has = false;
        std::string scratch;
        std::string_view name;
        if (!r.next_member(first, has, name, scratch))
            return false;
        if (!has)
            return r.fail_at(open, "invalid value: map, expected map with a single key");
        const char* name_at = r.key_position();
        if (r.peek() != 'n')
            return r.fail_invalid_type("unit");
        if (!r.read_null())
            return false;
        std::string scratch2;
        std::string_view second;
        if (!r.next_member(first, has, second, scratch2))
            return false;
        if (has)
            return r.fail_at(open, "invalid value: map, expected map with a single key");
        return match_enum(r, d, name, name_at, out);
    }
    return r.fail_invalid_type(d.single_key_object ? "string or map" : "a string");
}

template <class Alternatives, std::size_t... I>
bool read_tag(JsonReader& r, const Alternatives& alts, std::size_t& index, std::index_sequence<I...>)
{
    const std::array<std::string_view, sizeof...(I)> tags{base::get<I>(alts).tag...};
    if (r.peek() != '"')
        return r.fail_invalid_type("a string");
    const char* at = r.position();
    std::string scratch;
    std::string_view tag;
    if (!r.read_string_view(tag, scratch))
        return false;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i] == tag) {
            index = i;
            return true;
        }
    }
    return r.fail_unknown_variant(tag, tags.data(), tags.size(), at);
}

template <class T, class Alt>
bool read_tagged_members(JsonReader& r, const Alt& alt, T& out, const MemberBuffer& members, const char* close)
{
    using V = typename Alt::type;
    V& value = as_variant(out).template emplace<V>();
    if constexpr (base::pack_size_v<decltype(alt.fields)> == 0) {
        return true; // a tag-only variant ignores whatever else the object holds
    } else {
        BufferedMembers src{members.data(), members.size(), close};
        return read_fields_object(r, value, alt.fields, src);
    }
}

template <class T, class Alt>
bool read_tagged_elements(JsonReader& r, std::string_view union_name, const Alt& alt, T& out, bool& first)
{
    using V = typename Alt::type;
    V& value = as_variant(out).template emplace<V>();
    if constexpr (base::pack_size_v<decltype(alt.fields)> == 0) {
        bool has = false;
        if (!r.next_element(first, has))
            return false;
        if (has)
            return fail_surplus_elements(r, 0, first, struct_text("unit variant", union_name, alt.name));
        return true;
    } else {
        return read_fields_array(r, value, alt.fields, "struct variant", union_name, alt.name, first);
    }
}

template <class T, class... A, std::size_t... I>
bool read_tagged(JsonReader& r, const TaggedUnionDesc<T, A...>& d, T& out, std::index_sequence<I...> seq)
{
    const int c = r.peek();
    if (c == '{') {
        if (!r.enter())
            return false;
        // Buffer the members (as positions in the text) until the tag is known; the tag
        // may stand anywhere in the object.
        MemberBuffer members;
        const char* tag_at = nullptr;
        bool first = true;
        bool has = false;
        std::string scratch;
        std::string_view key;
        for (;;) {
            if (!r.next_member(first, has, key, scratch))
                return false;
            if (!has)
                break;
            if (key == d.tag_key) {
                if (tag_at != nullptr)
                    return r.fail_duplicate_field(d.tag_key, r.key_position());
                r.skip_ws();
                tag_at = r.position();
            } else {
                members.push(r.key_position());
            }
            if (!r.skip_value())
                return false;
        }
        const char* close = r.position() - 1;
        const char* after = r.position();
        if (tag_at == nullptr)
            return r.fail_missing_field(d.tag_key, close);
        r.seek(tag_at);
        std::size_t index = 0;
        if (!read_tag(r, d.alternatives, index, seq))
            return false;
        r.adjust_depth(1);
        bool ok = true;
        (void)((index == I ? (ok = read_tagged_members(r, base::get<I>(d.alternatives), out, members, close), true)
                           : false) ||
               ...);
        r.adjust_depth(-1);
        if (!ok)
            return false;
        r.seek(after);
        return true;
    }
    if (c == '[') {
        if (!r.enter())
            return false;
        bool first = true;
        bool has = false;
        if (!r.next_element(first, has))
            return false;
        if (!has)
            return r.fail_missing_field(d.tag_key, r.position() - 1);
        std::size_t index = 0;
        if (!read_tag(r, d.alternatives, index, seq))
            return false;
        bool ok = true;
        (void)((index == I ? (ok = read_tagged_elements(r, d.name, base::get<I>(d.alternatives), out, first), true)
                           : false) ||
               ...);
        return ok;
    }
    return r.fail_invalid_type(struct_text("internally tagged enum", d.name));
}

template <class T, class... A>
bool read_described(JsonReader& r, const TaggedUnionDesc<T, A...>& d, T& out)
{
    return read_tagged(r, d, out, std::index_sequence_for<A...>{});
}

template <class T, class V>
bool read_untagged_alternative(JsonReader& r, std::string_view, const UntaggedSelf<V>&, T& out)
{
    return read_value(r, as_variant(out).template emplace<V>());
}

template <class T, class V, class... F>
bool read_untagged_alternative(JsonReader& r, std::string_view union_name, const UntaggedFields<V, F...>& alt,
                               T& out)
{
    if (r.peek() != '{')
        return r.fail_invalid_type(struct_text("struct variant", union_name, alt.name));
    if (!r.enter())
        return false;
    LiveMembers src;
    return read_fields_object(r, as_variant(out).template emplace<V>(), alt.fields, src);
}

template <class T, class... A>
bool read_described(JsonReader& r, const UntaggedUnionDesc<T, A...>& d, T& out)
{
    // Validate the whole value once, then try each alternative on a fresh reading.
    r.skip_ws();
    const char* start = r.position();
    const int depth = r.depth();
    if (!r.skip_value())
        return false;
    const char* after = r.position();
    bool matched = false;
    auto attempt = [&](const auto& alt) {
        if (matched)
            return;
        r.seek(start);
        r.set_depth(depth);
        if (read_untagged_alternative(r, d.name, alt, out))
            matched = true;
        else
            r.clear_error();
    };
    base::apply([&](const auto&... alt) { (attempt(alt), ...); }, d.alternatives);
    r.set_depth(depth);
    if (!matched) {
        std::string message = "data did not match any variant of untagged enum ";
        message += d.name;
        return r.fail_at(start, std::move(message), false);
    }
    r.seek(after);
    return true;
}

} // namespace detail

// Writes one value by its type's rules.
template <class T>
void write(JsonWriter& w, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        w.boolean(value);
    } else if constexpr (detail::WireInteger<T>) {
        w.integer(value);
    } else if constexpr (std::is_same_v<T, double>) {
        w.f64(value);
    } else if constexpr (std::is_same_v<T, float>) {
        w.f32(value);
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        w.string(value);
    } else if constexpr (std::is_same_v<T, RawJson>) {
        if (value.text.empty())
            w.null();
        else
            w.raw(value.text);
    } else if constexpr (detail::is_optional<T>::value || detail::is_unique_ptr<T>::value) {
        if (value)
            write(w, *value);
        else
            w.null();
    } else if constexpr (detail::is_vector<T>::value) {
        w.begin_array();
        if constexpr (std::is_same_v<typename T::value_type, bool>) {
            for (bool element : value)
                w.boolean(element);
        } else {
            // A long list grows the text once, from the size of its first elements,
            // instead of doubling (and copying) it many times.
            const std::size_t start = w.size();
            std::size_t written = 0;
            for (const auto& element : value) {
                write(w, element);
                if (++written == detail::kListSizingSample && value.size() > 2 * detail::kListSizingSample) {
                    const std::size_t per_element = (w.size() - start) / written;
                    w.reserve(w.size() + per_element * (value.size() - written) / 8 * 9);
                }
            }
        }
        w.end_array();
    } else if constexpr (detail::is_string_map<T>::value || detail::is_object_map<T>::value) {
        w.begin_object();
        for (const auto& [key, element] : value) {
            w.key(key);
            write(w, element);
        }
        w.end_object();
    } else if constexpr (detail::is_enum_map<T>::value) {
        const auto names = describe(Tag<typename T::key_type>{}).entries;
        w.begin_object();
        for (const auto& [key, element] : value) {
            // A key outside the description (a cast integer) has no name to stand under.
            // (An init-capture: clang before 16 cannot capture a structured binding.)
            const auto entry =
                std::find_if(names.begin(), names.end(), [&wanted = key](const auto& e) { return e.value == wanted; });
            if (entry == names.end())
                continue;
            w.key(entry->name);
            write(w, element);
        }
        w.end_object();
    } else if constexpr (detail::is_pair<T>::value) {
        w.begin_array();
        write(w, value.first);
        write(w, value.second);
        w.end_array();
    } else if constexpr (detail::SelfCoded<T>) {
        value.write_json(w);
    } else if constexpr (detail::DescribedRecord<T>) {
        detail::write_record(w, value);
    } else if constexpr (detail::Described<T>) {
        detail::write_described(w, describe(Tag<T>{}), value);
    } else {
        static_assert(detail::always_false<T>, "this type has no JSON form: declare describe(wire::Tag<T>)");
    }
}

// Reads one value at the reader's cursor into `out` (which it overwrites). On failure
// the reader holds the message and `out` is unspecified.
template <class T>
bool read_value(JsonReader& r, T& out)
{
    if constexpr (std::is_same_v<T, bool>) {
        return r.read_bool(out);
    } else if constexpr (detail::WireInteger<T>) {
        if constexpr (std::is_signed_v<T>) {
            std::int64_t v = 0;
            if (!r.read_signed(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                               detail::integer_name<T>(), v))
                return false;
            out = static_cast<T>(v);
        } else {
            std::uint64_t v = 0;
            if (!r.read_unsigned(std::numeric_limits<T>::max(), detail::integer_name<T>(), v))
                return false;
            out = static_cast<T>(v);
        }
        return true;
    } else if constexpr (std::is_same_v<T, double>) {
        return r.read_f64(out);
    } else if constexpr (std::is_same_v<T, float>) {
        return r.read_f32(out);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return r.read_string(out);
    } else if constexpr (std::is_same_v<T, RawJson>) {
        std::string_view text;
        if (!r.capture_value(text))
            return false;
        out.text.assign(text.data(), text.size());
        return true;
    } else if constexpr (detail::is_optional<T>::value) {
        if (r.peek() == 'n') {
            out.reset();
            return r.read_null();
        }
        if (!out)
            out.emplace();
        return read_value(r, *out);
    } else if constexpr (detail::is_unique_ptr<T>::value) {
        if (!out)
            out = std::make_unique<typename T::element_type>();
        return read_value(r, *out);
    } else if constexpr (detail::is_vector<T>::value) {
        if (r.peek() != '[')
            return r.fail_invalid_type("a sequence");
        out.clear();
        return detail::read_array_elements(r, [&] {
            if constexpr (std::is_same_v<typename T::value_type, bool>) {
                bool element = false;
                if (!r.read_bool(element))
                    return false;
                out.push_back(element);
                return true;
            } else {
                out.emplace_back();
                return read_value(r, out.back());
            }
        });
    } else if constexpr (detail::is_string_map<T>::value) {
        // A key given twice keeps the last value, as a generic JSON map does.
        if (r.peek() != '{')
            return r.fail_invalid_type("a map");
        out.clear();
        return detail::read_object_members(r, [&](std::string_view key) {
            auto [it, inserted] = out.try_emplace(std::string(key));
            if (!inserted)
                it->second = typename T::mapped_type{};
            return read_value(r, it->second);
        });
    } else if constexpr (detail::is_enum_map<T>::value) {
        // A key given twice keeps the last value, as a generic JSON map does.
        if (r.peek() != '{')
            return r.fail_invalid_type("a map");
        out.clear();
        const auto desc = describe(Tag<typename T::key_type>{});
        return detail::read_object_members(r, [&](std::string_view name) {
            typename T::key_type key{};
            if (!detail::match_enum(r, desc, name, r.key_position(), key))
                return false;
            auto& element = out[key];
            element = typename T::mapped_type{};
            return read_value(r, element);
        });
    } else if constexpr (detail::is_object_map<T>::value) {
        if (r.peek() != '{')
            return r.fail_invalid_type("a map");
        out.entries.clear();
        const bool read = detail::read_object_members(r, [&](std::string_view key) {
            auto& entry = out.entries.emplace_back(std::string(key), decltype(out.entries.back().second){});
            return read_value(r, entry.second);
        });
        if (!read)
            return false;
        detail::keep_last_of_repeated_keys(out.entries);
        return true;
    } else if constexpr (detail::is_pair<T>::value) {
        constexpr std::string_view expected = "a tuple of size 2";
        if (r.peek() != '[')
            return r.fail_invalid_type(expected);
        if (!r.enter())
            return false;
        bool first = true;
        bool has = false;
        if (!r.next_element(first, has))
            return false;
        if (!has)
            return r.fail_invalid_length(0, expected, r.position() - 1);
        if (!read_value(r, out.first))
            return false;
        if (!r.next_element(first, has))
            return false;
        if (!has)
            return r.fail_invalid_length(1, expected, r.position() - 1);
        if (!read_value(r, out.second))
            return false;
        if (!r.next_element(first, has))
            return false;
        if (has)
            return detail::fail_surplus_elements(r, 2, first, "fewer elements in array");
        return true;
    } else if constexpr (detail::SelfCoded<T>) {
        return T::read_json(r, out);
    } else if constexpr (detail::Described<T>) {
        return detail::read_described(r, describe(Tag<T>{}), out);
    } else {
        static_assert(detail::always_false<T>, "this type has no JSON form: declare describe(wire::Tag<T>)");
        return false;
    }
}

// The compact JSON text of a value. Never fails.
template <class T>
std::string to_json(const T& value)
{
    JsonWriter w;
    write(w, value);
    return w.take();
}

// Reads a whole JSON text (only white space may follow the value). Failure messages end
// with " at line L column C", except the untagged-union message, which names no place.
template <class T>
tl::expected<T, std::string> from_json(std::string_view text)
{
    JsonReader r(text);
    T value{};
    if (read_value(r, value) && r.finish())
        return value;
    return tl::unexpected(r.error_message(true));
}

// Reads one value already cut out of a larger text (a command argument): the same rules
// as from_json, with messages that carry no position.
template <class T>
tl::expected<T, std::string> from_value(std::string_view value_text)
{
    JsonReader r(value_text);
    T value{};
    if (read_value(r, value) && r.finish())
        return value;
    return tl::unexpected(r.error_message(false));
}

} // namespace larkspin::wire
