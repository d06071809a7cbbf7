#pragma once

// Vocabulary for describing records, enumerations and unions. A type gets its JSON
// form from one `describe(wire::Tag<T>)` function declared next to it (found by
// argument-dependent lookup), which returns one of the descriptions built here.
// The writer and reader in codec.hpp are driven entirely by these descriptions.
//
//   struct TaskEntry { std::uint64_t id; TaskKind kind; std::optional<std::string> detail; };
//   constexpr auto describe(wire::Tag<TaskEntry>) {
//       return wire::record<TaskEntry>("TaskEntry",
//           wire::field("id", &TaskEntry::id),
//           wire::field("kind", &TaskEntry::kind),
//           wire::field("detail", &TaskEntry::detail).omitted_if_absent());
//   }
//   constexpr auto describe(wire::Tag<TaskKind>) {
//       return wire::enumeration<TaskKind>("TaskKind", {{TaskKind::LibraryScan, "library_scan"}});
//   }
//   using Predicate = std::variant<TitleContains, Liked>;   // or a struct deriving from it
//   constexpr auto describe(wire::Tag<Predicate>) {
//       return wire::tagged_union<Predicate>("Predicate", "kind",
//           wire::alternative<TitleContains>("title_contains", "TitleContains",
//                                            wire::field("value", &TitleContains::value)),
//           wire::alternative<Liked>("liked", "Liked"));
//   }
//   constexpr auto describe(wire::Tag<Reply>) {              // Reply = std::variant<ErrorReply, Page>
//       return wire::untagged_union<Reply>("Reply",
//           wire::untagged_alternative<ErrorReply>("Error", wire::field("error", &ErrorReply::error)),
//           wire::untagged_alternative<Page>());              // Page by its own description
//   }
//
//   struct QueuedTask : TaskEntry { std::int64_t position = 0; };
//   constexpr auto describe(wire::Tag<QueuedTask>) {      // TaskEntry's keys, then one more
//       return wire::record<QueuedTask>("QueuedTask", wire::embed<TaskEntry>(),
//           wire::field("position", &QueuedTask::position));
//   }
//
// Names given to record(), tagged_union(), alternative() and untagged_union() are the
// ones failure messages use ("struct TaskEntry", "struct variant Predicate::TitleContains").

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/pack.hpp"

namespace larkspin::wire {

template <class T>
struct Tag {
};

// Keeps ordinary lookup from finding nothing; real descriptions come by ADL.
void describe() = delete;

// Any JSON value held unchanged: read by capturing the value's text, written verbatim.
// An empty text is written as null so the output stays one valid value.
struct RawJson {
    std::string text;
    bool operator==(const RawJson&) const = default;
};

// A JSON object whose members keep their order. A key given twice when reading keeps
// its first position and takes the last value.
template <class T>
struct ObjectMap {
    using value_type = std::pair<std::string, T>;
    std::vector<value_type> entries;

    T* find(std::string_view key)
    {
        for (auto& e : entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    const T* find(std::string_view key) const
    {
        for (const auto& e : entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    // Replaces the value of an existing key in place, or appends a new member.
    T& insert_or_assign(std::string key, T value)
    {
        if (T* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        return entries.emplace_back(std::move(key), std::move(value)).second;
    }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }
    // Written out rather than defaulted: clang 14 checks a defaulted comparison as soon as
    // the class is instantiated, before a recursive T (wire::Value) is complete.
    bool operator==(const ObjectMap& other) const { return entries == other.entries; }
};

namespace detail {

template <class T>
struct is_optional : std::false_type {
};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {
};
template <class T>
struct is_unique_ptr : std::false_type {
};
template <class T, class D>
struct is_unique_ptr<std::unique_ptr<T, D>> : std::true_type {
};

} // namespace detail

// Field policies ----------------------------------------------------------------------

struct NeverOmit {
    template <class M>
    constexpr bool operator()(const M&) const noexcept
    {
        return false;
    }
};
struct OmitIfAbsent {
    template <class M>
    constexpr bool operator()(const M& m) const noexcept
    {
        return !m;
    }
};
template <class Pred>
struct OmitWhen {
    Pred pred;
    template <class M>
    constexpr bool operator()(const M& m) const
    {
        return static_cast<bool>(pred(m));
    }
};

struct NoDefault {
};
struct DefaultInit {
};
template <class V>
struct DefaultValue {
    V value;
};
// A default for a key that only the object form carries: the array form has no
// place for it and always reads the default.
template <class V>
struct ObjectOnlyValue {
    V value;
};

namespace detail {
template <class D>
struct is_object_only : std::false_type {
};
template <class V>
struct is_object_only<ObjectOnlyValue<V>> : std::true_type {
};
}  // namespace detail

// One member of a record: its JSON key, the data member, and its presence rules.
//   write: always (non-optional), null (empty std::optional), or left out when the
//          omission test holds (omitted_if_absent / omitted_when);
//   read:  required (non-optional, no default), optional (std::optional: missing or
//          null gives no value), default (missing gives the default; null fails unless
//          the member is a std::optional).
template <class C, class M, class Omit = NeverOmit, class Default = NoDefault>
struct Field {
    using member_type = M;
    static constexpr bool has_default = !std::is_same_v<Default, NoDefault>;
    static constexpr bool is_optional = detail::is_optional<M>::value;
    static constexpr bool object_only = detail::is_object_only<Default>::value;

    std::string_view key;
    M C::*member;
    Omit omit{};
    Default fallback{};

    // Leaves the key out when the std::optional (or pointer) holds nothing.
    constexpr Field<C, M, OmitIfAbsent, Default> omitted_if_absent() const
    {
        static_assert(detail::is_optional<M>::value || detail::is_unique_ptr<M>::value,
                      "omitted_if_absent() needs a std::optional or std::unique_ptr member");
        return {key, member, {}, fallback};
    }
    // Leaves the key out when pred(value) holds.
    template <class Pred>
    constexpr Field<C, M, OmitWhen<Pred>, Default> omitted_when(Pred pred) const
    {
        return {key, member, OmitWhen<Pred>{pred}, fallback};
    }
    // A missing key reads as `value`.
    template <class V>
    constexpr Field<C, M, Omit, DefaultValue<V>> default_value(V value) const
    {
        return {key, member, omit, DefaultValue<V>{value}};
    }
    // A missing key reads as a value-initialised member.
    constexpr Field<C, M, Omit, DefaultInit> default_init() const { return {key, member, omit, {}}; }
    // A missing key reads as `value`, and the array form has no element for the field:
    // it reads `value` there and neither counts it nor expects it. Such fields follow
    // every field the array form carries.
    template <class V>
    constexpr Field<C, M, Omit, ObjectOnlyValue<V>> object_only_default(V value) const
    {
        return {key, member, omit, ObjectOnlyValue<V>{value}};
    }

    bool omitted(const M& value) const { return omit(value); }
    void apply_default(M& target) const
    {
        if constexpr (std::is_same_v<Default, DefaultInit>)
            target = M{};
        else if constexpr (has_default)
            target = fallback.value;
    }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*member)
{
    return {key, member};
}

// Records ------------------------------------------------------------------------------

// `fields` is always flat: an embedded record stands in it as its own fields.
template <class T, class... Fields>
struct RecordDesc {
    std::string_view name;
    base::Pack<Fields...> fields;
};

// The fields of the described record Base, among the fields of a record that derives
// from it: at the place of the embed, in Base's order, with Base's presence rules.
// The JSON object stays flat (no key for Base), so a record that grows out of another
// writes the same keys in the same order as one that lists them all; reading knows
// no difference either. Base may itself embed another record.
template <class Base>
struct Embed {
};

template <class Base>
constexpr Embed<Base> embed()
{
    return {};
}

namespace detail {

template <class T, class Part>
struct is_own_field : std::false_type {
};
template <class T, class M, class Omit, class Default>
struct is_own_field<T, Field<T, M, Omit, Default>> : std::true_type {
};

// The same field as a member of T: a member of a base of T is a member of T too, and
// a description whose fields all name T is built and used exactly as a flat one.
template <class T, class C, class M, class Omit, class Default>
constexpr Field<T, M, Omit, Default> as_field_of(const Field<C, M, Omit, Default>& f)
{
    static_assert(std::is_convertible_v<T*, C*>, "a record's fields are members of the record or of a public base");
    return {f.key, f.member, f.omit, f.fallback};
}

// Base's fields as T's, once: a description is built again at each use, and copying
// constants costs no more than listing the fields by hand.
template <class T, class Base>
inline constexpr auto embedded_fields = base::apply(
    [](const auto&... f) { return base::Pack<decltype(as_field_of<T>(f))...>(as_field_of<T>(f)...); },
    describe(Tag<Base>{}).fields);

template <class T, class Part>
constexpr auto record_fields(const Part& field)
{
    return base::Pack<decltype(as_field_of<T>(field))>(as_field_of<T>(field));
}

template <class T, class Base>
constexpr auto record_fields(const Embed<Base>&)
{
    static_assert(std::is_convertible_v<T*, Base*>, "embed<Base>() needs a record that derives publicly from Base");
    return embedded_fields<T, Base>;
}

} // namespace detail

// `parts` are fields and embeds, in the order their keys are written. Always inlined:
// the writer and reader build a description for each value, and only inlined can the
// compiler fold it away.
template <class T, class... Parts>
[[gnu::always_inline]] constexpr auto record(std::string_view name, Parts... parts)
{
    if constexpr ((detail::is_own_field<T, Parts>::value && ...)) {
        return RecordDesc<T, Parts...>{name, base::Pack<Parts...>(parts...)};
    } else {
        return base::apply(
            [name](auto... fields) {
                return RecordDesc<T, decltype(fields)...>{name, base::Pack<decltype(fields)...>(fields...)};
            },
            base::join_packs(detail::record_fields<T>(parts)...));
    }
}

// Enumerations -------------------------------------------------------------------------

template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
};

template <class E, std::size_t N>
struct EnumDesc {
    std::string_view name;
    std::array<EnumEntry<E>, N> entries;
    bool single_key_object = false;

    // Also reads {"value_name":null}, the form a generic value tree gives a bare enum.
    constexpr EnumDesc accepting_single_key_object() const
    {
        EnumDesc copy = *this;
        copy.single_key_object = true;
        return copy;
    }
};

template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name, const EnumEntry<E> (&entries)[N])
{
    EnumDesc<E, N> desc{name, {}, false};
    for (std::size_t i = 0; i < N; ++i)
        desc.entries[i] = entries[i];
    return desc;
}

// Internally tagged unions ----------------------------------------------------------------

// One variant of a tagged union: the C++ type held in the std::variant, its tag value,
// its name in messages and its own fields (none for a tag-only variant).
template <class V, class... Fields>
struct Alternative {
    using type = V;
    std::string_view tag;
    std::string_view name;
    base::Pack<Fields...> fields;
};

template <class V, class... Fields>
constexpr Alternative<V, Fields...> alternative(std::string_view tag, std::string_view name, Fields... fields)
{
    return {tag, name, base::Pack<Fields...>(fields...)};
}

// T is a std::variant<V...> or a type derived from one (needed for recursive unions).
template <class T, class... Alternatives>
struct TaggedUnionDesc {
    std::string_view name;
    std::string_view tag_key;
    base::Pack<Alternatives...> alternatives;
};

template <class T, class... Alternatives>
constexpr TaggedUnionDesc<T, Alternatives...> tagged_union(std::string_view name, std::string_view tag_key,
                                                           Alternatives... alternatives)
{
    return {name, tag_key, base::Pack<Alternatives...>(alternatives...)};
}

// Untagged unions --------------------------------------------------------------------------

// An alternative read and written by V's own rules (a described record keeps its array form).
template <class V>
struct UntaggedSelf {
    using type = V;
};
// An alternative whose fields are declared here: object form only.
template <class V, class... Fields>
struct UntaggedFields {
    using type = V;
    std::string_view name;
    base::Pack<Fields...> fields;
};

template <class V>
constexpr UntaggedSelf<V> untagged_alternative()
{
    return {};
}
template <class V, class... Fields>
constexpr UntaggedFields<V, Fields...> untagged_alternative(std::string_view name, Fields... fields)
{
    return {name, base::Pack<Fields...>(fields...)};
}

template <class T, class... Alternatives>
struct UntaggedUnionDesc {
    std::string_view name;
    base::Pack<Alternatives...> alternatives;
};

template <class T, class... Alternatives>
constexpr UntaggedUnionDesc<T, Alternatives...> untagged_union(std::string_view name, Alternatives... alternatives)
{
    return {name, base::Pack<Alternatives...>(alternatives...)};
}

} // namespace larkspin::wire
