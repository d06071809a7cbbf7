#include "app/profiles/archive/scrub.hpp"

#include <array>
#include <string>

#include "app/preferences/setting_statement.hpp"
#include "app/profiles/archive_unreadable.hpp"

namespace larkspin::profiles::archive {

namespace {

// `count` and `strip` have to name the same columns. One that only `count` tests makes the check
// after the strip fail; one that only `strip` clears is missed in a table where nothing else is
// set.
struct ScrubRule {
    std::string_view table;
    std::string count;
    std::string strip;
    // Set where the old values are content that must not survive in free pages; the switch row's
    // rule leaves it false, so deleting that row alone does not cost a rebuild.
    bool forces_vacuum;
};

const std::array<ScrubRule, 4>& scrub_rules() {
    static const std::array<ScrubRule, 4> rules{{
        {"network_source", "SELECT COUNT(*) FROM network_source WHERE secret IS NOT NULL",
         "UPDATE network_source SET secret = NULL", true},
        {"podcast_channel",
         "SELECT COUNT(*) FROM podcast_channel WHERE feed_url IS NOT NULL OR site_url IS NOT NULL OR image_url IS NOT "
         "NULL OR etag IS NOT NULL OR last_modified IS NOT NULL",
         "UPDATE podcast_channel SET feed_url = NULL, site_url = NULL, image_url = NULL, etag = NULL, last_modified = NULL",
         true},
        {"podcast_episode",
         "SELECT COUNT(*) FROM podcast_episode WHERE enclosure_url IS NOT NULL OR chapters_url IS NOT NULL OR transcripts "
         "IS NOT NULL OR download_file IS NOT NULL OR download_size IS NOT NULL OR downloaded_at IS NOT NULL OR "
         "chapters_checked_at IS NOT NULL OR chapters_cache IS NOT NULL OR transcript_checked_at IS NOT NULL OR "
         "transcript_kind IS NOT NULL OR transcript_cache IS NOT NULL",
         "UPDATE podcast_episode SET enclosure_url = NULL, chapters_url = NULL, transcripts = NULL, download_file = NULL, "
         "download_size = NULL, downloaded_at = NULL, chapters_checked_at = NULL, chapters_cache = NULL, "
         "transcript_checked_at = NULL, transcript_kind = NULL, transcript_cache = NULL",
         true},
        // The podcast switch goes with the podcasts; its statements carry its row's key.
        {"profile_setting", preferences::where_key_written_in("SELECT COUNT(*)", preferences::setting::podcasts_enabled),
         preferences::where_key_written_in("DELETE", preferences::setting::podcasts_enabled), false},
    }};
    return rules;
}

constexpr std::string_view kTableExists = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?";
// SQLite keeps a table's sqlite_sequence row after its last row is deleted, so this still tells of
// channels that were stored once and have since been removed.
constexpr std::string_view kPodcastHistory = "SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'podcast_channel'";
// Without a journal a failed change cannot be rolled back, so these settings suit only a copy that
// can be thrown away. They stay out of strip_untravelled, which other databases go through too.
constexpr std::string_view kCopyPragmas = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF";

// Binds `values` to the placeholders in order and reads the first column of the first row; a
// statement that yields no row counts as 0.
template <class... Values>
tl::expected<std::int64_t, AppError> count_of(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    if (auto bound = stmt->bind_all(values...); !bound) return tl::unexpected(AppError(bound.error()));
    auto row = stmt->step();
    if (!row) return tl::unexpected(AppError(row.error()));
    return *row ? stmt->column_int64(0) : 0;
}

tl::expected<void, AppError> run_sql(db::SqliteConnection& conn, std::string_view sql) {
    if (auto done = conn.exec(sql); !done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Free pages may still hold what a podcast once stored, even with no row left.
tl::expected<bool, AppError> held_podcasts_once(db::SqliteConnection& conn) {
    auto has_sequence = table_exists(conn, "sqlite_sequence");
    // SQLite creates sqlite_sequence only for a schema with an AUTOINCREMENT table, and counting
    // in a missing table would be an error. Returning the result as it is passes on either the
    // error or the plain "false".
    if (!has_sequence || !*has_sequence) return has_sequence;
    auto rows = count_of(conn, kPodcastHistory);
    if (!rows) return tl::unexpected(rows.error());
    return *rows > 0;
}

}  // namespace

tl::expected<bool, AppError> table_exists(db::SqliteConnection& conn, std::string_view table) {
    auto found = count_of(conn, kTableExists, table);
    if (!found) return tl::unexpected(found.error());
    return *found > 0;
}

tl::expected<bool, AppError> strip_untravelled(db::SqliteConnection& conn) {
    bool forces_vacuum = false;
    for (const auto& rule : scrub_rules()) {
        auto exists = table_exists(conn, rule.table);
        if (!exists) return tl::unexpected(exists.error());
        if (!*exists) continue;
        auto before = count_of(conn, rule.count);
        if (!before) return tl::unexpected(before.error());
        // Nothing to strip means no write and no request for a rebuild. With three secrets stored,
        // `before` is 3, the strip runs, `after` is 0 and the function answers true; with only the
        // switch row present it answers false.
        if (*before < 1) continue;
        if (auto stripped = run_sql(conn, rule.strip); !stripped) return tl::unexpected(stripped.error());
        forces_vacuum = forces_vacuum || rule.forces_vacuum;
        auto after = count_of(conn, rule.count);
        if (!after) return tl::unexpected(after.error());
        // A statement that succeeds is not proof enough: a trigger in the database, for example,
        // could put values back.
        if (*after >= 1)
            return tl::unexpected(AppError::other(std::string(kUnreadablePrefix) + ": " + std::string(rule.table) +
                                                  " kept what must not travel"));
    }
    return forces_vacuum;
}

tl::expected<void, AppError> prepare_travel_copy(const std::filesystem::path& copy) {
    auto conn = db::SqliteConnection::open_existing(copy);
    if (!conn) return tl::unexpected(AppError(conn.error()));
    if (auto quiet = run_sql(**conn, kCopyPragmas); !quiet) return quiet;
    auto stripped = strip_untravelled(**conn);
    if (!stripped) return tl::unexpected(stripped.error());
    bool vacuum = *stripped;
    // The history matters only when no rule has asked for the rebuild already.
    if (!vacuum) {
        auto history = held_podcasts_once(**conn);
        if (!history) return tl::unexpected(history.error());
        vacuum = *history;
    }
    if (vacuum) return run_sql(**conn, "VACUUM");
    return {};
}

}  // namespace larkspin::profiles::archive
