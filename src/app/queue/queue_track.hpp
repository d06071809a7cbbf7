#pragma once
// One playable entry of the library play queue, as the entry query loads it, and
// the queue's repeat mode. Read from rows by column name; owned by its holder.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/wire/describe.hpp"

namespace larkspin::queue {

enum class RepeatMode : std::uint8_t { Off, All, One };
// Shuffle off, or on grouped by track or by album.
enum class ShuffleMode : std::uint8_t { Off, Tracks, Albums };
enum class Direction : std::uint8_t { Forward, Backward };

struct QueueTrack {
    std::int64_t id = 0;
    std::string file_path;
    std::int64_t duration_ms = 0;
    std::string title;
    std::optional<std::int64_t> artist_id;
    std::optional<std::string> artist_name;
    std::optional<std::string> artist_ids;
    std::optional<std::string> album_title;
    std::optional<std::int64_t> album_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_format;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::string> codec;
    std::int64_t file_size = 0;

    bool operator==(const QueueTrack&) const = default;
};

constexpr auto describe(wire::Tag<QueueTrack>) {
    return wire::record<QueueTrack>(
        "QueueTrack", wire::field("id", &QueueTrack::id), wire::field("file_path", &QueueTrack::file_path),
        wire::field("duration_ms", &QueueTrack::duration_ms), wire::field("title", &QueueTrack::title),
        wire::field("artist_id", &QueueTrack::artist_id), wire::field("artist_name", &QueueTrack::artist_name),
        wire::field("artist_ids", &QueueTrack::artist_ids), wire::field("album_title", &QueueTrack::album_title),
        wire::field("album_id", &QueueTrack::album_id), wire::field("artwork_hash", &QueueTrack::artwork_hash),
        wire::field("artwork_format", &QueueTrack::artwork_format), wire::field("bitrate", &QueueTrack::bitrate),
        wire::field("sample_rate", &QueueTrack::sample_rate), wire::field("channels", &QueueTrack::channels),
        wire::field("bit_depth", &QueueTrack::bit_depth), wire::field("codec", &QueueTrack::codec),
        wire::field("file_size", &QueueTrack::file_size));
}

// A queue position with the entry found there.
using IndexedTrack = std::pair<std::int64_t, QueueTrack>;

}  // namespace larkspin::queue
