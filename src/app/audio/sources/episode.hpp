#pragma once
// The opener of a podcast episode: its downloaded file, the enclosure stream of a
// subscribed feed, or the companion server's stream of an episode it holds. The
// episode plays at its channel's own speed, is shown through the now-playing
// record (its title, its channel and cover), never takes ReplayGain, and asks to
// hear when playback leaves it, so that its position and the length the stream
// told are saved. The streams are opened through the function the sender hands
// over; without one only downloaded episodes play.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <tl/expected.hpp>

#include "app/queue/detached/episode_home.hpp"
#include "core/audio/engine/command.hpp"
#include "core/audio/source_opener.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::audio {

// The text that keeps an episode out of the gain rule, and its log label.
inline constexpr std::string_view kEpisodeSource = "podcast";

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
struct EpisodeServerStream {
    std::optional<std::string> content_type;  // the type the server's record names
};

// Where an episode plays from.
struct EpisodeSource {
    std::variant<EpisodeFile, EpisodeStream, EpisodeServerStream> value;

    const EpisodeFile* file() const noexcept { return std::get_if<EpisodeFile>(&value); }
    const EpisodeStream* stream() const noexcept { return std::get_if<EpisodeStream>(&value); }
    const EpisodeServerStream* server_stream() const noexcept { return std::get_if<EpisodeServerStream>(&value); }
};

// An episode as the podcast player starts it.
struct EpisodeLoad {
    queue::EpisodeHome home;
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

// A streamed episode's bytes: the reader and the media type its answer gave.
struct EpisodeBytes {
    std::unique_ptr<media::ReadSeek> reader;
    std::optional<std::string> content_type;
};

// Opens an episode that plays from the network; blocks until it is open. The
// error is the text the user is shown ("podcast: offline", "network read released").
using EpisodeStreamOpen = std::function<tl::expected<EpisodeBytes, std::string>(const EpisodeLoad&)>;

class EpisodeOpener final : public SourceOpener {
public:
    EpisodeOpener(EpisodeLoad episode, EpisodeStreamOpen open_stream)
        : episode_(std::move(episode)), open_stream_(std::move(open_stream)) {}

    // The episode as it was started (its start and speed as first sent).
    const EpisodeLoad& episode() const noexcept { return episode_; }

    std::string log_text(const LoadInfo& info, std::uint64_t intent) const override;
    void log_no_output(const LoadInfo& info, std::string_view err) const override;
    std::optional<RadioMetadata> now_playing(const LoadInfo& info) const override;
    std::optional<RadioMetadata> now_playing_with_duration(const LoadInfo& info) const override;
    tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info, const OpenSettings& settings) const override;
    // The podcast player reports an episode's end through its saved position.
    bool reports_end() const override { return false; }
    bool reports_leaving() const override { return true; }
    std::string left_text(std::uint64_t position_ms, std::uint64_t duration_ms, bool finished) const override;

private:
    tl::expected<playback::PlaybackStream, std::string> open_episode_stream() const;

    EpisodeLoad episode_;
    EpisodeStreamOpen open_stream_;
};

// The now-playing record of `episode`, told `duration_ms` long: the episode's
// titles and artwork, and the ids of its own home only.
RadioMetadata episode_now_playing(const EpisodeLoad& episode, std::uint64_t duration_ms);

// The load of `episode` under `intent`, at the episode's own speed.
AudioCmd::Load episode_load(EpisodeLoad episode, EpisodeStreamOpen open_stream, std::uint64_t intent);

// The opener of a load or of a source left, when it is an episode's.
const EpisodeOpener* episode_of(const std::shared_ptr<const SourceOpener>& opener) noexcept;
const EpisodeOpener* episode_of(const AudioCmd& cmd) noexcept;

}  // namespace larkspin::audio
