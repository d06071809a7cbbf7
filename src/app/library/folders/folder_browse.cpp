/*
 * Answers the folder view from stored rows: one level of the tree is worked out from track path
 * strings by taking a range of paths, cutting each at the first separator after the prefix and
 * grouping by the name before it. browse_folders runs the root and children statements on one
 * connection, then works out the parent and finally has expand_rows add full paths and thumbnail
 * flags. list_folders needs a single statement and no file checks. Prefix and range come from
 * prefix_range, so the statement and the paths built afterwards agree on the separator.
 */
#include "app/library/folders/folder_browse.hpp"

#include "app/library/select_rows.hpp"

#include <tuple>
#include <algorithm>
#include <string_view>
#include <utility>

#include "app/library/folders/folder_paths.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/thumbnail_index.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/db/row.hpp"
#include "core/repository/result.hpp"

namespace larkspin::library::folders {

namespace {

// The availability test sits in the join condition, because in WHERE it would drop folders that
// have no available track. COUNT(t.id) skips the null of an unmatched folder, which therefore
// shows 0. A null library id switches the library filter off.
constexpr std::string_view kListFoldersSql = R"(SELECT lf.id,
       lf.path,
       lf.last_scanned_at,
       lf.is_watched,
       COALESCE(COUNT(t.id), 0) AS track_count
FROM library_folder lf
LEFT JOIN track t
  ON t.folder_id = lf.id AND t.is_available = 1
WHERE (? IS NULL OR lf.library_id = ?)
GROUP BY lf.id
ORDER BY lf.path COLLATE NOCASE)";

// Parameters: library id twice, the path, then the separator three times.
constexpr std::string_view kFolderRootSql = R"(SELECT id, path
FROM library_folder
WHERE (? IS NULL OR library_id = ?)
AND instr(? || ?, rtrim(path, ?) || ?) = 1
ORDER BY length(path) DESC
LIMIT 1)";

// Parameters: the prefix length in characters, library id twice, prefix,
// prefix end, separator twice. Grouping is by the exact name (binary), so
// folders whose names differ only in letter case stay apart; the cover and the
// first_rest of a group come from its row with the smallest rest.
constexpr std::string_view kFolderChildrenSql = R"(WITH sub AS (
    SELECT substr(t.file_path, ? + 1) AS rest,
           t.file_size,
           aw.hash   AS artwork_hash,
           aw.format AS artwork_format
    FROM track t
    LEFT JOIN album   al ON al.id = t.album_id
    LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)
    WHERE (? IS NULL OR t.library_id = ?)
      AND t.is_available = 1
      AND t.file_path >= ?
      AND t.file_path <  ?
),
child AS (
    SELECT substr(rest, 1, instr(rest, ?) - 1) AS name,
           rest,
           file_size,
           artwork_hash,
           artwork_format
    FROM sub
    WHERE instr(rest, ?) > 0
)
SELECT name,
       COUNT(*)                    AS track_count,
       COALESCE(SUM(file_size), 0) AS total_size,
       MIN(rest)                   AS first_rest,
       artwork_hash,
       artwork_format
FROM child
GROUP BY name
ORDER BY name COLLATE FOLD)";

struct FolderRoot {
    std::int64_t id = 0;
    std::string path;
};

constexpr auto describe(wire::Tag<FolderRoot>) {
    return wire::record<FolderRoot>("FolderRoot", wire::field("id", &FolderRoot::id),
                                    wire::field("path", &FolderRoot::path));
}

AppError folder_database_error(DatabaseError error) {
    return AppError(repository::database_error(std::move(error)));
}

}  // namespace

tl::expected<std::vector<FolderSummary>, AppError> list_folders(const AppState& state,
                                                                std::optional<std::int64_t> library_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto rows = select_rows<FolderSummary>(**leased, kListFoldersSql, library_id, library_id);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    return std::move(*rows);
}

// The index is built once for the whole listing and told how many covers will be looked up, so
// that count is taken before the loop starts moving values out of the rows.
std::vector<FolderEntry> expand_rows(std::vector<FolderEntryRow> rows, const std::filesystem::path& artwork_dir,
                                     const std::string& prefix) {
    const auto lookups = static_cast<std::size_t>(std::count_if(
        rows.begin(), rows.end(), [](const FolderEntryRow& row) { return row.artwork_hash.has_value(); }));
    const auto index = thumbnails::ThumbnailIndex::build(artwork_dir, lookups);
    std::vector<FolderEntry> entries;
    entries.reserve(rows.size());
    for (auto& row : rows) {
        FolderEntry entry;
        // The path has to be joined before the next statement moves the name away. The prefix
        // already ends in a separator: "/music/" and "Rock" give "/music/Rock".
        entry.path = prefix + row.name;
        entry.name = std::move(row.name);
        entry.track_count = row.track_count;
        entry.total_size = row.total_size;
        // The flags are read while the row still owns its hash, which is moved out just below. A
        // row without a cover keeps the entry's default flags.
        if (row.artwork_hash) {
            std::tie(entry.artwork_has_1x, entry.artwork_has_2x) = index.thumbnail_flags(*row.artwork_hash);
        }
        entry.artwork_hash = std::move(row.artwork_hash);
        entry.artwork_format = std::move(row.artwork_format);
        entries.push_back(std::move(entry));
    }
    return entries;
}

tl::expected<FolderPage, AppError> browse_folders(const AppState& state, std::optional<std::int64_t> library_id,
                                                     const std::string& path) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    const std::string separator(1, kFolderSeparator);
    const PrefixRange range = prefix_range(path);
    // substr counts characters, not bytes. "/müs/" is 5 characters in 6 bytes, so the rest of each
    // path starts at position 6; the byte count would start at 7 and cut off the first letter of
    // every subfolder name.
    const auto prefix_chars = static_cast<std::int64_t>(char_count(range.prefix));

    // Carries the results of both statements out of the connection callback, so that the later
    // steps work on plain values.
    struct Found {
        std::optional<FolderRoot> root;
        std::vector<FolderEntryRow> children;
    };
    auto found = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<Found, DatabaseError> {
        Found out;
        {
            // Both sides get exactly one closing separator before the comparison: browsing
            // "/music/rock" matches a stored "/music" because "/music/rock/" begins with
            // "/music/", while a stored "/mus" does not match. With nested library folders, the
            // longest path wins. The block ends this statement before the next one is bound.
            auto stmt = conn.bound(kFolderRootSql, library_id, library_id, path, separator, separator, separator);
            if (!stmt) return tl::unexpected(stmt.error());
            auto roots = db::read_rows<FolderRoot>(**stmt);
            if (!roots) return tl::unexpected(roots.error());
            if (!roots->empty()) out.root = std::move(roots->front());
        }
        // A track at "Rock/Live/b.flac" below the prefix counts towards "Rock", and one directly
        // in the browsed folder has no separator left and drops out. MIN(rest) must stay in the
        // select list even though its value goes unused: SQLite takes the ungrouped cover columns
        // from the row that supplies the minimum, and without it the cover would come from an
        // arbitrary row.
        auto stmt = conn.bound(kFolderChildrenSql, prefix_chars, library_id, library_id, range.prefix, range.end,
                               separator, separator);
        if (!stmt) return tl::unexpected(stmt.error());
        auto children = db::read_rows<FolderEntryRow>(**stmt);
        if (!children) return tl::unexpected(children.error());
        out.children = std::move(*children);
        return out;
    });
    if (!found) return tl::unexpected(folder_database_error(std::move(found.error())));

    FolderPage listing;
    listing.artwork_base = thumbnails::path_text(artwork_dir);
    listing.path = path;
    // The root's path is copied here and moved into the listing below, so the parent has to be
    // worked out first.
    listing.parent = parent_path(path, found->root ? std::optional<std::string>(found->root->path) : std::nullopt);
    // Without a matching library folder both root fields stay empty, but the subfolders are still
    // listed.
    if (found->root) {
        listing.root_id = found->root->id;
        listing.root_path = std::move(found->root->path);
    }
    // The expansion looks at thumbnail files; work that throws did not complete.
    auto expanded =
        base::run_blocking_task([&] { return expand_rows(std::move(found->children), artwork_dir, range.prefix); });
    if (!expanded) return tl::unexpected(AppError::other("folder listing join: " + expanded.error()));
    listing.folders = std::move(*expanded);
    return listing;
}

}  // namespace larkspin::library::folders
