#pragma once
// The one message type by which the engine drives the decoder thread. Every player
// action ends as one `AudioCmd` on the command channel; the decoder takes them off
// one at a time, in sending order. A command is moved into the channel and owned by
// the receiver from then on; the largest payload (`EpisodeLoad`) travels in its own
// allocation so that a command stays the size of the largest inline variant.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/audio/load_info.hpp"
#include "core/audio/ring.hpp"
#include "core/audio/replay_gain/linear_gain.hpp"

namespace larkspin::audio {

class SourceOpener;

// The loudness data of one track, carried unchanged to the stream opener.
// The gain values a load command carries are the ReplayGain values themselves.
using TrackGain = replay_gain::ReplayGainValues;

// The companion-server account an episode was listed under; logs show only the
// profile.
struct ServerScope {
    std::string server_url;
    std::string account_id;
    std::int64_t profile_id = 0;

    bool operator==(const ServerScope&) const = default;
};

struct ServerEpisodeRef {
    ServerScope scope;
    std::string episode_id;  // the server's ids
    std::string channel_id;

    bool operator==(const ServerEpisodeRef&) const = default;
};

// An episode of the profile's own podcast tables.
struct LocalEpisode {
    std::int64_t episode_id = 0;
    std::int64_t channel_id = 0;

    bool operator==(const LocalEpisode&) const = default;
};

// An episode held by the companion server.
struct ServerEpisode {
    std::shared_ptr<const ServerEpisodeRef> episode;  // own allocation, never null

    // The same episode: equal references, field by field.
    bool operator==(const ServerEpisode& other) const {
        if (!episode || !other.episode) return episode == other.episode;
        return *episode == *other.episode;
    }
};

// Where a podcast episode lives. Two homes are the same episode when they are
// equal: the local ids, or the whole server reference.
struct EpisodeHome {
    using Local = LocalEpisode;
    using Server = ServerEpisode;
    std::variant<Local, Server> value;

    bool operator==(const EpisodeHome&) const = default;
    const Local* local() const noexcept { return std::get_if<Local>(&value); }
    const ServerEpisodeRef* server() const noexcept {
        const auto* s = std::get_if<Server>(&value);
        return s ? s->episode.get() : nullptr;
    }
};

// The downloaded file of an episode.
struct EpisodeFile {
    std::filesystem::path path;
};

// The enclosure address of an episode of a subscribed feed. `public_feed` keeps
// the stream to public addresses unless the feed itself lives on a private host.
struct EpisodeStream {
    std::string url;
    bool public_feed = true;
    std::optional<std::string> content_type;  // the feed's declared type
};

// The companion server's stream of a server-held episode, asked for when opened.
struct EpisodeServerStream {};

// Where an episode plays from.
struct EpisodeSource {
    std::variant<EpisodeFile, EpisodeStream, EpisodeServerStream> value;

    const EpisodeFile* file() const noexcept { return std::get_if<EpisodeFile>(&value); }
    const EpisodeStream* stream() const noexcept { return std::get_if<EpisodeStream>(&value); }
};

struct EpisodeLoad {
    EpisodeHome home;
    std::string title;
    std::string channel_title;
    std::optional<std::string> artwork_path;
    EpisodeSource source;
    std::int64_t profile_id = 0;
    std::int64_t track_id = 0;  // synthetic, negative
    std::uint64_t start_ms = 0;
    std::uint64_t duration_ms = 0;  // 0: not known
    float speed = 1.0F;
};

struct AudioCmd {
    struct LoadEpisodeAndPlay {
        std::unique_ptr<EpisodeLoad> load;  // never null
        std::uint64_t intent = 0;
    };
    struct Pause {};
    struct Resume {};
    struct Stop {};
    struct Unload {};
    struct Seek { std::uint64_t position_ms = 0; };
    struct SetVolume { float volume = 1.0F; };
    struct SetNormalize { bool on = false; };
    struct SetMono { bool on = false; };
    struct SetCrossfade { std::uint32_t ms = 0; };
    struct SetReplayGain { bool on = false; };
    struct SetGapless { bool on = false; };
    struct SetSpeed { float speed = 1.0F; };
    struct SetEpisodeSpeed { float speed = 1.0F; };
    struct SetKeepPitch { bool on = false; };
    struct SetPitchSemitones { std::int32_t semitones = 0; };
    struct SetBalance { std::int32_t balance = 0; };
    struct SetStereoWidth { std::int32_t percent = 100; };
    // The track that follows the current one without a gap or through a mix: the
    // same facts and opener as its load would carry.
    struct SetNextTrack {
        std::int64_t after = 0;
        LoadInfo info;
        std::shared_ptr<const SourceOpener> opener;  // never null
        std::optional<std::pair<std::uint64_t, std::uint64_t>> mix;  // automix plan, ms
        std::uint32_t crossfade_ms = 0;
        bool same_album = false;
    };
    struct ClearNextTrack { std::int64_t after = 0; };
    struct SwapProducer { RingProducer producer; };
    struct PlayTestTone {};
    struct Shutdown {};
    // A source the decoder knows only through its opener; the opener is shared
    // with the engine's load record, so a re-send after an output rebuild opens
    // the same source again.
    struct Load {
        LoadInfo info;
        std::shared_ptr<const SourceOpener> opener;  // never null
        std::uint64_t intent = 0;
    };

    // The order fixes the variant numbers 0 to 23.
    using Variant = std::variant<Load, LoadEpisodeAndPlay, Pause, Resume, Stop, Unload,
                                 Seek, SetVolume, SetNormalize, SetMono, SetCrossfade, SetReplayGain, SetGapless,
                                 SetSpeed, SetEpisodeSpeed, SetKeepPitch, SetPitchSemitones, SetBalance, SetStereoWidth,
                                 SetNextTrack, ClearNextTrack, SwapProducer, PlayTestTone, Shutdown>;
    Variant value;

    template <class T>
        requires(!std::is_same_v<std::decay_t<T>, AudioCmd> && std::is_constructible_v<Variant, T>)
    AudioCmd(T v) : value(std::move(v)) {}  // NOLINT: every variant converts implicitly

    std::size_t number() const noexcept { return value.index(); }
    template <class T>
    const T* as() const noexcept { return std::get_if<T>(&value); }
};

// The variant's name as written in logs ("Load", "SetVolume", ...).
std::string_view variant_name(const AudioCmd& cmd) noexcept;

// The form in which a command is written into log records; it is not parsed back.
// Only ids, positions, intents and setting values are written: paths, tokens,
// texts and gains never are, and a stream URL loses its query and its ticket.
std::string command_text(const AudioCmd& cmd);

// Command classes, which the sending side and the decoder's gate rely on.
bool is_load(const AudioCmd& cmd) noexcept;
// The playback intent of a load; none for every other command.
std::optional<std::uint64_t> load_intent(const AudioCmd& cmd) noexcept;

enum class PausedEffect : std::uint8_t { Leaves, Clears, Sets };
// Every load and Resume clear the engine's user-paused flag, Pause sets it.
PausedEffect paused_effect(const AudioCmd& cmd) noexcept;

// A load whose intent is not below `newest_intent`, Stop, Unload and Shutdown end
// whatever source is playing now.
bool ends_current_source(const AudioCmd& cmd, std::uint64_t newest_intent) noexcept;

}  // namespace larkspin::audio
