#include "app/library/libraries/folder_overlap.hpp"

#include "core/base/netlib_uri.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/wire/describe.hpp"
#include "core/scanner/extract/library_paths.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kOverlapAllFolders = "SELECT id, path FROM library_folder";

// Read by column name: a stored path that is not text fails the list rather than
// taking part in the overlap rule as whatever its bytes spell.
struct OverlapFolderRow {
    std::int64_t id = 0;
    std::string path;
};

constexpr auto describe(wire::Tag<OverlapFolderRow>) {
    return wire::record<OverlapFolderRow>("OverlapFolderRow", wire::field("id", &OverlapFolderRow::id),
                                          wire::field("path", &OverlapFolderRow::path));
}

}  // namespace

tl::expected<std::vector<std::pair<std::int64_t, std::string>>, AppError> list_folders(db::Pool& pool) {
    using Folders = std::vector<std::pair<std::int64_t, std::string>>;
    auto folders = pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<Folders, DatabaseError> {
        auto stmt = conn.bound(kOverlapAllFolders);
        if (!stmt) return tl::unexpected(stmt.error());
        auto rows = db::read_rows<OverlapFolderRow>(**stmt);
        if (!rows) return tl::unexpected(rows.error());
        Folders out;
        out.reserve(rows->size());
        for (auto& row : *rows) out.emplace_back(row.id, std::move(row.path));
        return out;
    });
    if (!folders) return tl::unexpected(AppError(std::move(folders.error())));
    return std::move(*folders);
}

std::string display_path(std::string_view stored) { return netlib_uri::display_path(stored); }

tl::expected<void, AppError> ensure_no_overlap(db::Pool& pool, std::string_view candidate) {
    auto folders = list_folders(pool);
    if (!folders) return tl::unexpected(std::move(folders.error()));
    std::vector<std::string> paths;
    paths.reserve(folders->size());
    for (const auto& folder : *folders) paths.push_back(folder.second);
    // Resolved as well: a link to a library folder, or a path through one, is
    // that folder, and scanning it would give its files a second track each.
    namespace library_paths = scanner::library_paths;
    const auto match = library_paths::closest_folder(candidate, library_paths::resolve_folders(paths));
    if (!match) return {};
    return tl::unexpected(AppError(AppError::FolderOverlap{static_cast<FolderRelation>(match->relation),
                                                           display_path((*folders)[match->index].second)}));
}

}  // namespace larkspin::library
