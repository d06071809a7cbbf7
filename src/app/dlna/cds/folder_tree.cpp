#include "app/dlna/cds/folder_tree.hpp"

#include <algorithm>

#include "app/dlna/cds/statements.hpp"

namespace larkspin::dlna::cds {

namespace {

constexpr char kSeparator = '/';
constexpr std::string_view kSeparatorText = "/";

// SQLite's substr counts characters, not bytes.
std::int64_t char_count(std::string_view text) {
    std::int64_t n = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

}  // namespace

FolderScope folder_scope(std::int64_t library_id, std::string_view root, const std::vector<std::string>& segments) {
    std::string path(root);
    if (!segments.empty()) {
        while (!path.empty() && path.back() == kSeparator) path.pop_back();
        for (const auto& segment : segments) {
            path += kSeparator;
            path += segment;
        }
    }
    if (!path.ends_with(kSeparator)) path += kSeparator;
    std::string hi = path;
    hi.back() = static_cast<char>(kSeparator + 1);
    return FolderScope{std::move(path), std::move(hi), library_id};
}

}  // namespace larkspin::dlna::cds

namespace larkspin::dlna::cds::folders {

namespace {

constexpr std::string_view kResolveFolder = "SELECT library_id, path FROM library_folder WHERE id = ?";
constexpr std::string_view kSubfolders =
    "WITH child AS (\n"
    "  SELECT substr(rest, 1, instr(rest, ?) - 1) AS name,\n"
    "         substr(rest, instr(rest, ?) + 1)     AS below\n"
    "  FROM (SELECT substr(file_path, ? + 1) AS rest FROM track\n"
    "        WHERE library_id = ? AND " LARKSPIN_DLNA_SERVED "\n"
    "          AND file_path >= ? AND file_path <  ?)\n"
    "  WHERE instr(rest, ?) > 0\n"
    ")\n"
    "SELECT name, COUNT(DISTINCT CASE WHEN instr(below, ?) > 0\n"
    "                                 THEN substr(below, 1, instr(below, ?) - 1)\n"
    "                                 ELSE below END) AS children\n"
    "FROM child\n"
    "GROUP BY name\n"
    "ORDER BY name COLLATE FOLD, name";
constexpr std::string_view kFolderTrackCount =
    "SELECT COUNT(*) FROM track\n"
    "WHERE library_id = ? AND " LARKSPIN_DLNA_SERVED "\n"
    "  AND file_path >= ? AND file_path <  ?\n"
    "  AND instr(substr(file_path, ? + 1), ?) = 0";
constexpr std::string_view kLibraryFoldersCount =
    "SELECT COUNT(*) FROM library_folder WHERE " LARKSPIN_DLNA_LOCAL_FOLDER;
constexpr std::string_view kLibraryFoldersPage =
    "SELECT id, library_id, path FROM library_folder WHERE " LARKSPIN_DLNA_LOCAL_FOLDER "\n"
    "ORDER BY path COLLATE FOLD, id\n"
    "LIMIT ? OFFSET ?";
constexpr std::string_view kFolderTracksPage = LARKSPIN_DLNA_TRACK_SELECT
    "WHERE t.library_id = ? AND " LARKSPIN_DLNA_SERVED_T "\n"
    "  AND t.file_path >= ? AND t.file_path <  ?\n"
    "  AND instr(substr(t.file_path, ? + 1), ?) = 0\n"
    "ORDER BY t.file_path COLLATE FOLD, t.id\n"
    "LIMIT ? OFFSET ?";

struct LibraryFolderRow {
    std::int64_t id = 0;
    std::int64_t library_id = 0;
    std::string path;
};

tl::expected<std::optional<LibraryFolderRow>, DatabaseError> library_folder(db::Pool& pool, std::int64_t id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<LibraryFolderRow>, DatabaseError> {
            auto stmt = conn.bound(kResolveFolder, id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<LibraryFolderRow>{};
            return std::optional(LibraryFolderRow{id, (*stmt)->column_int64(0), (*stmt)->column_text(1).value_or("")});
        });
}

}  // namespace

tl::expected<std::optional<FolderScope>, DatabaseError> resolve_folder(db::Pool& pool, const ObjectId& folder) {
    auto row = library_folder(pool, folder.id);
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<FolderScope>{};
    return std::optional(folder_scope((*row)->library_id, (*row)->path, folder.segments));
}

tl::expected<std::vector<Subfolder>, DatabaseError> subfolders(db::Pool& pool, const FolderScope& scope) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::vector<Subfolder>, DatabaseError> {
        auto stmt = conn.bound(kSubfolders, kSeparatorText, kSeparatorText, char_count(scope.lo), scope.library_id,
                               scope.lo, scope.hi, kSeparatorText, kSeparatorText, kSeparatorText);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<Subfolder> out;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return out;
            out.push_back(Subfolder{(*stmt)->column_text(0).value_or(""), (*stmt)->column_int64(1)});
        }
    });
}

tl::expected<std::int64_t, DatabaseError> folder_track_count(db::Pool& pool, const FolderScope& scope) {
    return count_of(pool, kFolderTrackCount, scope.library_id, scope.lo, scope.hi, char_count(scope.lo),
                    kSeparatorText);
}

tl::expected<std::int64_t, DatabaseError> folder_child_count(db::Pool& pool, const FolderScope& scope) {
    auto subs = subfolders(pool, scope);
    if (!subs) return tl::unexpected(subs.error());
    auto direct = folder_track_count(pool, scope);
    if (!direct) return tl::unexpected(direct.error());
    return static_cast<std::int64_t>(subs->size()) + *direct;
}

tl::expected<BrowseResult, DatabaseError> library_folders(db::Pool& pool, std::int64_t limit, std::int64_t offset) {
    auto total = count_of(pool, kLibraryFoldersCount);
    if (!total) return tl::unexpected(total.error());
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<LibraryFolderRow>, DatabaseError> {
            auto stmt = conn.bound(kLibraryFoldersPage, limit, offset);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<LibraryFolderRow> out;
            for (;;) {
                auto more = (*stmt)->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) return out;
                out.push_back(LibraryFolderRow{(*stmt)->column_int64(0), (*stmt)->column_int64(1),
                                               (*stmt)->column_text(2).value_or("")});
            }
        });
    if (!rows) return tl::unexpected(rows.error());
    const std::string parent = ObjectId{ObjectKind::Folders, 0, {}}.format();
    std::string out;
    didl::open_document(out, rows->size());
    for (const auto& row : *rows) {
        auto count = folder_child_count(pool, folder_scope(row.library_id, row.path, {}));
        if (!count) return tl::unexpected(count.error());
        didl::append_container(out, ObjectId{ObjectKind::Folder, row.id, {}}.format(), parent, row.path, *count);
    }
    didl::close_document(out);
    return BrowseResult{std::move(out), static_cast<std::int64_t>(rows->size()), *total};
}

tl::expected<BrowseResult, DatabaseError> folder_children(db::Pool& pool, const ObjectId& folder,
                                                          std::string_view base_url, std::int64_t limit,
                                                          std::int64_t offset) {
    auto scope = resolve_folder(pool, folder);
    if (!scope) return tl::unexpected(scope.error());
    if (!*scope) return didl::single_result(std::nullopt);
    auto subs = subfolders(pool, **scope);
    if (!subs) return tl::unexpected(subs.error());
    auto direct = folder_track_count(pool, **scope);
    if (!direct) return tl::unexpected(direct.error());
    const auto sub_count = static_cast<std::int64_t>(subs->size());
    const std::string own = folder.format();

    std::string out;
    didl::open_document(out, static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, sub_count + *direct)));
    std::int64_t written = 0;
    for (std::int64_t i = offset; i < sub_count && written < limit; ++i, ++written) {
        const auto& sub = (*subs)[static_cast<std::size_t>(i)];
        ObjectId child = folder;
        child.segments.push_back(sub.name);
        didl::append_container(out, child.format(), own, sub.name, sub.children);
    }
    const std::int64_t remaining = limit - written;
    if (remaining >= 1) {
        const std::int64_t track_offset = std::max<std::int64_t>(offset - sub_count, 0);
        auto rows = track_rows(pool, kFolderTracksPage, (*scope)->library_id, (*scope)->lo, (*scope)->hi,
                               char_count((*scope)->lo), kSeparatorText, remaining, track_offset);
        if (!rows) return tl::unexpected(rows.error());
        for (const auto& row : *rows) didl::append_item(out, base_url, row, own);
        written += static_cast<std::int64_t>(rows->size());
    }
    didl::close_document(out);
    return BrowseResult{std::move(out), written, sub_count + *direct};
}

tl::expected<std::optional<std::string>, DatabaseError> folder_metadata(db::Pool& pool, const ObjectId& folder) {
    auto row = library_folder(pool, folder.id);
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    auto count = folder_child_count(pool, folder_scope((*row)->library_id, (*row)->path, folder.segments));
    if (!count) return tl::unexpected(count.error());
    if (folder.segments.empty()) {
        return std::optional(didl::container_element(folder.format(), folder.parent(), (*row)->path, *count));
    }
    // A derived folder exists only while something lies below it.
    if (*count == 0) return std::optional<std::string>{};
    return std::optional(didl::container_element(folder.format(), folder.parent(), folder.segments.back(), *count));
}

}  // namespace larkspin::dlna::cds::folders
