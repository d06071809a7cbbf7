// The enrichment pass and the read-only views of what it decided and stored.
// The reads run one statement each on a pooled connection of the active profile.
#include "app/commands/enrichment/enrichment_commands.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/profile_read.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/enrichment/pass_task.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/enrichment/decision_listing.hpp"

namespace larkspin::commands {

namespace {

using namespace enrichment;

// Answers at once; the pass runs (or not) on its own.
void enrichment_run(std::shared_ptr<framework::AppHandle> app) { enrichment::engine::spawn_pass(*app); }

// Answers with whatever request_stop reports. It asks for a stop and does not itself wait here for
// the pass to end.
bool enrichment_cancel() { return enrichment::engine::request_stop(); }

// Joins two sources: the running flag held by the engine and the counts stored in the active
// profile. If the profile's pool cannot be had, the whole command fails and the flag is not
// reported either.
tl::expected<EnrichmentStatus, AppError> enrichment_status(std::shared_ptr<AppState> state) {
    auto pool = state->profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    // The return type is spelled out because the body returns both an unexpected error and a plain
    // status, from which no single type could be deduced.
    auto answer = (*pool)->with_connection([](db::SqliteConnection& conn) -> tl::expected<EnrichmentStatus, DatabaseError> {
        EnrichmentStatus status;
        // The flag is read before the counts, and the two reads are not atomic. A pass that ends
        // between them gives running = true beside its final counts.
        status.running = enrichment::engine::is_running();
        auto counts = enrichment_store::status_counts(conn);
        if (!counts) return tl::unexpected(counts.error());
        status.stats = *counts;
        return status;
    });
    // The callback fails with a DatabaseError, which is converted here; the pool's own error above
    // is passed on without that step.
    if (!answer) return tl::unexpected(AppError(std::move(answer.error())));
    return *answer;
}

// Turns the caller's status text into the enum for both decision listings, and turns the parser's
// message into an AppError so that they can return it directly.
tl::expected<DecisionStatus, AppError> parsed_status(const std::string& text) {
    auto status = parse_decision_status(text);
    if (!status) return tl::unexpected(AppError::other(std::move(status.error())));
    return *status;
}

tl::expected<std::vector<AlbumMatchRow>, AppError> enrichment_album_decisions(std::shared_ptr<AppState> state,
                                                                             std::string status_text) {
    // The text is checked before the profile is touched, so an unknown status fails without taking
    // a connection.
    auto status = parsed_status(status_text);
    if (!status) return tl::unexpected(std::move(status.error()));
    // The lambda borrows the local status by reference. That holds because on_profile returns the
    // rows themselves, so the lambda has run by the time this function ends.
    return on_profile(*state, [&](db::SqliteConnection& conn) {
        return enrichment_store::album_decisions(conn, *status, kDecisionListLimit);
    });
}

tl::expected<std::vector<ArtistMatchRow>, AppError> enrichment_artist_decisions(std::shared_ptr<AppState> state,
                                                                               std::string status_text) {
    auto status = parsed_status(status_text);
    if (!status) return tl::unexpected(std::move(status.error()));
    // Same path as the album listing, with the same row limit passed to the store; only the query
    // and the row type differ.
    return on_profile(*state, [&](db::SqliteConnection& conn) {
        return enrichment_store::artist_decisions(conn, *status, kDecisionListLimit);
    });
}



}  // namespace

void register_enrichment_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    // Run and cancel are synchronous because they only signal the engine, while the three reads
    // below touch the database and go to the blocking pool.
    table.add(sync_command("enrichment_run", enrichment_run, app_param));
    table.add(sync_command("enrichment_cancel", enrichment_cancel));
    table.add(async_blocking_command("enrichment_status", enrichment_status, state));
    table.add(async_blocking_command("enrichment_album_decisions", enrichment_album_decisions, state,
                                     arg<std::string>("status")));
    table.add(async_blocking_command("enrichment_artist_decisions", enrichment_artist_decisions, state,
                                     arg<std::string>("status")));
}

}  // namespace larkspin::commands
