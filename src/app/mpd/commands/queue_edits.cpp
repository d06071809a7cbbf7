/*
 * Carries out the queue edits MPD clients ask for and turns their failures into ACK errors. Most
 * commands pass a lambda to one helper, which leases the profile, takes the engine's action lock,
 * runs the lambda and announces the change once both are released. move keeps the same order in
 * its own body and takes the lock through next_track::locked. Positions and counts are read under
 * the lock, so they still hold when the edit is written.
 */
#include "app/mpd/commands/queue_edits.hpp"

#include <string>

#include "app/mpd/commands/queue_clear.hpp"
#include "app/mpd/commands/range_rule.hpp"
#include "app/queue/edit/move_item.hpp"
#include "app/audio/next_track/locked.hpp"
#include "app/mpd/cmd_move.hpp"
#include "app/queue/remove/remove_range.hpp"
#include "app/queue/shuffle/shuffle.hpp"
#include "app/queue/store.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/engine.hpp"

namespace larkspin::mpd::commands {
namespace {

using EditResult = tl::expected<void, AckError>;

// Takes the profile and the action lock, runs `edit`, gives both back and, on
// success, announces the edit.
template <class Edit>
CommandAnswer edits_under_lock(const CommandScope& scope, std::string_view command, Edit&& edit) {
    {
        auto leased = scope.state.profile_pool();
        if (!leased) return tl::make_unexpected(no_active_profile(command));
        EditResult done;
        {
            // The lease is taken before the lock and outlives it, so the pool stays valid for the
            // whole edit.
            const auto action = scope.engine.action_lock();
            done = edit(*leased->pool);
        }
        if (!done) return tl::make_unexpected(std::move(done.error()));
    }
    queue_edited(scope.context);
    return Pairs{};
}

// Gives an AppError the form a client reads. clear and shuffle need no more than this, having no
// argument to check.
EditResult edits_service_result(std::string_view command, const tl::expected<void, AppError>& done) {
    if (!done) return tl::make_unexpected(failed_with(command, done.error()));
    return {};
}

}  // namespace

CommandAnswer clear(const CommandScope& scope) {
    return edits_under_lock(scope, "clear",
                            [](db::Pool& pool) { return edits_service_result("clear", clear_queue(pool)); });
}

CommandAnswer delete_range(const CommandScope& scope, const protocol::Delete& command) {
    return edits_under_lock(scope, "delete", [&](db::Pool& pool) -> EditResult {
        // A count that cannot be read is taken as 0, which resolves to no span: the answer is then
        // "Bad song index" and nothing is deleted.
        const auto span = resolve_range(command.range, queue::count_items(pool).value_or(0));
        if (!span) return tl::make_unexpected(bad_song_index("delete"));
        auto removed = queue_remove::remove_range(pool, span->first, span->end);
        if (!removed) return tl::make_unexpected(failed_with("delete", removed.error()));
        return {};
    });
}

CommandAnswer delete_id(const CommandScope& scope, const protocol::DeleteId& command) {
    return edits_under_lock(scope, "deleteid", [&](db::Pool& pool) -> EditResult {
        auto position = queue_remove::position_of_item(pool, command.id);
        if (!position) return tl::make_unexpected(failed_with("deleteid", position.error()));
        // Two layers: the outer result is the database's, the inner one is empty when no entry has
        // the id.
        if (!*position) return tl::make_unexpected(no_such_song("deleteid"));
        auto removed = queue_remove::remove_range(pool, **position, **position + 1);
        if (!removed) return tl::make_unexpected(failed_with("deleteid", removed.error()));
        // Nothing removed is answered like an unknown id, and as an error it also keeps the edit
        // from being announced.
        if (*removed == 0) return tl::make_unexpected(no_such_song("deleteid"));
        return {};
    });
}

CommandAnswer move(const CommandScope& scope, const protocol::Move& command) {
    {
        auto leased = scope.state.profile_pool();
        if (!leased) return tl::make_unexpected(no_active_profile("move"));
        // Checked before the lock is taken, so a refused range never holds up the player.
        if (command.range.kind != MpdRange::Kind::Single)
            return tl::make_unexpected(range_move_refused());
        // The count and the move happen under one hold of the action lock.
        auto moved = next_track::locked(
            scope.engine, [&] { return mpd::cmd_move(*leased->pool, command.range.start, command.to); });
        if (!moved) return tl::make_unexpected(std::move(moved.error()));
    }
    queue_edited(scope.context);
    return Pairs{};
}

CommandAnswer move_id(const CommandScope& scope, const protocol::MoveId& command) {
    return edits_under_lock(scope, "moveid", [&](db::Pool& pool) -> EditResult {
        const std::int64_t count = queue::count_items(pool).value_or(0);
        auto from = queue_remove::position_of_item(pool, command.id);
        if (!from || !*from) return tl::make_unexpected(no_such_song("moveid"));
        // The id is checked first, so an unknown id wins when both arguments are wrong. The target
        // must be an existing position: with 5 entries, 4 is the largest accepted.
        if (static_cast<std::int64_t>(command.to) >= count) return tl::make_unexpected(bad_song_index("moveid"));
        auto moved = queue_edit::move_item(pool, **from, command.to);
        if (!moved) return tl::make_unexpected(failed_with("moveid", moved.error()));
        return {};
    });
}

CommandAnswer shuffle(const CommandScope& scope) {
    return edits_under_lock(scope, "shuffle", [](db::Pool& pool) {
        return edits_service_result("shuffle", queue::shuffle::shuffle_tracks(pool));
    });
}

}  // namespace larkspin::mpd::commands
