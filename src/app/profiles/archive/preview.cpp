/*
 * Summarises an archive by way of a scratch copy of its database. The scan yields the manifest and
 * the copy; the manifest's format version then decides whether the copy is opened at all. If it
 * is, it must pass an integrity check before its rows are counted and its migrations compared with
 * this build's. The outermost function picks the scratch path, removes the file after success and
 * failure alike, and logs failures.
 */
#include "app/profiles/archive/preview.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "app/db/migration.hpp"
#include "app/profiles/archive/archive_reader.hpp"
#include "app/profiles/archive/migration_compare.hpp"
#include "app/profiles/archive_preview_path.hpp"
#include "app/profiles/archive_unreadable.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/untrusted.hpp"
#include "core/logging/log.hpp"

namespace larkspin::profiles::archive {

namespace {

constexpr std::string_view kPreviewLogTarget = "larkspin::commands::profile_io::preview";
constexpr std::string_view kQuickCheck = "PRAGMA quick_check(1)";
constexpr std::string_view kTableNames = "SELECT name FROM sqlite_master WHERE type = 'table'";

// One count to take: `table` must exist for `sql` to be run, and `slot` is the member that
// receives the result.
struct CountQuery {
    std::string_view table;
    std::string_view sql;
    std::int64_t ArchiveContents::*slot;
};

// The playlist table is counted twice, split by is_smart; a row where that is NULL satisfies
// neither condition and is in neither count.
constexpr std::array<CountQuery, 7> kCounts{{
    {"track", "SELECT count(*) FROM track", &ArchiveContents::tracks},
    {"playlist", "SELECT count(*) FROM playlist WHERE is_smart = 0", &ArchiveContents::playlists},
    {"playlist", "SELECT count(*) FROM playlist WHERE is_smart <> 0", &ArchiveContents::smart_playlists},
    {"liked_track", "SELECT count(*) FROM liked_track", &ArchiveContents::liked_tracks},
    {"play_event", "SELECT count(*) FROM play_event", &ArchiveContents::plays},
    {"library_folder", "SELECT count(*) FROM library_folder", &ArchiveContents::library_folders},
    {"profile_setting", "SELECT count(*) FROM profile_setting", &ArchiveContents::settings},
}};

struct Examined {
    ArchiveContents contents;
    std::vector<AppliedMigration> migrations;
};

// Answers 0 when the query gives no row; a plain count(*) always gives one, so 0 there means an
// empty table.
tl::expected<std::int64_t, DatabaseError> single_int(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    return *row ? stmt->column_int64(0) : 0;
}

// Database errors become "unreadable" errors naming the stage that failed. The connection is
// local, so it is closed before the caller removes the scratch file.
tl::expected<Examined, AppError> examine_copy(const std::filesystem::path& scratch) {
    auto conn = db::SqliteConnection::open_existing(scratch);
    if (!conn) return tl::unexpected(unreadable("open data.db: " + conn.error().message));
    // A hand-made archive's schema is nobody's to trust, even for reading.
    if (auto distrusted = db::distrust_schema(**conn); !distrusted) {
        return tl::unexpected(unreadable("open data.db: " + distrusted.error().message));
    }
    auto check = (*conn)->prepare(kQuickCheck);
    if (!check) return tl::unexpected(unreadable("data.db: " + check.error().message));
    auto checked = check->step();
    if (!checked) return tl::unexpected(unreadable("data.db: " + checked.error().message));
    // A sound database answers with the single row "ok"; the argument 1 stops the check at the
    // first problem, whose text goes into the error. No row or a NULL becomes an empty text and is
    // refused too.
    const std::string answer = *checked ? check->column_text(0).value_or("") : "";
    if (answer != "ok") return tl::unexpected(unreadable("data.db fails its integrity check: " + answer));

    // The transparent comparison lets the string_view names in kCounts be looked up without
    // building strings.
    std::set<std::string, std::less<>> tables;
    auto list = (*conn)->prepare(kTableNames);
    if (!list) return tl::unexpected(unreadable("data.db: " + list.error().message));
    for (;;) {
        auto row = list->step();
        if (!row) return tl::unexpected(unreadable("data.db: " + row.error().message));
        if (!*row) break;
        tables.insert(list->column_text(0).value_or(""));
    }

    Examined out;
    for (const CountQuery& query : kCounts) {
        // Preparing a count on a missing table would fail the whole preview; skipping it leaves
        // that count at 0.
        if (!tables.contains(query.table)) continue;
        auto count = single_int(**conn, query.sql);
        if (!count) return tl::unexpected(unreadable("count " + std::string(query.table) + ": " + count.error().message));
        out.contents.*query.slot = *count;
    }
    auto rows = applied_migrations(**conn);
    if (!rows) return tl::unexpected(unreadable("data.db migrations: " + rows.error().message));
    out.migrations = std::move(*rows);
    return out;
}

// Checksums that need repair still count as compatible, because the import rewrites them itself.
ArchiveCompatibility verdict_of(const MigrationDrift& comparison) {
    if (const auto* newer = std::get_if<NotInBuild>(&comparison)) return {"newerSchema", newer->version};
    if (const auto* other = std::get_if<ChangedSql>(&comparison)) return {"differentBuild", other->version};
    return {"compatible", std::nullopt};
}

tl::expected<ArchivePreview, AppError> preview_steps(const std::filesystem::path& source,
                                                     const std::filesystem::path& scratch) {
    // The inspection runs as a blocking task; one that throws did not complete.
    auto inspected = base::run_blocking_task([&] { return scan_archive(source, scratch); });
    if (!inspected) return tl::unexpected(AppError::other("preview inspect join: " + inspected.error()));
    auto& scan = *inspected;
    if (!scan) return tl::unexpected(scan.error());
    const migrations::MigrationSet& known = migrations::profile_migrations();
    ArchivePreview preview;
    preview.profile_name = scan->manifest.profile_name;
    preview.app_version = scan->manifest.app_version;
    preview.exported_at = scan->manifest.exported_at;
    preview.archive_version = scan->manifest.archive_version;
    // Takes the last migration as the newest, so the set has to be in ascending order of version.
    preview.local_schema_version = known.empty() ? 0 : known.back().version;
    preview.size_bytes = scan->archive_bytes;
    // The manifest fields above are answered for any format version, but the database is examined
    // only for the current one: 0 gives "unsupportedArchive", 2 gives "newerArchive", both with
    // zero contents and no artwork counts.
    if (scan->manifest.archive_version != kArchiveVersion) {
        preview.compatibility = {scan->manifest.archive_version == 0 ? "unsupportedArchive" : "newerArchive",
                                 std::nullopt};
        return preview;
    }
    auto examined = examine_copy(scratch);
    if (!examined) return tl::unexpected(examined.error());
    preview.contents = examined->contents;
    preview.compatibility = verdict_of(compare_applied(known, examined->migrations));
    for (const AppliedMigration& row : examined->migrations) {
        // The highest version, whatever the row order: rows 3, 1 start at 3 and stay there. With
        // no rows the field stays absent rather than becoming 0.
        preview.schema_version = std::max(preview.schema_version.value_or(row.version), row.version);
    }
    preview.artwork_files = scan->artwork_entries;
    preview.metadata_artwork_files = scan->metadata_artwork_entries;
    return preview;
}

}  // namespace

tl::expected<ArchivePreview, AppError> preview_profile_archive(const std::filesystem::path& source) {
    const std::filesystem::path scratch = preview_temp_path("db");
    auto preview = preview_steps(source, scratch);
    // Comes after preview_steps has returned, when no connection holds the file any more, and
    // before the result is looked at, so a failed preview leaves no copy behind either.
    remove_scratch(scratch);
    if (!preview) log::warn(kPreviewLogTarget, "profile archive preview failed", {{"error", preview.error().debug()}});
    return preview;
}

}  // namespace larkspin::profiles::archive
