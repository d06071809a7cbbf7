/*
 * Brings the mirror up to date from the change feeds before the walk lists anything. It reads the
 * stored positions of the swept libraries, then runs their feeds one after another. A feed whose
 * position the server refuses is given up and its albums are marked for a fresh fetch, other feed
 * errors are logged, and a failure to read the positions or to restart a feed ends the whole pass.
 */
#include "app/remote_library/mirror/feed_pass.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/remote/projection_exec.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote_library::mirror::events {

namespace {

constexpr std::string_view kFeedPassLogTarget = "larkspin::remote_library::mirror";
// A NULL position means the feed has not been read yet, so it is included and starts from 0.
// Given-up feeds are negative and drop out.
constexpr std::string_view kSweptFeeds =
    "SELECT remote_id, events_cursor FROM remote_library\n"
    "WHERE mirrored_at IS NOT NULL\n"
    "AND (events_cursor IS NULL OR events_cursor >= 0)";
// An album without a library cannot be ruled out as one of this library's, so it is fetched again
// too.
constexpr std::string_view kUnstampLibraryAlbums =
    "UPDATE remote_album SET mirrored_at = NULL\n"
    "WHERE library_id = ? OR library_id IS NULL";
constexpr std::string_view kGiveUpFeed = "UPDATE remote_library SET events_cursor = ? WHERE remote_id = ?";
// Below the lowest position kSweptFeeds accepts, so later passes leave the feed out.
constexpr std::int64_t kGivenUp = -1;

using FeedPositions = std::vector<std::pair<std::string, std::int64_t>>;

// A swept library and its stored position, read by column name: a value of
// another type fails the read (and so the pass) instead of reading the feed
// from a made-up position 0 or for an empty library id.
struct FeedPositionRow {
    std::string remote_id;
    std::optional<std::int64_t> events_cursor;
};
constexpr auto describe(wire::Tag<FeedPositionRow>) {
    return wire::record<FeedPositionRow>("FeedPositionRow", wire::field("remote_id", &FeedPositionRow::remote_id),
                                         wire::field("events_cursor", &FeedPositionRow::events_cursor));
}

// Copies all positions out first, so the query and its connection are finished before a feed is
// applied and writes to the same table.
tl::expected<FeedPositions, AppError> read_feed_positions(db::Pool& pool) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto stmt = (*conn)->bound(kSweptFeeds);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<FeedPositionRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    FeedPositions feeds;
    feeds.reserve(rows->size());
    for (auto& row : *rows) feeds.emplace_back(std::move(row.remote_id), row.events_cursor.value_or(0));
    return feeds;
}

bool refused_position(const FeedFailure& failure) {
    const auto* code = failure.server_code();
    // Three cases to tell apart: no pointer for a database failure, an empty code when the server
    // gave none, and a code that must be one of these two.
    return code && *code && (**code == "conflict" || **code == "cursor_expired");
}

// Zeroes the counts but undoes nothing. If one library's 40 events were applied and restarting the
// next one fails, the tally shows 0 while those 40 changes stay in the mirror.
void give_up_pass(FeedTally& tally, const AppError& error) {
    log::debug(kFeedPassLogTarget, "could not read the change feeds; walking anyway", {{"error", error.to_string()}});
    tally = FeedTally{};
}

}  // namespace

// Both updates share one transaction because they depend on each other: a feed given up while its
// albums kept their stamps would leave the missed corrections unfetched.
tl::expected<void, AppError> restart_feed(db::Pool& pool, std::string_view library_id) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto done = remote::projection::run_statement(**tx, kUnstampLibraryAlbums, library_id); !done) return done;
    if (auto done = remote::projection::run_statement(**tx, kGiveUpFeed, kGivenUp, library_id); !done) return done;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

void apply_all_feeds(const remote::RemoteClient& client, db::Pool& pool, FeedTally& tally) {
    auto feeds = read_feed_positions(pool);
    if (!feeds) return give_up_pass(tally, feeds.error());
    for (const auto& [library_id, cursor] : *feeds) {
        auto read = remote::events::apply_feed(client, pool, library_id, tally, cursor);
        if (read) continue;
        // The stored position is of no use to the server any more, so asking again from it would
        // not help; refetching the albums replaces the events that were missed.
        if (refused_position(read.error())) {
            if (auto restarted = restart_feed(pool, library_id); !restarted) return give_up_pass(tally, restarted.error());
            ++tally.restarted;
            continue;
        }
        // The library keeps its stored position, and the next walk tries its feed again from
        // there.
        log::debug(kFeedPassLogTarget, "could not read a library's change feed",
                   {{"library", library_id}, {"error", read.error().text()}});
    }
    // A pass that met just its own or skipped events writes no summary.
    if (tally.applied > 0 || tally.restarted > 0)
        log::info(kFeedPassLogTarget, "applied the servers change feed before walking",
                  {{"applied", tally.applied},
                   {"own", tally.own},
                   {"unlinked", tally.unlinked},
                   {"restarted", tally.restarted}});
}

}  // namespace larkspin::remote_library::mirror::events
