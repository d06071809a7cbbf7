/*
 * Serves both history reads through one helper, `read_journal`, which looks up the profile again
 * on each call and holds its database only for that one read. Each public function hands the
 * helper a lambda with the journal statement to run, and nothing is kept between calls.
 */
#include "app/library/tag_workshop/history.hpp"

#include <type_traits>

#include "app/library/tag_workshop/file_steps.hpp"
#include "core/db/pool.hpp"

namespace larkspin::tag_workshop {

namespace {

// Runs one journal read on a connection of the profile's pool.
template <class Read>
auto read_journal(const AppState& state, std::int64_t profile_id, Read&& read)
    -> tl::expected<typename std::invoke_result_t<Read&, db::SqliteConnection&>::value_type, AppError> {
    // `repo` holds the lease on the pool, so it must stay alive until the read has ended. A
    // database error is wrapped as an AppError, which gives callers one error type for both ways
    // to fail.
    auto repo = profile_repo(state, profile_id);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    auto rows = repo->pool().with_connection(read);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    return std::move(*rows);
}

}  // namespace

tl::expected<std::vector<journal::WorkshopBatchSummary>, AppError> list_batches(const AppState& state,
                                                                        std::int64_t profile_id) {
    return read_journal(state, profile_id, [](db::SqliteConnection& conn) {
        return journal::list_batches(conn, journal::kBatchListLimit);
    });
}

tl::expected<std::vector<journal::JournalFile>, AppError> batch_files(const AppState& state, std::int64_t profile_id,
                                                                      std::int64_t batch_id) {
    return read_journal(state, profile_id,
                        [batch_id](db::SqliteConnection& conn) { return journal::load_batch_files(conn, batch_id); });
}

}  // namespace larkspin::tag_workshop
