/*
 * Keeps a JSON array of profile ids in one app_setting row and cleans up after the ids still
 * listed there. note appends an id and forget takes it out, both on the caller's connection, so
 * the caller decides which transaction they belong to. At start-up clear_unfinished_imports reads
 * the whole list first, then passes each id to remove_import, which deletes folders before
 * database rows. That order lets a removal that stopped halfway be repeated from its note.
 */
#include "app/state/unfinished_imports.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/preferences/setting_statement.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"

namespace larkspin::state::unfinished_imports {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnfinishedImportsLogTarget = "larkspin::state::unfinished_imports";
constexpr std::string_view kDeleteProfile = "DELETE FROM profile WHERE id = ?";

const preferences::Setting& record() { return preferences::setting::unfinished_profile_imports; }

// A record that is no JSON array any more is started again rather than
// blocking every later import.
const std::string& note_sql() {
    // The path '$[#]' addresses the place after the last element, so noting 7 in [4] gives [4,7].
    // The numbered parameters let the id and the time be bound once each, though the statement
    // uses them in both the insert and the update branch.
    static const std::string sql = preferences::with_key_written_in(
        "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('{key}', json_array(?1), 'json', ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = CASE WHEN json_valid(value) "
        "THEN json_insert(value, '$[#]', ?1) ELSE json_array(?1) END, updated_at = ?2",
        record());
    return sql;
}

const std::string& forget_sql() {
    // Rebuilds the array without the id: taking 4 from [4,7,4] leaves [7], so a duplicate goes
    // too, and taking 7 from [7] leaves []. The json_valid condition keeps json_each from failing
    // on text that is not JSON; such a record stays as it is.
    static const std::string sql = preferences::with_key_written_in(
        "UPDATE app_setting SET value = (SELECT json_group_array(noted.value) FROM json_each(app_setting.value) AS "
        "noted WHERE noted.value IS NOT ?1), updated_at = ?2 WHERE key = '{key}' AND json_valid(value)",
        record());
    return sql;
}

// The record goes with its last id, so a finished import leaves no row behind.
const std::string& drop_empty_sql() {
    // Compares text, which works because json_group_array writes an array without elements as
    // exactly [].
    static const std::string sql = preferences::where_key_written_in("DELETE", record()) + " AND value = '[]'";
    return sql;
}

const std::string& noted_ids_sql() {
    // For text that is not JSON the CASE has no ELSE and yields NULL, for which json_each gives no
    // rows; the list is then empty instead of the query failing. The type filter drops elements
    // such as strings, so column_int64 reads integers only.
    static const std::string sql = [] {
        const std::string value = preferences::value_column_written_in(record());
        return "SELECT noted.value FROM json_each(CASE WHEN json_valid(" + value + ") THEN " + value +
               " END) AS noted WHERE noted.type = 'integer'";
    }();
    return sql;
}

tl::expected<std::vector<std::int64_t>, DatabaseError> noted_ids(db::Pool& app_pool) {
    return app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<std::int64_t>, DatabaseError> {
        auto stmt = conn.prepare(noted_ids_sql());
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<std::int64_t> ids;
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return ids;
            ids.push_back(stmt->column_int64(0));
        }
    });
}

bool remove_folders(const AppPaths& paths, std::int64_t id) {
    bool gone = true;
    // Both folders are tried even when the first one fails, so as much as possible is gone before
    // the next attempt.
    for (const fs::path& folder : {paths.profile_dir(id), paths.profile_cache_dir(id)}) {
        std::error_code ec;
        // A folder that does not exist is no error for remove_all, so repeating a removal that got
        // partway still succeeds.
        fs::remove_all(folder, ec);
        if (!ec) continue;
        gone = false;
        log::warn(kUnfinishedImportsLogTarget, "a folder of an unfinished profile import could not be removed",
                  {{"profile_id", id}, {"path", folder.string()}, {"err", ec.message()}});
    }
    return gone;
}

tl::expected<void, DatabaseError> remove_row_and_note(db::Pool& app_pool, std::int64_t id) {
    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(tx.error());
    if (auto removed = (*tx)->execute(kDeleteProfile, id); !removed) return removed;
    // Runs on the same transaction as the delete above; an error returns before the commit, so the
    // row is not deleted while its note stays.
    if (auto forgotten = forget(**tx, id); !forgotten) return forgotten;
    return tx->commit();
}

}  // namespace

tl::expected<void, DatabaseError> note(db::SqliteConnection& conn, std::int64_t id) {
    return conn.execute(note_sql(), id, clock::now_ms());
}

tl::expected<void, DatabaseError> forget(db::SqliteConnection& conn, std::int64_t id) {
    // The id has to be taken out first, since only then can the array have become empty for the
    // second statement.
    if (auto taken = conn.execute(forget_sql(), id, clock::now_ms()); !taken) return taken;
    return conn.execute(drop_empty_sql());
}

bool remove_import(db::Pool& app_pool, const AppPaths& paths, std::int64_t id) {
    // The row keeps its id taken while a folder stays: a later profile given the
    // same id would find that folder's data as its own.
    if (!remove_folders(paths, id)) return false;
    if (auto removed = remove_row_and_note(app_pool, id); !removed) {
        log::warn(kUnfinishedImportsLogTarget, "the row of an unfinished profile import could not be removed",
                  {{"profile_id", id}, {"err", removed.error().message}});
        return false;
    }
    return true;
}

void clear_unfinished_imports(db::Pool& app_pool, const AppPaths& paths) {
    const auto ids = noted_ids(app_pool);
    if (!ids) {
        log::warn(kUnfinishedImportsLogTarget, "the unfinished profile imports could not be read",
                  {{"err", ids.error().message}});
        return;
    }
    // An id that cannot be removed does not stop the loop; the ones after it still get their turn.
    for (const std::int64_t id : *ids) {
        if (remove_import(app_pool, paths, id))
            log::info(kUnfinishedImportsLogTarget, "removed an unfinished profile import", {{"profile_id", id}});
    }
}

}  // namespace larkspin::state::unfinished_imports
