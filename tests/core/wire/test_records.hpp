/*
 * Pairs plain C++ types with constexpr describe overloads that tell the wire library how each one
 * looks as JSON. The Tag parameter carries only a type, so overload resolution picks the
 * description, and a reader, a writer or a label can all work from the same one. Records list keys
 * with member pointers, enumerations list strings, and unions list alternatives either with a tag
 * key or by shape. The order inside a description matters: it is the order of written keys, of
 * array-form elements and of the names in error texts.
 */
#pragma once

// Small records shaped like the program's own (smart-playlist predicates and rule trees,
// task entries, a service reply) used across the wire tests.

#include "core/wire/wire.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace wire_test {

namespace wire = larkspin::wire;

enum class TaskKind { LibraryScan, Analysis, ArtworkFetch };

// These strings are the JSON spelling, independent of the enumerator names: TaskKind::LibraryScan
// is written as "library_scan". Type notes list them in this order.
constexpr auto describe(wire::Tag<TaskKind>)
{
    return wire::enumeration<TaskKind>("TaskKind", {{TaskKind::LibraryScan, "library_scan"},
                                                    {TaskKind::Analysis, "analysis"},
                                                    {TaskKind::ArtworkFetch, "artwork_fetch"}});
}

// The same values, also read from {"name":null}.
enum class Channel { Stable, Beta };

constexpr auto describe(wire::Tag<Channel>)
{
    return wire::enumeration<Channel>("Channel", {{Channel::Stable, "stable"}, {Channel::Beta, "beta"}})
        .accepting_single_key_object();
}

// The initializers here apply to objects built in C++. Reading has its own defaults in the
// description, and they can differ: retries starts at 0 here, but becomes 3 when the key is
// missing from the text.
struct TaskEntry {
    std::uint64_t id = 0;
    TaskKind kind = TaskKind::LibraryScan;
    std::optional<std::string> detail;
    double progress = 0;
    std::vector<std::int64_t> track_ids;
    std::uint32_t retries = 0;
    bool paused = false;
    std::optional<std::int64_t> eta_ms;

    bool operator==(const TaskEntry&) const = default;
};

constexpr auto describe(wire::Tag<TaskEntry>)
{
    // Reading and writing rules are separate. A default_init or default_value only covers a
    // missing key when reading, so an empty track_ids is still written as []. The omitted rules
    // only affect writing: the predicate on paused returns true for false, so the key appears only
    // for a paused task. The detail member has neither, so an empty one is written as null.
    return wire::record<TaskEntry>(
        "TaskEntry", wire::field("id", &TaskEntry::id), wire::field("kind", &TaskEntry::kind),
        wire::field("detail", &TaskEntry::detail), wire::field("progress", &TaskEntry::progress),
        wire::field("track_ids", &TaskEntry::track_ids).default_init(),
        wire::field("retries", &TaskEntry::retries).default_value(3u),
        wire::field("paused", &TaskEntry::paused).omitted_when([](bool p) { return !p; }).default_init(),
        wire::field("eta_ms", &TaskEntry::eta_ms).omitted_if_absent());
}

// Every key is left out when it has nothing to say (camelCase keys).
struct DownloadState {
    std::optional<std::int64_t> received_bytes;
    std::optional<std::int64_t> total_bytes;
    std::optional<std::string> error;
};

constexpr auto describe(wire::Tag<DownloadState>)
{
    // Keys are given apart from the member names, so total_bytes = 10 on its own is written as
    // {"totalBytes":10}.
    return wire::record<DownloadState>(
        "DownloadState", wire::field("receivedBytes", &DownloadState::received_bytes).omitted_if_absent(),
        wire::field("totalBytes", &DownloadState::total_bytes).omitted_if_absent(),
        wire::field("error", &DownloadState::error).omitted_if_absent());
}

// Predicates and rule trees of a custom smart playlist.
struct TitleContains {
    std::string value;
    bool operator==(const TitleContains&) const = default;
};
struct YearMin {
    std::int64_t value = 0;
    bool operator==(const YearMin&) const = default;
};
struct BpmMax {
    double value = 0;
    bool operator==(const BpmMax&) const = default;
};
// Holds no data, so two of them are always equal; which alternative the variant holds is the whole
// meaning. In JSON only the tag remains.
struct HiRes {
    bool operator==(const HiRes&) const = default;
};
struct Liked {
    bool operator==(const Liked&) const = default;
};
struct TagPresent {
    std::string key;
    bool operator==(const TagPresent&) const = default;
};
struct TagContains {
    std::string key;
    std::string value;
    bool operator==(const TagContains&) const = default;
};

using Predicate = std::variant<TitleContains, YearMin, BpmMax, HiRes, Liked, TagPresent, TagContains>;

// The first string of an alternative is the value of the "kind" key, and the second is the name
// shown in errors, as in Predicate::TitleContains. Fields follow the tag in the array form, so
// ["tag_contains","MOOD","calm"] sets key and then value; swapping the two fields would swap their
// meaning there.
constexpr auto describe(wire::Tag<Predicate>)
{
    return wire::tagged_union<Predicate>(
        "Predicate", "kind",
        wire::alternative<TitleContains>("title_contains", "TitleContains",
                                         wire::field("value", &TitleContains::value)),
        wire::alternative<YearMin>("year_min", "YearMin", wire::field("value", &YearMin::value)),
        wire::alternative<BpmMax>("bpm_max", "BpmMax", wire::field("value", &BpmMax::value)),
        wire::alternative<HiRes>("hi_res", "HiRes"), wire::alternative<Liked>("liked", "Liked"),
        wire::alternative<TagPresent>("tag_present", "TagPresent", wire::field("key", &TagPresent::key)),
        wire::alternative<TagContains>("tag_contains", "TagContains", wire::field("key", &TagContains::key),
                                       wire::field("value", &TagContains::value)));
}

// Declared ahead because the nodes below contain it. A vector or unique_ptr member may name an
// incomplete type, while a direct RuleNode member could not; the type must be complete before
// those members are used.
struct RuleNode;
struct AllOf {
    std::vector<RuleNode> children;
};
struct AnyOf {
    std::vector<RuleNode> children;
};
// Owns exactly one child. The unique_ptr makes NotOf move-only, and with it RuleNode and
// CustomRuleSet, so trees have to be moved. A null child is refused when read.
struct NotOf {
    std::unique_ptr<RuleNode> child;
};
struct Leaf {
    Predicate predicate;
};
// Derived from the variant so the tree can name itself.
struct RuleNode : std::variant<AllOf, AnyOf, NotOf, Leaf> {
    using variant::variant;
};

constexpr auto describe(wire::Tag<RuleNode>)
{
    // The tag key here is "type" while a predicate uses "kind", so a leaf nests both:
    // {"type":"leaf","predicate":{"kind":"liked"}}.
    return wire::tagged_union<RuleNode>(
        "RuleNode", "type", wire::alternative<AllOf>("all", "All", wire::field("children", &AllOf::children)),
        wire::alternative<AnyOf>("any", "Any", wire::field("children", &AnyOf::children)),
        wire::alternative<NotOf>("not", "Not", wire::field("child", &NotOf::child)),
        wire::alternative<Leaf>("leaf", "Leaf", wire::field("predicate", &Leaf::predicate)));
}

enum class CustomSort { AddedDesc, TitleAsc, Random };

constexpr auto describe(wire::Tag<CustomSort>)
{
    return wire::enumeration<CustomSort>(
        "CustomSort",
        {{CustomSort::AddedDesc, "added_desc"}, {CustomSort::TitleAsc, "title_asc"}, {CustomSort::Random, "random"}});
}

// A default-constructed set holds an AllOf with no children, because a variant starts with its
// first alternative. Empty sort and limit are written as null, not left out.
struct CustomRuleSet {
    RuleNode tree;
    std::optional<CustomSort> sort;
    std::optional<std::int64_t> limit;
};

constexpr auto describe(wire::Tag<CustomRuleSet>)
{
    return wire::record<CustomRuleSet>("CustomRuleSet", wire::field("tree", &CustomRuleSet::tree),
                                       wire::field("sort", &CustomRuleSet::sort),
                                       wire::field("limit", &CustomRuleSet::limit));
}

// An online service's answer: an error object or a page of results, told apart by shape.
struct ServiceError {
    std::string type;
    std::string message;
    std::int64_t code = 0;
    bool operator==(const ServiceError&) const = default;
};
// Has no describe overload of its own; its single key is spelled out where ServiceReply lists it.
struct ErrorReply {
    ServiceError error;
    bool operator==(const ErrorReply&) const = default;
};
struct Page {
    std::vector<std::string> data;
    std::int64_t total = 0;
    bool operator==(const Page&) const = default;
};

constexpr auto describe(wire::Tag<ServiceError>)
{
    return wire::record<ServiceError>("ServiceError", wire::field("type", &ServiceError::type),
                                      wire::field("message", &ServiceError::message),
                                      wire::field("code", &ServiceError::code));
}
constexpr auto describe(wire::Tag<Page>)
{
    return wire::record<Page>("Page", wire::field("data", &Page::data), wire::field("total", &Page::total));
}

using ServiceReply = std::variant<ErrorReply, Page>;

// With no tag, order decides: ErrorReply is tried first, so an object that satisfies both shapes
// becomes an error. Page passes no fields because it already has its own description, which also
// brings its array form along.
constexpr auto describe(wire::Tag<ServiceReply>)
{
    return wire::untagged_union<ServiceReply>(
        "ServiceReply", wire::untagged_alternative<ErrorReply>("Error", wire::field("error", &ErrorReply::error)),
        wire::untagged_alternative<Page>());
}

} // namespace wire_test
