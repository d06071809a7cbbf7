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
enum class StepDirection : std::uint8_t { Next, Previous };

// What a queue entry says of its file's audio, last in every form of the entry
// (the loaded entry and the playing track the interface shows).
struct TrackAudio {
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> channels;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::string> codec;
    std::int64_t file_size = 0;

    bool operator==(const TrackAudio&) const = default;
};

constexpr auto describe(wire::Tag<TrackAudio>) {
    using T = TrackAudio;
    return wire::record<T>("TrackAudio", wire::field("bitrate", &T::bitrate),
                           wire::field("sample_rate", &T::sample_rate), wire::field("channels", &T::channels),
                           wire::field("bit_depth", &T::bit_depth), wire::field("codec", &T::codec),
                           wire::field("file_size", &T::file_size));
}

struct QueueTrack : TrackAudio {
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

    bool operator==(const QueueTrack&) const = default;
};

constexpr auto describe(wire::Tag<QueueTrack>) {
    using T = QueueTrack;
    return wire::record<T>(
        "QueueTrack", wire::field("id", &T::id), wire::field("file_path", &T::file_path),
        wire::field("duration_ms", &T::duration_ms), wire::field("title", &T::title),
        wire::field("artist_id", &T::artist_id), wire::field("artist_name", &T::artist_name),
        wire::field("artist_ids", &T::artist_ids), wire::field("album_title", &T::album_title),
        wire::field("album_id", &T::album_id), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("artwork_format", &T::artwork_format), wire::embed<TrackAudio>());
}

// A queue position with the entry found there.
using IndexedTrack = std::pair<std::int64_t, QueueTrack>;

}  // namespace larkspin::queue
