#pragma once

// How a person reads the JSON form of a type: "string", "integer", "array of
// TrackChange", "optional boolean", or the name of a record, enumeration or union.
// Given a TypeNotes, the labelling also writes down each named type it meets: a
// record's keys, an enumeration's strings, a union's alternatives, with the named
// types these mention in turn. Drawn from the same descriptions the reader is
// driven by (describe.hpp), so a help text says what reading accepts.
//
//   TypeNotes notes;
//   type_label<std::vector<TrackChange>>(&notes);  // "array of TrackChange"
//   notes.named()[0];                              // TrackChange: "track_id: integer", ...
//
// Only the walk over a type's parts is generated per type; the texts are put
// together by the functions of type_label.cpp, written once.

#include "core/base/pack.hpp"
#include "core/wire/codec.hpp"

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace larkspin::wire {

// A record, enumeration or union that a label names.
struct NamedType {
    std::string name;
    // What the lines list: "an object with the keys", "one of the strings", ...
    std::string form;
    // One per key ("track_id: integer"), string ("\"album\"") or alternative.
    std::vector<std::string> lines;
};

// The keys of one object form, in order: "key: label", with "(may be left out)"
// for a key that reads as a default when missing.
class KeyList {
public:
    void add(std::string_view key, std::string label, bool defaulted);
    // "{track_ids: array of integer}"
    std::string joined() const;
    std::vector<std::string> take() && { return std::move(lines_); }

private:
    std::vector<std::string> lines_;
};

// The named types met while labelling, each once, in the order first met.
class TypeNotes {
public:
    // The place of the type `id` (one address per type) when it is met for the
    // first time; nothing when it was met before (so a recursive type is described
    // once and labelling ends).
    std::optional<std::size_t> meet(const void* id, std::string_view name, std::string_view form);
    void add_line(std::size_t at, std::string line);
    void add_lines(std::size_t at, KeyList keys);

    const std::vector<NamedType>& named() const noexcept { return named_; }

private:
    std::vector<const void*> ids_;
    std::vector<NamedType> named_;
};

template <class T>
std::string type_label(TypeNotes* notes = nullptr);

namespace detail {

// Its address tells one type from another of the same name.
template <class T>
inline constexpr char type_id = 0;

// The form of a record's lines.
inline constexpr std::string_view kRecordForm = "an object with the keys";

// A type that reads itself (SelfCoded) and says how a person reads it, from the
// same tables its reader reads by, writing its named types into the notes.
template <class T>
concept SelfLabelled = SelfCoded<T> && requires(TypeNotes* notes) {
    { T::json_label(notes) } -> std::convertible_to<std::string>;
};

std::string prefixed(std::string_view prefix, std::string label);
std::string keyed_map_label(std::string values, std::string keys);
std::string pair_label(std::string first, std::string second);
std::string quoted(std::string_view text);
std::string tagged_form(std::string_view tag_key);
std::string tagged_line(std::string_view tag, const KeyList& keys);

template <class Fields>
KeyList key_list(const Fields& fields, TypeNotes* notes)
{
    KeyList keys;
    base::apply(
        [&](const auto&... f) {
            (keys.add(f.key, type_label<typename std::remove_cvref_t<decltype(f)>::member_type>(notes),
                      std::remove_cvref_t<decltype(f)>::has_default && !std::remove_cvref_t<decltype(f)>::is_optional),
             ...);
        },
        fields);
    return keys;
}

template <class T, class... F>
std::string_view described_label(const RecordDesc<T, F...>& d, TypeNotes* notes)
{
    if (notes) {
        if (const auto at = notes->meet(&type_id<T>, d.name, kRecordForm))
            notes->add_lines(*at, key_list(d.fields, notes));
    }
    return d.name;
}

template <class E, std::size_t N>
std::string_view described_label(const EnumDesc<E, N>& d, TypeNotes* notes)
{
    if (notes) {
        if (const auto at = notes->meet(&type_id<E>, d.name, "one of the strings"))
            for (const auto& entry : d.entries)
                notes->add_line(*at, quoted(entry.name));
    }
    return d.name;
}

template <class T, class... A>
std::string_view described_label(const TaggedUnionDesc<T, A...>& d, TypeNotes* notes)
{
    if (notes) {
        if (const auto at = notes->meet(&type_id<T>, d.name, tagged_form(d.tag_key))) {
            base::apply(
                [&](const auto&... alt) {
                    (notes->add_line(*at, tagged_line(alt.tag, key_list(alt.fields, notes))), ...);
                },
                d.alternatives);
        }
    }
    return d.name;
}

template <class V>
std::string untagged_alternative_label(const UntaggedSelf<V>&, TypeNotes* notes)
{
    return type_label<V>(notes);
}
template <class V, class... F>
std::string untagged_alternative_label(const UntaggedFields<V, F...>& alt, TypeNotes* notes)
{
    return prefixed("an object ", key_list(alt.fields, notes).joined());
}

template <class T, class... A>
std::string_view described_label(const UntaggedUnionDesc<T, A...>& d, TypeNotes* notes)
{
    if (notes) {
        if (const auto at = notes->meet(&type_id<T>, d.name, "any one of")) {
            base::apply(
                [&](const auto&... alt) { (notes->add_line(*at, untagged_alternative_label(alt, notes)), ...); },
                d.alternatives);
        }
    }
    return d.name;
}

} // namespace detail

// In the order the writer and reader in codec.hpp tell the kinds apart.
template <class T>
std::string type_label(TypeNotes* notes)
{
    if constexpr (std::is_same_v<T, bool>) {
        return "boolean";
    } else if constexpr (detail::WireInteger<T>) {
        return "integer";
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
        return "number";
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        return "string";
    } else if constexpr (detail::SelfLabelled<T>) {
        return T::json_label(notes);
    } else if constexpr (std::is_same_v<T, RawJson> || detail::SelfCoded<T>) {
        return "any JSON value";
    } else if constexpr (detail::is_optional<T>::value) {
        return detail::prefixed("optional ", type_label<typename T::value_type>(notes));
    } else if constexpr (detail::is_unique_ptr<T>::value) {
        return type_label<typename T::element_type>(notes);
    } else if constexpr (detail::is_vector<T>::value) {
        return detail::prefixed("array of ", type_label<typename T::value_type>(notes));
    } else if constexpr (detail::is_string_map<T>::value) {
        return detail::prefixed("object of ", type_label<typename T::mapped_type>(notes));
    } else if constexpr (detail::is_object_map<T>::value) {
        return detail::prefixed("object of ", type_label<typename T::value_type::second_type>(notes));
    } else if constexpr (detail::is_enum_map<T>::value) {
        std::string keys = type_label<typename T::key_type>(notes);
        return detail::keyed_map_label(type_label<typename T::mapped_type>(notes), std::move(keys));
    } else if constexpr (detail::is_pair<T>::value) {
        std::string first = type_label<typename T::first_type>(notes);
        return detail::pair_label(std::move(first), type_label<typename T::second_type>(notes));
    } else if constexpr (detail::Described<T>) {
        return std::string(detail::described_label(describe(Tag<T>{}), notes));
    } else {
        static_assert(detail::always_false<T>, "this type has no JSON form: declare describe(wire::Tag<T>)");
    }
}

} // namespace larkspin::wire
