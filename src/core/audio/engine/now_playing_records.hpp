#pragma once
// The records with which the player tells the interface what plays when it is not
// a plain library track, what the equaliser holds, what the companion server's
// play queue holds and where a server track's preview clip is. Written only, in
// the compact form: keys in the order below, every key present, absent values null.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dsp/eq_block.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::audio {

inline constexpr std::string_view kRadioMetadataEvent = "player:radio-metadata";
inline constexpr std::string_view kEqEvent = "player:eq";

// Now-playing details of a web-radio stream, a server track, a file from outside
// the library or a podcast episode.
struct RadioMetadata {
    std::int64_t track_id = 0;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_url;
    std::optional<std::string> station_url;
    std::optional<std::string> station_name;
    std::optional<std::string> station_artist;
    std::optional<std::string> station_artwork;
    bool is_remote = false;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> remote_track_id;
    bool is_file = false;
    std::optional<std::string> file_path;
    bool is_podcast = false;
    std::optional<std::int64_t> podcast_episode_id;
    std::optional<std::int64_t> podcast_channel_id;
    std::optional<std::string> podcast_server_episode_id;
};

constexpr auto describe(wire::Tag<RadioMetadata>)
{
    using R = RadioMetadata;
    return wire::record<R>("RadioMetadata", wire::field("track_id", &R::track_id), wire::field("title", &R::title),
                           wire::field("artist", &R::artist), wire::field("artwork_url", &R::artwork_url),
                           wire::field("station_url", &R::station_url), wire::field("station_name", &R::station_name),
                           wire::field("station_artist", &R::station_artist),
                           wire::field("station_artwork", &R::station_artwork), wire::field("is_remote", &R::is_remote),
                           wire::field("duration_ms", &R::duration_ms), wire::field("artwork_hash", &R::artwork_hash),
                           wire::field("remote_track_id", &R::remote_track_id), wire::field("is_file", &R::is_file),
                           wire::field("file_path", &R::file_path), wire::field("is_podcast", &R::is_podcast),
                           wire::field("podcast_episode_id", &R::podcast_episode_id),
                           wire::field("podcast_channel_id", &R::podcast_channel_id),
                           wire::field("podcast_server_episode_id", &R::podcast_server_episode_id));
}

struct EqPreset {
    std::string key;
    std::vector<float> gains;  // dB, one per band
};

constexpr auto describe(wire::Tag<EqPreset>)
{
    return wire::record<EqPreset>("EqPreset", wire::field("key", &EqPreset::key),
                                  wire::field("gains", &EqPreset::gains));
}

struct EqState {
    bool enabled = false;
    std::vector<float> bands_db;
    std::vector<float> band_freqs;
    float max_gain_db = 12.0F;
    std::vector<EqPreset> presets;
};

constexpr auto describe(wire::Tag<EqState>)
{
    return wire::record<EqState>("EqState", wire::field("enabled", &EqState::enabled),
                                 wire::field("bands_db", &EqState::bands_db),
                                 wire::field("band_freqs", &EqState::band_freqs),
                                 wire::field("max_gain_db", &EqState::max_gain_db),
                                 wire::field("presets", &EqState::presets));
}

inline constexpr float kEqMaxGainDb = 12.0F;

struct BuiltInEqPreset {
    std::string_view key;
    std::array<float, eq::kBandCount> gains;
};

// The built-in presets in the order the interface lists them.
inline constexpr std::array<BuiltInEqPreset, 20> kEqPresets{{
    {"flat", {0, 0, 0, 0, 0, 0}},
    {"acoustic", {5, 4.5F, 3.5F, 1, 1.5F, 3}},
    {"bass_booster", {6, 5, 3, 0, 0, 0}},
    {"bass_reducer", {-6, -5, -3, 0, 0, 0}},
    {"classical", {5, 4, -2, -2, 0, 3}},
    {"dance", {6, 5, 1, 2, 4, 5}},
    {"deep", {5, 3, 1, 2, -1, -3}},
    {"electronic", {4, 3, -2, 2, 1, 5}},
    {"hip_hop", {5, 4, 1, 1, -1, 2}},
    {"jazz", {4, 3, 1, 2, 3, 4}},
    {"latin", {5, 3, 0, 0, 3, 4}},
    {"loudness", {6, 3, 0, 3, 3, -2}},
    {"lounge", {-3, 1, 4, 5, 2, -1}},
    {"piano", {3, 2, 0, 3, 4, 3}},
    {"pop", {-1, 2, 5, 4, 1, -2}},
    {"rnb", {3, 5, 4, 1, 2, 3}},
    {"rock", {5, 4, 3, -1, 1, 5}},
    {"small_speakers", {5, 4, 3, 2, 1, 0}},
    {"spoken_word", {-3, -2, 0, 5, 4, 0}},
    {"treble_booster", {0, 0, 0, 3, 5, 6}},
}};

}  // namespace larkspin::audio

namespace larkspin::eq {

// The equaliser as the interface shows it, read from the engine's block (gains
// kept in tenths of a dB).
audio::EqState current_state(const EqBlock& block);

}  // namespace larkspin::eq

namespace larkspin::audio {

struct RemoteQueueEntry {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> duration_ms;
};

constexpr auto describe(wire::Tag<RemoteQueueEntry>)
{
    using E = RemoteQueueEntry;
    return wire::record<E>("RemoteQueueEntry", wire::field("id", &E::id), wire::field("title", &E::title),
                           wire::field("artist", &E::artist), wire::field("artist_id", &E::artist_id),
                           wire::field("artwork_hash", &E::artwork_hash), wire::field("duration_ms", &E::duration_ms));
}

struct RemotePlayQueue {
    std::vector<RemoteQueueEntry> entries;
    std::uint64_t index = 0;
};

constexpr auto describe(wire::Tag<RemotePlayQueue>)
{
    return wire::record<RemotePlayQueue>("RemotePlayQueue", wire::field("entries", &RemotePlayQueue::entries),
                                         wire::field("index", &RemotePlayQueue::index));
}

struct TrackClip {
    std::string url;
    std::int64_t expires_at = 0;
};

constexpr auto describe(wire::Tag<TrackClip>)
{
    return wire::record<TrackClip>("TrackClip", wire::field("url", &TrackClip::url),
                                   wire::field("expiresAt", &TrackClip::expires_at));
}

// Compact JSON; an absent answer as a whole is written as null.
std::string record_json(const std::optional<RadioMetadata>& r);
std::string record_json(const EqState& r);
std::string record_json(const std::optional<RemotePlayQueue>& r);
std::string record_json(const std::optional<TrackClip>& r);

}  // namespace larkspin::audio
