// Each play command takes its intent before anything that can wait or fail, so
// that of two quick clicks the later one wins even when its reads finish first.
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/remote_library/transfers/playback_services.hpp"
#include "app/remote_library/transfers/session.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::commands {

namespace {

using remote_library::transfers::RemotePlaybackServices;

// Starts playback of server tracks, moves within their queue and shows that queue. The commands
// that change playback find the shared playback services, take a new intent from the engine and
// pass it along with the request. A list of track ids is first filled in from the local
// remote_track table, whereas playlists and jumps go straight to the transfers code. Showing the
// queue takes no intent and only copies a snapshot of the remote session.
constexpr std::string_view kCachedTrack =
    "SELECT title, artist, artist_id, artwork_hash, duration_ms\n"
    "             FROM remote_track WHERE remote_id = ?";

// A null handle, a handle without state and services that were never registered all end in the
// same error. The caller gets a shared pointer, which keeps the services alive while its command
// runs.
tl::expected<std::shared_ptr<RemotePlaybackServices>, AppError> playback_of(const std::shared_ptr<framework::AppHandle>& app) {
    auto services = app && app->state ? app->state->try_get<RemotePlaybackServices>() : nullptr;
    if (!services) return tl::unexpected(AppError::other("remote playback is not set up"));
    return services;
}

// The named column's value, or none when it is NULL or does not read as T (a
// value of another type, a text that is not UTF-8).
template <class T>
std::optional<T> readable_or_none(const db::SqliteStatement& row, std::string_view column) {
    // Two layers are folded into one here: the outer result fails when the column cannot be read,
    // and the inner optional is empty for NULL.
    auto value = db::column<std::optional<T>>(row, column);
    if (!value) return std::nullopt;
    return std::move(*value);
}

// Fields read by column name one by one: one that cannot be read is none, the
// others stay.
queue::RemoteQueueTrack queue_track_of(std::string id, const db::SqliteStatement& row) {
    queue::RemoteQueueTrack track{std::move(id)};
    track.title = readable_or_none<std::string>(row, "title");
    // An empty title counts as no title, so "" becomes none. The artist fields and the artwork
    // hash are not treated this way and keep an empty text.
    if (track.title && track.title->empty()) track.title.reset();
    track.artist = readable_or_none<std::string>(row, "artist");
    track.artist_id = readable_or_none<std::string>(row, "artist_id");
    track.artwork_hash = readable_or_none<std::string>(row, "artwork_hash");
    track.duration_ms = readable_or_none<std::int64_t>(row, "duration_ms");
    return track;
}

// Gives one item per id, in the given order, so a start index into the ids also fits the result.
// For the ids a, b, a with b not cached, the result has three items, the second holding only its
// id, and index 2 still means the second a. A database error drops the whole list.
tl::expected<std::vector<queue::RemoteQueueTrack>, AppError> cached_tracks(db::Pool& pool,
                                                                          const std::vector<std::string>& ids) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    std::vector<queue::RemoteQueueTrack> items;
    items.reserve(ids.size());
    for (const auto& id : ids) {
        auto stmt = (*conn)->bound(kCachedTrack, id);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        // The step only tells whether there is a row; the values are read from the statement
        // itself, so they must be copied out while it still stands on that row.
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(AppError(row.error()));
        items.push_back(*row ? queue_track_of(id, **stmt) : queue::RemoteQueueTrack{id});
    }
    return items;
}

// The shared course of a play command that reads its own tracks. `read` gets the profile's pool
// and returns the items or an error; on an error no session is started, though the intent has
// already been taken.
template <class Read>
tl::expected<void, AppError> play_items(const std::shared_ptr<framework::AppHandle>& app, std::uint64_t start_index,
                                        Read&& read) {
    auto services = playback_of(app);
    if (!services) return tl::unexpected(std::move(services.error()));
    // Taken after the read, intents would follow the order in which the reads end, not the order
    // of the clicks.
    const std::uint64_t intent = (*services)->engine->state().new_intent();
    std::vector<queue::RemoteQueueTrack> items;
    {
        // The inner block lets go of the pool before the session starts, since that step may wait
        // for the server. The items are declared outside the block so that they outlive it.
        auto pool = (*services)->access.state->profile_pool();
        if (!pool) return tl::unexpected(std::move(pool.error()));
        auto read_items = read(**pool);
        if (!read_items) return tl::unexpected(std::move(read_items.error()));
        items = std::move(*read_items);
    }
    // The start index and a possibly empty list are passed on as they came; nothing in this
    // function compares the two.
    return remote_library::transfers::start_session(**services, std::move(items), start_index, intent);
}

tl::expected<void, AppError> remote_play_tracks(std::shared_ptr<framework::AppHandle> app,
                                                std::vector<std::string> track_ids, std::uint64_t start_index) {
    // Capturing the ids by reference works because play_items calls the lambda before it returns
    // and does not keep it.
    return play_items(app, start_index, [&](db::Pool& pool) { return cached_tracks(pool, track_ids); });
}

tl::expected<void, AppError> remote_play_playlist(std::shared_ptr<framework::AppHandle> app, std::string playlist_id,
                                                  std::uint64_t start_index) {
    auto services = playback_of(app);
    if (!services) return tl::unexpected(std::move(services.error()));
    // The playlist's tracks are read inside play_playlist, so play_items is not used and the
    // intent has to be taken here, ahead of that call.
    const std::uint64_t intent = (*services)->engine->state().new_intent();
    return remote_library::transfers::play_playlist(**services, playlist_id, start_index, intent);
}

tl::expected<void, AppError> remote_queue_jump(std::shared_ptr<framework::AppHandle> app, std::uint64_t index) {
    auto services = playback_of(app);
    if (!services) return tl::unexpected(std::move(services.error()));
    const std::uint64_t intent = (*services)->engine->state().new_intent();
    return remote_library::transfers::jump(**services, index, intent);
}

tl::expected<std::optional<audio::RemotePlayQueue>, AppError> remote_get_play_queue(
    std::shared_ptr<framework::AppHandle> app) {
    const auto queues = app && app->state ? app->state->try_get<queue::DetachedQueues>() : nullptr;
    // Missing queues and a session without a snapshot are both answered with none rather than an
    // error, so the interface can ask before anything was played.
    if (!queues) return std::optional<audio::RemotePlayQueue>{};
    const auto snapshot = queues->remote_session->snapshot();
    if (!snapshot) return std::optional<audio::RemotePlayQueue>{};
    audio::RemotePlayQueue shown;
    // Index and entries come from the same snapshot, and the loop below keeps order and count, so
    // the index needs no adjusting.
    shown.index = snapshot->index;
    for (const auto& t : snapshot->items)
        shown.entries.push_back({t.id, t.title, t.artist, t.artist_id, t.artwork_hash, t.duration_ms});
    return std::optional<audio::RemotePlayQueue>(std::move(shown));
}

}  // namespace

void register_remote_play_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Database reads, then a load that may wait for the server: the blocking pool.
    table.add(async_blocking_command("remote_play_tracks", remote_play_tracks, app_param,
                                     arg<std::vector<std::string>>("trackIds"), arg<std::uint64_t>("startIndex")));
    table.add(async_blocking_command("remote_play_playlist", remote_play_playlist, app_param,
                                     arg<std::string>("playlistId"), arg<std::uint64_t>("startIndex")));
    table.add(async_blocking_command("remote_queue_jump", remote_queue_jump, app_param, arg<std::uint64_t>("index")));
    table.add(async_blocking_command("remote_get_play_queue", remote_get_play_queue, app_param));
}

}  // namespace larkspin::commands
