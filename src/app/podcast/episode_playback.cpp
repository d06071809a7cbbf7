/*
 * Turns a stored episode row into a load command for the audio engine and keeps playback in step
 * with the podcast settings. play_episode reads the queue's current item, fetches its row from the
 * item's own profile, picks a source and hands both to start_episode, which works out the
 * position, builds the load, announces it and sends it. Speeds pass through normalise_speed both
 * when stored and when loaded, so an out-of-range stored value cannot reach the engine. The
 * setting listeners look only at the changed key; the switch's value is read from the database
 * later, on the spawned job.
 */
#include "app/podcast/episode_playback.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/podcast/episode_files.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/refresh_schedule.hpp"
#include "app/podcast/store.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/state/app_state.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/value.hpp"

namespace larkspin::podcast::playback {
namespace {

constexpr std::string_view kPlaybackLog = "larkspin::podcast::playback";
constexpr std::string_view kPodcastsSwitchKey = preferences::setting::podcasts_enabled.key;

// True unless the feed itself lives on a private or local host.
bool feed_is_public(const std::optional<std::string>& feed_url) {
    // A missing address, or one that does not parse, counts as public; only a parsed address that
    // is_public_http_url turns down gives false.
    if (!feed_url) return true;
    const auto parsed = podcast_link::parse(*feed_url);
    return !parsed || podcast_link::is_public_http_url(*parsed);
}

std::uint64_t known_duration(const std::optional<std::int64_t>& duration_ms) {
    // 0 stands for an unknown length, and a stored zero or negative length is treated the same
    // way.
    return duration_ms && *duration_ms > 0 ? static_cast<std::uint64_t>(*duration_ms) : 0U;
}

audio::EpisodeLoad episode_load(const PlaybackServices& services, const store::PodcastEpisodeRow& row,
                                audio::EpisodeSource source, std::int64_t profile_id, std::uint64_t start_ms) {
    audio::EpisodeLoad load;
    load.home.value = queue::LocalEpisode{row.id, row.channel_id};
    load.title = display_title(row.title, row.channel_title);
    load.channel_title = row.channel_title;
    // The artwork path is set only when the file exists, so a load without it is normal and not a
    // failure.
    if (row.artwork_hash) {
        if (auto path = artwork::existing_jpg_path(services.state->paths().metadata_artwork_dir(), *row.artwork_hash))
            load.artwork_path = std::move(*path);
    }
    load.source = std::move(source);
    load.profile_id = profile_id;
    // Each load takes a new id, so playing the same episode twice gives two loads that can be told
    // apart.
    load.track_id = services.track_ids->next_synthetic_track_id();
    load.start_ms = start_ms;
    load.duration_ms = known_duration(row.duration_ms);
    load.speed = load_speed(row.playback_speed);
    return load;
}

}  // namespace

std::string display_title(std::string_view title, std::string_view fallback) {
    // Trimming only decides whether the title is blank; a title with text is returned with its
    // outer spaces intact.
    return text::trim_white_space(title).empty() ? std::string(fallback) : std::string(title);
}

tl::expected<audio::EpisodeSource, PodcastError> episode_source(const store::PodcastEpisodeRow& row,
                                                                const std::filesystem::path& download_folder,
                                                                bool enabled, bool offline) {
    // The file comes first because it needs neither the switch nor the network. A stored name
    // whose file is gone falls through to the stream checks, so a deleted download can still play
    // from its enclosure.
    if (row.download_file) {
        if (auto file = podcast_files::existing_episode_file(download_folder, *row.download_file, row.id))
            return audio::EpisodeSource{audio::EpisodeFile{std::move(*file)}};
    }
    if (!enabled) return tl::unexpected(PodcastError(PodcastError::Disabled{}));
    if (offline) return tl::unexpected(PodcastError(PodcastError::Offline{}));
    if (!row.enclosure_url) return tl::unexpected(PodcastError(PodcastError::NoSource{}));
    auto url = podcast_link::parse(*row.enclosure_url);
    if (!url) return tl::unexpected(PodcastError::fetch(FetchFailure::Kind::AddressRefused));
    return audio::EpisodeSource{audio::EpisodeStream{std::move(*url), feed_is_public(row.feed_url), row.enclosure_type}};
}

std::uint64_t start_position(const store::PodcastEpisodeRow& row, std::optional<std::uint64_t> start_at) {
    // A requested position wins even for a played episode and is not compared with the length.
    if (start_at) return *start_at;
    if (row.played_at) return 0;
    const std::int64_t position = std::max<std::int64_t>(row.position_ms, 0);
    // With a length of 60000 ms, a saved position of 58000 starts again at 0, while 57999 resumes
    // there. Without this an episode left at its very end would finish as soon as it started. An
    // unknown length skips the test.
    if (row.duration_ms && *row.duration_ms > 0 && position >= *row.duration_ms - kNearEndMarginMs) return 0;
    return static_cast<std::uint64_t>(position);
}

std::optional<double> normalise_speed(std::optional<double> speed) {
    // NaN has to be caught before the clamp, which would pass it through. Infinity also gives none
    // instead of the fastest speed, while 3.0 becomes 2.0 and 0.1 becomes 0.5.
    if (!speed || !std::isfinite(*speed)) return std::nullopt;
    return std::clamp(*speed, kSlowestSpeed, kFastestSpeed);
}

float load_speed(std::optional<double> speed) {
    const auto normal = normalise_speed(speed);
    return normal ? static_cast<float>(*normal) : 1.0F;
}

tl::expected<void, AppError> start_episode(const PlaybackServices& services, const store::PodcastEpisodeRow& row,
                                           std::optional<std::uint64_t> start_at, audio::EpisodeSource source,
                                           db::Pool& pool, std::int64_t profile_id, std::uint64_t intent) {
    // The position comes from the row as it was read, before mark_opened writes to the database.
    const std::uint64_t start_ms = start_position(row, start_at);
    if (auto opened = store::mark_opened(pool, row.id, clock::now_ms()); !opened)
        log::warn(kPlaybackLog, "podcast: opened time not saved", {{"error", AppError(opened.error()).to_string()}});
    audio::EpisodeLoad load = episode_load(services, row, std::move(source), profile_id, start_ms);
    // The announcement needs the load intact, so it comes before the move into the engine command.
    // Listeners may therefore hear of an episode whose send then fails.
    if (services.announce_episode) services.announce_episode(load);
    if (auto sent = services.engine->send(audio::episode_load(std::move(load), services.open_episode_stream, intent));
        !sent)
        return tl::unexpected(AppError(sent.error()));
    return {};
}

tl::expected<void, AppError> play_episode(const PlaybackServices& services, std::uint64_t intent) {
    const auto item = services.queue->current();
    if (!item) return {};
    const auto* local = item->home.local();
    if (!local) return {};
    // The item's own profile is used, not the active one, because the queue may still hold an
    // episode of a profile the user has since left.
    auto repo = podcast_repo(*services.state, item->profile_id);
    if (!repo) return tl::unexpected(repo.error().into_app_error());
    db::Pool& pool = **repo;
    auto row = store::episode_for_playback(pool, local->episode_id);
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    // A read that succeeds but finds no row means the episode was deleted while queued, which is
    // told apart from a database error.
    if (!*row) return tl::unexpected(PodcastError(PodcastError::EpisodeGone{}).into_app_error());
    auto enabled = store::podcasts_enabled(pool);
    if (!enabled) return tl::unexpected(AppError(std::move(enabled.error())));
    const auto folder = services.state->paths().podcast_downloads_dir(item->profile_id);
    auto source = episode_source(**row, folder, *enabled, services.offline());
    if (!source) return tl::unexpected(source.error().into_app_error());
    // No explicit start is passed, so start_position decides from the saved state.
    return start_episode(services, **row, std::nullopt, std::move(*source), pool, item->profile_id, intent);
}

tl::expected<void, AppError> set_channel_speed(const PlaybackServices& services, std::int64_t channel_id,
                                               std::optional<double> speed) {
    auto pool = services.state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The same normalised value is stored and sent, so the running episode and its next load agree
    // on the speed.
    const auto stored = normalise_speed(speed);
    auto changed = store::set_playback_speed(**pool, channel_id, stored);
    if (!changed) return tl::unexpected(AppError(std::move(changed.error())));
    // The update's row count doubles as the existence check: zero rows means there is no such
    // channel.
    if (*changed == 0) return tl::unexpected(AppError::other("podcast: channel_gone"));
    const auto item = services.queue->current();
    const auto* local = item ? item->home.local() : nullptr;
    if (local && local->channel_id == channel_id) {
        // A cleared speed has to be sent as 1.0, or the running episode would keep its former
        // speed until the next load.
        const float applied = stored ? static_cast<float>(*stored) : 1.0F;
        if (auto sent = services.engine->send(audio::AudioCmd::SetEpisodeSpeed{applied}); !sent)
            return tl::unexpected(AppError(sent.error()));
    }
    // Reached only when the engine took the command; after a failed send the speed stays stored
    // but is not announced.
    emit_updated(services.app, channel_id);
    return {};
}

void stop_streams_if_disabled(const PlaybackServices& services) {
    const auto item = services.queue->current();
    if (!item) return;
    auto repo = podcast_repo(*services.state, item->profile_id);
    if (!repo) return;
    auto enabled = store::podcasts_enabled(**repo);
    // A failed read is treated like "still on": playback stops only when the switch is known to be
    // off.
    if (!enabled || *enabled) return;
    const auto load = services.engine->state().current_load();
    const auto* episode = load ? audio::episode_of(load->opener) : nullptr;
    // The source is taken from the engine's current load, since the queue item does not say
    // whether a file or a stream was chosen when it started.
    if (!episode || episode->episode().source.file()) return;
    (void)services.engine->send(audio::AudioCmd::Stop{});
    services.queue->clear();
}

bool names_podcasts_switch(std::string_view payload_json) {
    auto value = wire::Value::parse(payload_json);
    // Malformed JSON, a payload that is not an object, and a missing or non-text key all give
    // false instead of an error.
    if (!value || !value->if_object()) return false;
    const auto* key = value->find("key");
    const auto* text = key ? key->if_string() : nullptr;
    return text && *text == kPodcastsSwitchKey;
}

void on_podcasts_setting_changed(std::string_view payload_json, const std::weak_ptr<const PlaybackServices>& services,
                                 const std::function<void(std::function<void()>)>& spawn) {
    if (!names_podcasts_switch(payload_json) || !spawn) return;
    // The job holds only a weak reference, so one still waiting at shutdown neither keeps the
    // services alive nor touches them once they are gone.
    spawn([services] {
        if (const auto held = services.lock()) stop_streams_if_disabled(*held);
    });
}

void wake_schedule_on_setting(std::string_view payload_json) {
    // The new value is not looked at, so switching podcasts on and switching them off both wake
    // the schedule.
    if (names_podcasts_switch(payload_json)) schedule::wake();
}

}  // namespace larkspin::podcast::playback
