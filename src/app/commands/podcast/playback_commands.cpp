// Playing podcast episodes and keeping their listening state: the play of one
// episode with its channel as the queue, the jump in that queue and its view, the
// to-listen list, played marks and channel speeds.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/commands/podcast/podcast_commands.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/podcast/episode_playback.hpp"
#include "app/podcast/playback_services.hpp"
#include "app/podcast/queue_moves.hpp"
#include "app/podcast/refresh_context.hpp"
#include "app/podcast/store.hpp"
#include "app/queue/detached/queue_view.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {
namespace {

using podcast::PlaybackServices;
using podcast::PodcastError;

// Command bodies for podcast playback, plus the function that registers them in the command table.
// Playing, jumping and channel speed go straight to podcast::playback with the injected services.
// The to-listen list and the two played marks first borrow the active profile's database pool, so
// they fail with the pool's error when none can be had. After a successful write, the played marks
// announce the affected channel through the app handle. Reading the queue is the one synchronous
// command; it works on a snapshot of the podcast session.
tl::expected<void, AppError> podcast_play_episode(std::shared_ptr<PlaybackServices> services, std::int64_t episode_id,
                                                  std::optional<std::uint64_t> at_ms) {
    return podcast::playback::play_episode_now(*services, episode_id, at_ms);
}

// The index arrives as a 64-bit unsigned number, so a negative position cannot be expressed. No
// bound is checked here; the value goes on to jump_queue as it came.
tl::expected<void, AppError> podcast_queue_jump(std::shared_ptr<PlaybackServices> services, std::uint64_t index) {
    return podcast::playback::jump_queue(*services, static_cast<std::size_t>(index));
}

// The view is built from a snapshot rather than from the session itself. An empty optional is
// passed on as a plain result, not as an error.
std::optional<queue::DetachedQueueView> podcast_get_queue(std::shared_ptr<queue::DetachedQueues> queues) {
    return queue::podcast_queue_view(queues->podcast_session->snapshot());
}

tl::expected<std::vector<podcast::store::PodcastEpisodeDto>, AppError> podcast_to_listen(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The pool is dereferenced twice: once out of the expected, once out of the handle it carries.
    auto rows = podcast::store::to_listen(**pool);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

// The caller knows just the episode, while listeners are told about a channel, so the store hands
// back the channel id along with the write.
tl::expected<void, AppError> podcast_mark_played(std::shared_ptr<framework::AppHandle> app, std::shared_ptr<AppState> state,
                                                 std::int64_t episode_id, bool played) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto channel = podcast::store::mark_played(**pool, episode_id, played, clock::now_ms());
    if (!channel) return tl::unexpected(AppError(std::move(channel.error())));
    // Two failures are kept apart: an error from the store was returned above, while a successful
    // call without a channel means the episode no longer exists. Nothing is announced in either
    // case.
    if (!*channel) return tl::unexpected(PodcastError(PodcastError::EpisodeGone{}).into_app_error());
    podcast::emit_updated(*app, **channel);
    return {};
}

// Unlike the single-episode mark, the channel is already known here, so the store's result serves
// only as a success check and the announcement uses the caller's id.
tl::expected<void, AppError> podcast_mark_channel_played(std::shared_ptr<framework::AppHandle> app,
                                                         std::shared_ptr<AppState> state, std::int64_t channel_id,
                                                         bool played) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    if (auto marked = podcast::store::mark_channel_played(**pool, channel_id, played, clock::now_ms()); !marked)
        return tl::unexpected(AppError(std::move(marked.error())));
    podcast::emit_updated(*app, channel_id);
    return {};
}

// An absent speed is a valid argument and reaches set_channel_speed as an empty optional.
tl::expected<void, AppError> podcast_set_channel_speed(std::shared_ptr<PlaybackServices> services,
                                                       std::int64_t channel_id, std::optional<double> speed) {
    return podcast::playback::set_channel_speed(*services, channel_id, speed);
}

}  // namespace

void register_podcast_playback_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // The plays wait for the engine's action lock and the database: blocking pool.
    table.add(async_blocking_command("podcast_play_episode", podcast_play_episode,
                                     inject<PlaybackServices>("services"), arg<std::int64_t>("episodeId"),
                                     arg<std::optional<std::uint64_t>>("atMs")));
    table.add(async_blocking_command("podcast_queue_jump", podcast_queue_jump, inject<PlaybackServices>("services"),
                                     arg<std::uint64_t>("index")));
    // Runs synchronously because it needs neither the database nor the engine's action lock, just
    // the session snapshot.
    table.add(sync_command("podcast_get_queue", podcast_get_queue, inject<queue::DetachedQueues>("state")));
    table.add(async_blocking_command("podcast_to_listen", podcast_to_listen, inject<AppState>("state")));
    table.add(async_blocking_command("podcast_mark_played", podcast_mark_played, app_param, inject<AppState>("state"),
                                     arg<std::int64_t>("episodeId"), arg<bool>("played")));
    table.add(async_blocking_command("podcast_mark_channel_played", podcast_mark_channel_played, app_param,
                                     inject<AppState>("state"), arg<std::int64_t>("channelId"), arg<bool>("played")));
    table.add(async_blocking_command("podcast_set_channel_speed", podcast_set_channel_speed,
                                     inject<PlaybackServices>("services"), arg<std::int64_t>("channelId"),
                                     arg<std::optional<double>>("speed")));
}

}  // namespace larkspin::commands
