/*
 * Settles, in one pass, the journal batches that no file holds open any more but that never got
 * their closing step. The pass runs under the writing guard, which undo_batch takes as well, and
 * does its database work through the engine's write on the given profile. Only the number of
 * settled batches comes back, for the log.
 */
#include "app/library/tag_workshop/left_batches.hpp"

#include "app/library/tag_workshop/engine_context.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"

namespace larkspin::tag_workshop {

namespace {

// How many batches it settled.
tl::expected<std::int64_t, DatabaseError> settle_unsettled(db::SqliteConnection& conn) {
    auto left = journal::unsettled_batches(conn);
    if (!left) return tl::unexpected(std::move(left.error()));
    std::int64_t settled = 0;
    for (const auto& batch : *left) {
        auto done = batch.undone ? journal::settle_undo(conn, batch.id, clock::now_ms())
                                 : journal::settle_batch(conn, batch.id);
        if (!done) return tl::unexpected(std::move(done.error()));
        // A settle answers false when it changed nothing, so only batches that were really deleted
        // or stamped count.
        if (*done) ++settled;
    }
    return settled;
}

}  // namespace

void settle_left_batches(const AppState& state, std::int64_t profile_id) {
    const auto guard = WritingGuard::acquire();
    if (!guard) return;
    auto settled = engine::write_on_profile(engine::EngineContext{&state, profile_id}, settle_unsettled);
    if (!settled) {
        log::warn(kLogTarget, "tag workshop could not settle the batches left unsettled",
                  {{"err", settled.error().to_string()}});
        return;
    }
    if (*settled > 0) log::info(kLogTarget, "tag workshop settled batches left unsettled", {{"batches", *settled}});
}

}  // namespace larkspin::tag_workshop
