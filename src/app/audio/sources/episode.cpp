/*
 * Turns a podcast episode into a load command and opens its sound when that load is carried out.
 * The fields shared with other loads are copied into the load's info, and the episode itself moves
 * into an opener that stays unchanged from then on. Opening takes one of two ways: a downloaded
 * file is opened by its path, anything else through the stream function the sender supplied. A
 * failure on either way passes through one helper, which decides whether the user hears of it.
 */
#include "app/audio/sources/episode.hpp"

#include <algorithm>
#include <any>
#include <limits>

#include "core/base/error.hpp"
#include "core/base/overloaded.hpp"
#include "core/logging/log.hpp"
#include "core/media/content_type.hpp"
#include "core/playback/read_ahead/preload.hpp"
#include "core/playback/stream/open_track_decoder.hpp"

namespace larkspin::audio {
namespace {

constexpr std::string_view kEpisodeLog = "larkspin::audio::sources";
constexpr std::string_view kNoEpisodeSource = "podcast: no_source";

std::string episode_bool_text(bool v) { return v ? "true" : "false"; }

// The home as command logs show it: a server episode's ids are quoted, its
// address and account are left out.
std::string command_home_text(const queue::EpisodeHome& home) {
    return std::visit(Overloaded{
                          [](const queue::LocalEpisode& l) {
                              return "Local { episode_id: " + std::to_string(l.episode_id) +
                                     ", channel_id: " + std::to_string(l.channel_id) + " }";
                          },
                          [](const queue::ServerEpisode& s) {
                              // Stands in for a missing reference, so such a home is logged with
                              // default ids instead of a null pointer being read. It must be
                              // declared before the reference that may bind to it.
                              const queue::ServerEpisodeRef empty;
                              const queue::ServerEpisodeRef& r = s.episode ? *s.episode : empty;
                              return "Server(ServerEpisodeRef { scope: ServerScope { profile_id: " +
                                     std::to_string(r.scope.profile_id) + " }, episode_id: " +
                                     debug_quote(r.episode_id) + ", channel_id: " + debug_quote(r.channel_id) + " })";
                          },
                      },
                      home.value);
}

// The home as the analytics log shows it: a server episode only by its profile.
std::string event_home_text(const queue::EpisodeHome& home) {
    return std::visit(Overloaded{
                          [](const queue::LocalEpisode& l) {
                              return "Local { episode_id: " + std::to_string(l.episode_id) +
                                     ", channel_id: " + std::to_string(l.channel_id) + " }";
                          },
                          [](const queue::ServerEpisode& s) {
                              // A server home without a reference is written with profile 0.
                              const std::int64_t profile_id = s.episode ? s.episode->scope.profile_id : 0;
                              return "Server { profile_id: " + std::to_string(profile_id) + " }";
                          },
                      },
                      home.value);
}

// A failure the user is told of, unless the network reads were released or the
// user has moved on meanwhile.
SourceFailure open_failure(std::string message) {
    // Logged before the message is moved into the failure on the next line.
    log::warn(kEpisodeLog, "episode open failed", {{"error", message}});
    SourceFailure failure{std::move(message), PlayerErrorKind::StreamFailed};
    // Looks for the released text anywhere in the message, so an error that wraps it in other
    // words stays silent too. The search has to read the failure's copy, as the parameter has been
    // moved from.
    failure.silent = failure.message.find(playback::read_ahead::kReleasedText) != std::string::npos;
    failure.silent_when_overtaken = true;
    return failure;
}

}  // namespace

RadioMetadata episode_now_playing(const EpisodeLoad& episode, std::uint64_t duration_ms) {
    RadioMetadata r;
    r.track_id = episode.track_id;
    r.title = episode.title;
    r.artist = episode.channel_title;
    r.artwork_url = episode.artwork_path;
    // The channel takes the station's place: its title fills both the artist and the station name,
    // and the one cover fills both artwork fields.
    r.station_name = episode.channel_title;
    r.station_artwork = episode.artwork_path;
    // The record's length is signed, so a value beyond its range is capped rather than turned
    // negative; an unknown length stays 0.
    r.duration_ms =
        static_cast<std::int64_t>(std::min<std::uint64_t>(duration_ms, std::numeric_limits<std::int64_t>::max()));
    r.is_podcast = true;
    // A local episode sets its two numeric ids, a server episode only its server id. A server home
    // without a reference sets none of them.
    std::visit(Overloaded{
                   [&](const queue::LocalEpisode& e) {
                       r.podcast_episode_id = e.episode_id;
                       r.podcast_channel_id = e.channel_id;
                   },
                   [&](const queue::ServerEpisode& e) {
                       if (e.episode) r.podcast_server_episode_id = e.episode->episode_id;
                   },
               },
               episode.home.value);
    return r;
}

void EpisodeOpener::log_no_output(const LoadInfo&, std::string_view err) const {
    log::warn(kEpisodeLog, "no output for this episode", {{"err", err}});
}

std::string EpisodeOpener::log_text(const LoadInfo& info, std::uint64_t intent) const {
    // Track id and start are taken from the info, because the stored episode keeps the values
    // first sent.
    return "LoadEpisodeAndPlay { EpisodeLoad { home: " + command_home_text(episode_.home) +
           ", track_id: " + std::to_string(info.track_id) + ", start_ms: " + std::to_string(info.start_ms) +
           " }, intent: " + std::to_string(intent) + " }";
}

std::optional<RadioMetadata> EpisodeOpener::now_playing(const LoadInfo& info) const {
    // The length comes from the info, not from the stored episode, so a length put there after the
    // load was sent is the one shown.
    return episode_now_playing(episode_, info.duration_ms);
}

std::optional<RadioMetadata> EpisodeOpener::now_playing_with_duration(const LoadInfo& info) const {
    return episode_now_playing(episode_, info.duration_ms);
}

std::string EpisodeOpener::left_text(std::uint64_t position_ms, std::uint64_t duration_ms, bool finished) const {
    // The profile is the one the episode was started for, whichever is active when playback leaves
    // it.
    return "EpisodeLeft { profile_id: " + std::to_string(episode_.profile_id) +
           ", home: " + event_home_text(episode_.home) + ", position_ms: " + std::to_string(position_ms) +
           ", duration_ms: " + std::to_string(duration_ms) + ", finished: " + episode_bool_text(finished) + " }";
}

// The stream's bytes, hinted by the answer's media type, else by the one the
// feed or the server's record declared; "podcast" keeps ReplayGain out of the gain rule.
tl::expected<playback::PlaybackStream, std::string> EpisodeOpener::open_episode_stream() const {
    if (!open_stream_) return tl::unexpected(std::string(kNoEpisodeSource));
    auto bytes = open_stream_(episode_);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    // Both pointers look into the same variant, so at most one is set; the other contributes no
    // type below.
    const auto* stream = episode_.source.stream();
    const auto* server = episode_.source.server_stream();
    // Each later source is asked only while no hint has been found. If the answer's type gives no
    // extension and the feed declared audio/mpeg, the second lookup uses audio/mpeg, and the third
    // runs only if that fails as well. With no hint at all the decoder is still tried.
    auto hint = media::extension_for_content_type(bytes->content_type);
    if (!hint) hint = media::extension_for_content_type(stream ? stream->content_type : std::nullopt);
    if (!hint) hint = media::extension_for_content_type(server ? server->content_type : std::nullopt);
    auto opened =
        host_impl::open_track_decoder(std::move(bytes->reader), hint, std::any{}, std::string(kEpisodeSource));
    if (!opened) return tl::unexpected(std::move(opened.error().text));
    return std::move(*opened);
}

tl::expected<OpenedSource, SourceFailure> EpisodeOpener::open(const LoadInfo&, const OpenSettings& settings) const {
    // A downloaded file needs neither the stream function nor a content type. The open settings
    // are used on this way only; a streamed episode is opened without them.
    if (const auto* file = episode_.source.file()) {
        auto opened = playback::PlaybackStream::open(file->path.string(), std::any{}, std::string(kEpisodeSource),
                                                     settings.dsd_precision, false);
        if (!opened) return tl::unexpected(open_failure(std::move(opened.error().text)));
        return OpenedSource{std::move(*opened), std::any{}};
    }
    auto streamed = open_episode_stream();
    if (!streamed) return tl::unexpected(open_failure(std::move(streamed.error())));
    return OpenedSource{std::move(*streamed), std::any{}};
}

AudioCmd::Load episode_load(EpisodeLoad episode, EpisodeStreamOpen open_stream, std::uint64_t intent) {
    // Everything the info needs is copied out before the return statement, which moves the episode
    // into the opener. A field read from the episode after that move could be empty.
    LoadInfo info;
    info.track_id = episode.track_id;
    info.duration_ms = episode.duration_ms;
    info.start_ms = episode.start_ms;
    info.source_type = std::string(kEpisodeSource);
    info.title = episode.title;
    info.artist = episode.channel_title;
    info.artwork_url = episode.artwork_path;
    info.log_label = std::string(kEpisodeSource);
    info.own_speed = episode.speed;
    return AudioCmd::Load{std::move(info),
                          std::make_shared<EpisodeOpener>(std::move(episode), std::move(open_stream)), intent};
}

const EpisodeOpener* episode_of(const std::shared_ptr<const SourceOpener>& opener) noexcept {
    // A null opener and an opener of another kind both give null. The result is borrowed: it is
    // valid only while a shared pointer keeps the opener alive.
    return dynamic_cast<const EpisodeOpener*>(opener.get());
}

const EpisodeOpener* episode_of(const AudioCmd& cmd) noexcept {
    // A command other than a load gives null; otherwise the result borrows from the opener that
    // the load holds.
    const auto* load = cmd.as<AudioCmd::Load>();
    return load ? episode_of(load->opener) : nullptr;
}

}  // namespace larkspin::audio
