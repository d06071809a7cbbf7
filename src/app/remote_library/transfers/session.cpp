#include "app/remote_library/transfers/session.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/queue/detached_queues.hpp"
#include "app/queue/store.hpp"
#include "app/remote_library/mirror/projection_lists.hpp"
#include "app/remote_library/transfers/play_current.hpp"
#include "app/remote_library/transfers/playback_services.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/pool.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote_library::transfers {

namespace {

constexpr std::string_view kSessionLogTarget = "larkspin::remote_library::session";

struct QueueBackups {
    queue::DetachedSession<queue::RemoteQueueTrack>::Snapshot remote;
    queue::DetachedSession<std::filesystem::path>::Snapshot files;
    queue::DetachedSession<queue::PodcastQueueItem>::Snapshot podcast;
};

void stop_engine(const RemotePlaybackServices& services) { (void)services.send_command(audio::AudioCmd::Stop{}); }

// Settles a start after its first play, under the action lock: an overtaken
// start ends its own queue; a failed one puts back what it replaced.
tl::expected<void, AppError> roll_back_start(const RemotePlaybackServices& services, std::uint64_t generation, bool overtaken,
                                          QueueBackups backups, tl::expected<void, AppError> played) {
    const auto& queues = *services.queues;
    if (overtaken) {
        if (queues.remote_session->end_if_generation(generation))
            log::debug(kSessionLogTarget, "remote session superseded while starting; rolled it back");
        return played;
    }
    if (played) return played;
    if (!queues.remote_session->restore_if_generation(generation, std::move(backups.remote))) return played;
    log::debug(kSessionLogTarget, "remote session could not start; put back what it replaced");
    if (backups.files) queues.external_session->install(std::move(backups.files->items), backups.files->index);
    if (backups.podcast) {
        queues.podcast_session->install(std::move(backups.podcast->items), backups.podcast->index);
        if (services.podcast_queue_installed) services.podcast_queue_installed();
    }
    return played;
}

}  // namespace

tl::expected<void, AppError> start_session(const RemotePlaybackServices& services, std::vector<queue::RemoteQueueTrack> items,
                                           std::uint64_t start_index, std::uint64_t intent) {
    if (items.empty()) return tl::unexpected(AppError::other("no tracks to play"));
    const std::size_t index = static_cast<std::size_t>(std::min<std::uint64_t>(start_index, items.size() - 1));
    auto& engine = *services.engine;
    const auto& queues = *services.queues;
    QueueBackups backups;
    std::uint64_t generation = 0;
    {
        const auto lock = engine.action_lock();
        if (!engine.state().commit_intent(intent)) {
            log::debug(kSessionLogTarget, "remote session superseded before it started; not installing it");
            return {};
        }
        backups = {queues.remote_session->snapshot(), queues.external_session->snapshot(), queues.podcast_session->snapshot()};
        queues.external_session->clear();
        queues.podcast_session->clear();
        generation = queues.remote_session->install(std::move(items), index);
    }
    auto played = play_current(services, intent);
    const auto lock = engine.action_lock();
    return roll_back_start(services, generation, engine.state().overtaken(intent), std::move(backups), std::move(played));
}

tl::expected<void, AppError> play_playlist(const RemotePlaybackServices& services, std::string_view playlist_id,
                                           std::uint64_t start_index, std::uint64_t intent) {
    std::vector<queue::RemoteQueueTrack> items;
    {
        auto pool = services.access.state->profile_pool();
        if (!pool) return tl::unexpected(std::move(pool.error()));
        auto conn = (*pool)->acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        auto entries = mirror::read::playlist_tracks(**conn, playlist_id);
        if (!entries) return tl::unexpected(std::move(entries.error()));
        items.reserve(entries->size());
        for (auto& e : *entries)
            items.push_back({std::move(e.id), std::move(e.title), std::move(e.artist), std::move(e.artist_id),
                             std::move(e.artwork_hash), e.duration_ms});
    }
    return start_session(services, std::move(items), start_index, intent);
}

tl::expected<bool, AppError> step(const RemotePlaybackServices& services, std::uint64_t intent,
                                  queue::StepDirection direction) {
    queue::RepeatMode repeat = queue::RepeatMode::Off;
    {
        auto pool = services.access.state->profile_pool();
        if (!pool) return tl::unexpected(std::move(pool.error()));
        repeat = queue::load_repeat_mode(**pool);
    }
    auto& engine = *services.engine;
    const auto& remote = *services.queues->remote_session;
    {
        const auto lock = engine.action_lock();
        if (!remote.is_active() || !engine.state().commit_intent(intent)) return false;
        if (!services.queues->remote_session->step(direction, repeat)) {
            stop_engine(services);
            return false;
        }
    }
    auto played = play_current(services, intent);
    if (played) return true;
    const auto lock = engine.action_lock();
    if (!engine.state().overtaken(intent) && remote.is_active()) {
        stop_engine(services);
        services.queues->remote_session->clear();
        return tl::unexpected(std::move(played.error()));
    }
    log::debug(kSessionLogTarget, "remote step overtaken before it failed", {{"err", played.error().to_string()}});
    return false;
}

tl::expected<void, AppError> jump(const RemotePlaybackServices& services, std::uint64_t index, std::uint64_t intent) {
    auto& engine = *services.engine;
    auto& remote = *services.queues->remote_session;
    std::size_t before = 0;
    {
        const auto lock = engine.action_lock();
        const auto current = remote.current_index();
        if (!current || !engine.state().commit_intent(intent)) return {};
        if (!remote.jump_to(static_cast<std::size_t>(std::min<std::uint64_t>(index, SIZE_MAX)))) return {};
        before = *current;
    }
    auto played = play_current(services, intent);
    if (played) return {};
    const auto lock = engine.action_lock();
    if (engine.state().overtaken(intent) || !remote.is_active()) {
        log::debug(kSessionLogTarget, "remote jump overtaken before it failed", {{"err", played.error().to_string()}});
        return {};
    }
    (void)remote.jump_to(before);
    return played;
}

}  // namespace larkspin::remote_library::transfers
