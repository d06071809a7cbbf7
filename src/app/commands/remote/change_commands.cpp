/*
 * Carries the interface's edits to the companion-server account into the profile database. Each
 * write command packs its arguments into a lambda and gives it to account_write, which finds the
 * application state and runs the lambda inside the write frame with the connection the frame
 * supplies. The lambdas hold no transaction logic of their own; they call one function of
 * remote::write and return its result. Two commands stay outside the frame, the tag read and the
 * discarding of failed changes, and lease a connection from the profile pool themselves.
 */
#include "app/commands/remote/remote_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch/command_builder.hpp"
#include "app/remote/changes/account_writes.hpp"
#include "app/remote/changes/mutation_store.hpp"
#include "app/remote/changes/track_tags.hpp"
#include "app/remote/changes/write_frame.hpp"
#include "app/state/app_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/managed_state.hpp"

namespace larkspin::commands {

namespace {

using AppPtr = std::shared_ptr<framework::AppHandle>;
using remote::write::in_write_frame;

// The frame around `body`, with the state the application holds.
template <class Body>
auto account_write(const AppPtr& app, Body&& body) -> decltype(body(std::declval<db::SqliteConnection&>())) {
    // The state is looked up through the application handle, since the write commands take only
    // app_param. A missing handle, a handle without managed state and an unregistered AppState all
    // end in the same null pointer.
    const auto state = app && app->state ? app->state->try_get<AppState>() : nullptr;
    // All three cases are reported as having no active profile, before the frame is entered, so
    // nothing has been written when this error comes back. The body's return type must therefore
    // be an expected that can hold an AppError.
    if (!state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    // The frame's result is returned as the command's result. The bodies below capture their
    // command's parameters by reference, so a body must be run before this call returns and must
    // not be stored for later.
    return in_write_frame(*app, *state, std::forward<Body>(body));
}

// The rating is passed on as it came: its type alone bounds it to 0 to 255, and a narrower range
// is a matter for set_rating. The entity type is likewise a plain string that is not checked here.
tl::expected<void, AppError> remote_set_rating(AppPtr app, std::string entity_type, std::string entity_id,
                                               std::uint8_t rating) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::set_rating(tx, entity_type, entity_id, rating);
    });
}

// The wanted state is passed, not a toggle, so sending the same call twice asks for the same
// result both times.
tl::expected<void, AppError> remote_set_favorite(AppPtr app, std::string entity_type, std::string entity_id,
                                                 bool starred) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::set_favorite(tx, entity_type, entity_id, starred);
    });
}

tl::expected<void, AppError> remote_update_track_tags(AppPtr app, std::string track_id,
                                                      remote::write::TrackMetadataEdit edit) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::update_track_tags(tx, track_id, edit);
    });
}

// Unlike most of the writes, this one answers with a string from create_playlist, which
// account_write passes through because its return type follows the body's.
tl::expected<std::string, AppError> remote_create_playlist(AppPtr app, std::string name,
                                                           std::vector<std::string> track_ids) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::create_playlist(tx, name, track_ids);
    });
}

tl::expected<void, AppError> remote_update_playlist(AppPtr app, std::string playlist_id,
                                                    std::optional<std::string> name,
                                                    std::optional<std::string> comment,
                                                    std::optional<bool> is_public,
                                                    std::optional<bool> clear_comment) {
    // An absent comment and a comment to be cleared are different requests, so clearing has its
    // own flag, and a missing flag counts as false. With only clearComment sent as true, the edit
    // holds no name, no comment, no visibility and a true flag. The visibility stays optional, so
    // an absent value is not mistaken for false. Name and comment are moved into the edit and must
    // not be read from the parameters afterwards.
    const remote::write::PlaylistEdit edit{std::move(name), std::move(comment), is_public,
                                           clear_comment.value_or(false)};
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::update_playlist(tx, playlist_id, edit);
    });
}

tl::expected<void, AppError> remote_delete_playlist(AppPtr app, std::string playlist_id) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::delete_playlist(tx, playlist_id);
    });
}

// The tracks travel as one list in one body, so the whole addition shares a single write frame,
// whatever the number of tracks.
tl::expected<void, AppError> remote_add_playlist_tracks(AppPtr app, std::string playlist_id,
                                                        std::vector<std::string> track_ids) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::add_playlist_tracks(tx, playlist_id, track_ids);
    });
}

tl::expected<void, AppError> remote_remove_playlist_track(AppPtr app, std::string playlist_id, std::uint64_t index) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        // The store function takes a list of positions, so the single index is wrapped: index 3
        // becomes the list {3}. A position, unlike a track id, can tell apart two entries of the
        // same track.
        return remote::write::remove_playlist_tracks(tx, playlist_id, {index});
    });
}

tl::expected<void, AppError> remote_reorder_playlist_track(AppPtr app, std::string playlist_id, std::uint64_t from,
                                                           std::uint64_t to) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        // Both positions have the same type, so swapping them would compile without complaint; the
        // order is from, then to, here and in the registration.
        return remote::write::move_playlist_track(tx, playlist_id, from, to);
    });
}

tl::expected<std::string, AppError> remote_create_share(AppPtr app, std::vector<std::string> track_ids,
                                                        std::optional<std::string> description,
                                                        std::optional<std::int64_t> expires_at) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        // Description and expiry are handed on as optionals, so a share without an expiry stays
        // distinct from one whose expiry is 0.
        return remote::write::create_share(tx, track_ids, description, expires_at);
    });
}

tl::expected<void, AppError> remote_update_share(AppPtr app, std::string share_id,
                                                 std::optional<std::string> description,
                                                 std::optional<std::int64_t> expires_at,
                                                 std::optional<bool> clear_description,
                                                 std::optional<bool> clear_expires_at) {
    // The fields are filled by position and the last two are both flags, so their order matters:
    // description first, expiry second. With only clearExpiresAt sent as true, the edit holds no
    // description, no expiry, false and true, which keeps a request to drop the expiry apart from
    // one that does not mention it.
    const remote::write::ShareEdit edit{std::move(description), expires_at, clear_description.value_or(false),
                                        clear_expires_at.value_or(false)};
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::update_share(tx, share_id, edit);
    });
}

tl::expected<void, AppError> remote_delete_share(AppPtr app, std::string share_id) {
    return account_write(app, [&](db::SqliteConnection& tx) { return remote::write::delete_share(tx, share_id); });
}

// The whole list is passed each time, with the current track as an optional id beside it, so a
// queue without a current track can still be expressed. The position is required and in
// milliseconds.
tl::expected<void, AppError> remote_save_queue(AppPtr app, std::vector<std::string> track_ids,
                                               std::optional<std::string> current, std::int64_t position_ms,
                                               std::optional<std::string> client) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        return remote::write::save_queue(tx, track_ids, current, position_ms, client);
    });
}

tl::expected<void, AppError> remote_scrobble(AppPtr app, std::string track_id, bool submission,
                                             std::optional<std::int64_t> played_at) {
    return account_write(app, [&](db::SqliteConnection& tx) {
        // The flag and the optional time are passed on untouched; no clock is read here when the
        // time is absent.
        return remote::write::scrobble(tx, track_id, submission, played_at);
    });
}

tl::expected<std::optional<remote::projection::RemoteTrackTags>, AppError> remote_get_track_tags(
    std::shared_ptr<AppState> state, std::string track_id) {
    // A read needs neither the write frame nor the application handle, so the state is injected
    // and a connection is taken straight from the pool. Failing to lease and failing to acquire
    // are reported separately from a successful answer that holds no tags.
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    auto conn = (*leased)->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return remote::projection::load_track_tags(**conn, track_id);
}

// This works on a plain pooled connection and not through account_write, so clearing out refused
// changes does not itself pass through the frame that queues changes. The answer is the number
// discard_failed returns.
tl::expected<std::int64_t, AppError> remote_discard_failed_changes(std::shared_ptr<AppState> state) {
    auto leased = state->profile_pool();
    if (!leased) return tl::unexpected(leased.error());
    auto conn = (*leased)->acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    return remote::mutation::discard_failed(**conn);
}

}  // namespace

// Descriptors are matched to parameters by position, and the quoted names are the keys the
// interface sends. Renaming a C++ parameter changes nothing for the interface, while changing a
// quoted name breaks its calls.
void register_remote_change_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    // Each waits for the profile database's write lock: the blocking pool.
    table.add(async_blocking_command("remote_set_rating", remote_set_rating, app_param, arg<std::string>("entityType"),
                                     arg<std::string>("entityId"), arg<std::uint8_t>("rating")));
    table.add(async_blocking_command("remote_set_favorite", remote_set_favorite, app_param,
                                     arg<std::string>("entityType"), arg<std::string>("entityId"),
                                     arg<bool>("starred")));
    table.add(async_blocking_command("remote_update_track_tags", remote_update_track_tags, app_param,
                                     arg<std::string>("trackId"), arg<remote::write::TrackMetadataEdit>("edit")));
    // These two take the state by injection because they bypass account_write, which is the part
    // that needs the application handle.
    table.add(async_blocking_command("remote_get_track_tags", remote_get_track_tags, inject<AppState>("state"),
                                     arg<std::string>("trackId")));
    table.add(async_blocking_command("remote_discard_failed_changes", remote_discard_failed_changes,
                                     inject<AppState>("state")));
    table.add(async_blocking_command("remote_create_playlist", remote_create_playlist, app_param,
                                     arg<std::string>("name"), arg<std::vector<std::string>>("trackIds")));
    // The key is "public" while the parameter is is_public, as the bare word is reserved in C++.
    // The optional descriptors let the interface leave out the fields it does not want to change.
    table.add(async_blocking_command("remote_update_playlist", remote_update_playlist, app_param,
                                     arg<std::string>("playlistId"), arg<std::optional<std::string>>("name"),
                                     arg<std::optional<std::string>>("comment"), arg<std::optional<bool>>("public"),
                                     arg<std::optional<bool>>("clearComment")));
    table.add(async_blocking_command("remote_delete_playlist", remote_delete_playlist, app_param,
                                     arg<std::string>("playlistId")));
    table.add(async_blocking_command("remote_add_playlist_tracks", remote_add_playlist_tracks, app_param,
                                     arg<std::string>("playlistId"), arg<std::vector<std::string>>("trackIds")));
    table.add(async_blocking_command("remote_remove_playlist_track", remote_remove_playlist_track, app_param,
                                     arg<std::string>("playlistId"), arg<std::uint64_t>("index")));
    // The two positions are told apart only by their keys and their order here, which must follow
    // the function's parameters.
    table.add(async_blocking_command("remote_reorder_playlist_track", remote_reorder_playlist_track, app_param,
                                     arg<std::string>("playlistId"), arg<std::uint64_t>("from"),
                                     arg<std::uint64_t>("to")));
    table.add(async_blocking_command("remote_create_share", remote_create_share, app_param,
                                     arg<std::vector<std::string>>("trackIds"),
                                     arg<std::optional<std::string>>("description"),
                                     arg<std::optional<std::int64_t>>("expiresAt")));
    // The order is that of remote_update_share: both values, then both clear flags. The two flags
    // share a type, so exchanging them would still compile and would clear the wrong field.
    table.add(async_blocking_command("remote_update_share", remote_update_share, app_param,
                                     arg<std::string>("shareId"), arg<std::optional<std::string>>("description"),
                                     arg<std::optional<std::int64_t>>("expiresAt"),
                                     arg<std::optional<bool>>("clearDescription"),
                                     arg<std::optional<bool>>("clearExpiresAt")));
    table.add(async_blocking_command("remote_delete_share", remote_delete_share, app_param,
                                     arg<std::string>("shareId")));
    table.add(async_blocking_command("remote_save_queue", remote_save_queue, app_param,
                                     arg<std::vector<std::string>>("trackIds"),
                                     arg<std::optional<std::string>>("current"), arg<std::int64_t>("positionMs"),
                                     arg<std::optional<std::string>>("client")));
    // Track and submission flag are required, and only the time of play may be left out.
    table.add(async_blocking_command("remote_scrobble", remote_scrobble, app_param, arg<std::string>("trackId"),
                                     arg<bool>("submission"), arg<std::optional<std::int64_t>>("playedAt")));
}

}  // namespace larkspin::commands
