#include "app/remote_library/transfers/play_current.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/audio/sources/server_file.hpp"
#include "app/audio/sources/url_stream.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/player/track_gain.hpp"
#include "app/preferences/offline.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/remote_library/reconcile/playback_target.hpp"
#include "app/remote_library/transfers/downloads.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "app/remote_library/transfers/playback_services.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "app/remote_library/transfers/transcode_choice.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/single_value.hpp"
#include "core/io/existing_file.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote_library::transfers {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPlayLogTarget = "larkspin::remote_library::playback";
constexpr std::string_view kRemoteSuffix = "SELECT suffix FROM remote_track WHERE remote_id = ?";

// The server stream that takes over when a local copy fails; none offline or
// when it cannot be had.
std::optional<std::string> fallback_url(const RemotePlaybackServices& services, std::string_view remote_id,
                                        std::int64_t profile_id, bool log_failure) {
    if (offline::is_offline()) return std::nullopt;
    auto url = stream_url(services.access, remote_id, profile_id);
    if (url) return std::move(*url);
    if (log_failure)
        log::warn(kPlayLogTarget, "remote local playback has no server fallback ticket",
                  {{"err", url.error().to_string()}});
    return std::nullopt;
}

std::uint64_t duration_hint(const queue::RemoteQueueTrack& item) {
    return item.duration_ms && *item.duration_ms > 0 ? static_cast<std::uint64_t>(*item.duration_ms) : 0;
}

// The server track played from `file`; the gain, the duration and the stream
// that stands in are the caller's to add.
struct LocalLoad {
    audio::ServerFile file;
    audio::LoadInfo info;
};

LocalLoad local_load(const queue::RemoteQueueTrack& item, fs::path file, std::int64_t track_id) {
    LocalLoad load;
    load.file.path = std::move(file);
    load.file.artwork_hash = item.artwork_hash;
    load.file.remote_track_id = item.id;
    load.info.title = item.title;
    load.info.artist = item.artist;
    load.info.track_id = track_id;
    load.info.duration_ms = duration_hint(item);
    return load;
}

tl::expected<void, AppError> send_local(const RemotePlaybackServices& services, LocalLoad load, std::uint64_t intent) {
    return services.send_command(
        audio::server_file_load(std::move(load.file), std::move(load.info), services.url_sources, intent));
}

struct CacheSlot {
    fs::path folder;
    std::string name;
};

CacheSlot cache_slot(const RemotePlaybackServices& services, db::Pool& pool, std::int64_t profile_id,
                     std::string_view remote_id) {
    const auto choice = transcode_choice(pool);
    std::string extension;
    std::string_view format_word = "raw";
    std::uint32_t bitrate = 0;
    if (choice) {
        format_word = wire_name(choice->format);
        extension = std::string(format_word);
        bitrate = choice->bitrate_kbps;
    } else if (auto suffix = db::optional_text(pool, kRemoteSuffix, remote_id); suffix && *suffix) {
        extension = std::move(**suffix);
    }
    return CacheSlot{services.access.state->paths().remote_stream_dir(profile_id),
                     stream_cache_name(remote_id, format_word, bitrate, extension)};
}

}  // namespace

tl::expected<void, AppError> play_current(const RemotePlaybackServices& services, std::uint64_t intent) {
    const auto item = services.queues->remote_session->current();
    if (!item) return {};
    const std::int64_t track_id = services.track_ids->next_synthetic_track_id();
    auto active = services.access.state->active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    db::Pool& pool = *active->first;
    const std::int64_t profile_id = active->second;

    auto target = links::local_playback_target(pool, item->id);
    if (!target) return tl::unexpected(std::move(target.error()));
    if (*target) {
        auto load = local_load(*item, fs::path((*target)->file_path), track_id);
        load.info.gain = player::load_track_gain(pool, (*target)->id);
        load.info.duration_ms = static_cast<std::uint64_t>(std::max<std::int64_t>((*target)->duration_ms, 0));
        load.file.stream_url = fallback_url(services, item->id, profile_id, true);
        return send_local(services, std::move(load), intent);
    }

    const CacheSlot slot = cache_slot(services, pool, profile_id, item->id);
    {
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        if (auto copy = local_copy(**conn, item->id))
            return send_local(services, local_load(*item, std::move(*copy), track_id), intent);
    }
    if (auto cached = fs_util::existing_file_in(slot.folder, slot.name)) {
        auto load = local_load(*item, std::move(*cached), track_id);
        // No warning: a cached stream plays whole without the server; its fallback is a spare.
        load.file.stream_url = fallback_url(services, item->id, profile_id, false);
        load.file.drop_unplayable_copy = true;
        return send_local(services, std::move(load), intent);
    }
    auto url = stream_url(services.access, item->id, profile_id);
    if (!url) return tl::unexpected(std::move(url.error()));
    audio::LoadInfo info;
    info.title = item->title;
    info.artist = item->artist;
    info.track_id = track_id;
    info.duration_ms = duration_hint(*item);
    audio::UrlStream stream{std::move(*url), std::nullopt, true, http_source::CacheTarget{slot.folder, slot.name}};
    return services.send_command(audio::url_load(std::move(stream), std::move(info), services.url_sources, intent));
}

}  // namespace larkspin::remote_library::transfers
