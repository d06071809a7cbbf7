#include "core/audio/decoder/support.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "core/audio/decoder/context.hpp"
#include "core/base/overloaded.hpp"
#include "core/base/public_address.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/media/content_type.hpp"
#include "core/playback/stream/open_track_decoder.hpp"

namespace larkspin::decoder {

tl::expected<void, std::string> fit_output_for_pcm(const DecoderHost& host, audio::RingProducer& slot) {
    if (!host.output) return {};
    std::optional<StreamFormat> request;
    auto outcome = host.output->switch_for_stream(request);
    if (!outcome) return tl::unexpected(std::string(kSwitchFailedPrefix) + outcome.error());
    if (outcome->producer) slot = std::move(*outcome->producer);
    return {};
}

playback::StreamResult<playback::PlaybackStream> open_episode_stream(
    std::unique_ptr<media::ReadSeek> source, std::int64_t track_id, std::uint64_t duration_ms,
    const std::optional<std::string>& response_type, const std::optional<std::string>& declared_type) {
    auto hint = media::extension_for_content_type(response_type);
    if (!hint) hint = media::extension_for_content_type(declared_type);
    (void)track_id;
    (void)duration_ms;
    // "podcast" keeps ReplayGain out of the gain rule.
    return host_impl::open_track_decoder(std::move(source), hint, std::any{}, "podcast");
}

audio::RadioMetadata episode_now_playing(const audio::EpisodeLoad& load, std::uint64_t duration_ms) {
    audio::RadioMetadata r;
    r.track_id = load.track_id;
    r.title = load.title;
    r.artist = load.channel_title;
    r.artwork_url = load.artwork_path;
    r.station_name = load.channel_title;
    r.station_artwork = load.artwork_path;
    r.duration_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(duration_ms, INT64_MAX));
    r.is_podcast = true;
    std::visit(Overloaded{
                   [&](const audio::LocalEpisode& e) {
                       r.podcast_episode_id = e.episode_id;
                       r.podcast_channel_id = e.channel_id;
                   },
                   [&](const audio::ServerEpisode& e) {
                       if (e.episode) r.podcast_server_episode_id = e.episode->episode_id;
                   },
               },
               load.home.value);
    return r;
}

}  // namespace larkspin::decoder

namespace larkspin::net_guard {

bool is_public_ipv4(std::uint32_t address) noexcept {
    return base::is_public_ipv4({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                 static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)});
}

}  // namespace larkspin::net_guard
