#pragma once
// Small row records of the play queue, the generated mixes and the plug-in host,
// read from query results by column name and used inside their subsystems. A
// NULL where a record wants a value reads as 0 or the empty text.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin {

// A queue entry the listener queued by hand, after the current one; carried over
// when the queue is replaced.
struct HandQueuedEntryRow {
    std::int64_t track_id = 0;
    std::string source_type;
    std::optional<std::int64_t> source_id;
    std::int64_t added_at = 0;
    bool operator==(const HandQueuedEntryRow&) const = default;
};

constexpr auto describe(wire::Tag<HandQueuedEntryRow>) {
    using R = HandQueuedEntryRow;
    return wire::record<R>("HandQueuedEntryRow", wire::field("track_id", &R::track_id),
                           wire::field("source_type", &R::source_type), wire::field("source_id", &R::source_id),
                           wire::field("added_at", &R::added_at));
}
constexpr bool null_reads_zero(wire::Tag<HandQueuedEntryRow>) { return true; }

// A candidate track of a generated mix.
struct MixCandidateRow {
    std::int64_t track_id = 0;
    std::optional<std::int64_t> primary_artist;
    std::int64_t plays = 0;
    std::string title;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::int64_t> sample_rate;
    bool operator==(const MixCandidateRow&) const = default;
};

constexpr auto describe(wire::Tag<MixCandidateRow>) {
    using R = MixCandidateRow;
    return wire::record<R>("MixCandidateRow", wire::field("track_id", &R::track_id),
                           wire::field("primary_artist", &R::primary_artist), wire::field("plays", &R::plays),
                           wire::field("title", &R::title), wire::field("bit_depth", &R::bit_depth),
                           wire::field("sample_rate", &R::sample_rate));
}
constexpr bool null_reads_zero(wire::Tag<MixCandidateRow>) { return true; }

// A library artist as offered to a UI plug-in.
struct PluginArtistRow {
    std::int64_t id = 0;
    std::string name;
    std::int64_t track_count = 0;
    bool operator==(const PluginArtistRow&) const = default;
};

constexpr auto describe(wire::Tag<PluginArtistRow>) {
    using R = PluginArtistRow;
    return wire::record<R>("PluginArtistRow", wire::field("id", &R::id), wire::field("name", &R::name),
                           wire::field("track_count", &R::track_count));
}
constexpr bool null_reads_zero(wire::Tag<PluginArtistRow>) { return true; }

}  // namespace larkspin
