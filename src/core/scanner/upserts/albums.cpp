#include "core/scanner/upserts/albums.hpp"

#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/row.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "core/scanner/upserts/parent_folder.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner::upserts {
namespace {

constexpr std::string_view kAlbumByKeyAndArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id = ?";
constexpr std::string_view kAlbumByKeyNoArtist = "SELECT id FROM album WHERE canonical_title = ? AND artist_id IS NULL";
constexpr std::string_view kCompilationTrackPaths =
    "SELECT al.id, t.file_path FROM album al JOIN track t ON t.album_id = al.id"
    " WHERE al.canonical_title = ? AND al.is_compilation = 1 ORDER BY al.id";
constexpr std::string_view kAlbumGainArtistText =
    "UPDATE album SET album_artist = COALESCE(album_artist, ?),"
    " is_compilation = CASE WHEN ? = 1 OR is_compilation = 1 THEN 1 ELSE 0 END WHERE id = ?";
constexpr std::string_view kAlbumInsert =
    "INSERT INTO album (title, canonical_title, artist_id, year, album_artist, is_compilation, pinyin)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)";

// A track of a compilation of the title, read by column name: a value of another
// type fails the upsert instead of a path spelled by its bytes joining the album.
struct CompilationTrackPath {
    std::int64_t id = 0;
    std::optional<std::string> file_path;
};
constexpr auto describe(wire::Tag<CompilationTrackPath>) {
    using R = CompilationTrackPath;
    return wire::record<R>("CompilationTrackPath", wire::field("id", &R::id), wire::field("file_path", &R::file_path));
}

// The first compilation of this title (lowest id) that has a track in the same
// folder as `file_path`. The walk stops at the first such track, so the columns
// are looked up once and the rows read one by one.
tl::expected<std::optional<std::int64_t>, DatabaseError> compilation_in_folder(db::SqliteConnection& conn,
                                                                               const std::string& key,
                                                                               std::string_view file_path) {
    auto stmt = conn.bound(kCompilationTrackPaths, key);
    if (!stmt) return tl::unexpected(stmt.error());
    const auto columns = db::detail::field_columns<CompilationTrackPath>(**stmt);
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::optional<std::int64_t>{};
        auto track = db::detail::read_row_at<CompilationTrackPath>(**stmt, columns);
        if (!track) return tl::unexpected(std::move(track.error()));
        if (track->file_path && same_parent_dir(*track->file_path, file_path)) return std::optional<std::int64_t>{track->id};
    }
}

}  // namespace

tl::expected<ResolvedAlbumArtist, DatabaseError> resolve_album_artist(std::optional<std::int64_t> fallback_artist,
                                                                      db::SqliteConnection& conn,
                                                                      std::optional<std::string_view> album_artist,
                                                                      std::optional<std::string_view> album_artist_mbid,
                                                                      bool compilation) {
    const std::string_view trimmed = album_artist ? canonical::trim(*album_artist) : std::string_view{};
    if (!trimmed.empty()) {
        auto id = upsert_artist(conn, trimmed, album_artist_mbid);
        if (!id) return tl::unexpected(id.error());
        return ResolvedAlbumArtist{*id, std::string(trimmed)};
    }
    if (compilation) {
        auto id = upsert_artist(conn, kVariousArtists, std::nullopt);
        if (!id) return tl::unexpected(id.error());
        return ResolvedAlbumArtist{*id, std::string(kVariousArtists)};
    }
    return ResolvedAlbumArtist{fallback_artist, std::nullopt};
}

namespace {

// The album artist through the memo: the same name and id always resolve to the
// same row once the first look-up found or made it.
tl::expected<ResolvedAlbumArtist, DatabaseError> resolve_album_artist_memo(UpsertCache* cache,
                                                                          db::SqliteConnection& conn,
                                                                          const AlbumUpsert& input) {
    const auto& album_artist = input.album_artist;
    const std::string_view trimmed = album_artist ? canonical::trim(*album_artist) : std::string_view{};
    const std::string_view name =
        !trimmed.empty() ? trimmed : (input.compilation ? kVariousArtists : std::string_view{});
    if (!cache || name.empty()) {
        return resolve_album_artist(input.fallback_artist, conn, album_artist, input.album_artist_mbid,
                                    input.compilation);
    }
    const std::optional<std::string_view> mbid = !trimmed.empty() ? input.album_artist_mbid : std::nullopt;
    // The reader's key is looked up as it stands; only a key made here, or a
    // new memo entry, is a string of its own.
    std::string made;
    const std::string_view key = !trimmed.empty() && input.album_artist_key
                                     ? *input.album_artist_key
                                     : std::string_view(made = canonical::canonicalize(name));
    if (const auto hit = cache->artists.find(ArtistMemoView{key, mbid}); hit != cache->artists.end()) {
        return ResolvedAlbumArtist{hit->second, std::string(name)};
    }
    auto id = upsert_artist(conn, name, mbid);
    if (!id) return tl::unexpected(id.error());
    if (*id && !key.empty())
        cache->artists.emplace(ArtistMemoKey(std::string(key), mbid ? std::optional<std::string>(*mbid) : std::nullopt),
                               **id);
    return ResolvedAlbumArtist{*id, std::string(name)};
}

// What the memo knows an album row holds after this scan found, made or
// updated it: only what can no longer change through the statements below.
bool album_update_changes_nothing(const AlbumMemo& memo, const std::optional<std::string>& album_artist,
                                  bool compilation) {
    return (!album_artist || memo.has_album_artist) && (!compilation || memo.compilation);
}

void remember_album(UpsertCache& cache, AlbumMemoKey key, std::int64_t id, bool album_artist, bool compilation) {
    AlbumMemo& memo = cache.albums[std::move(key)];
    memo.id = id;
    memo.has_album_artist = memo.has_album_artist || album_artist;
    memo.compilation = memo.compilation || compilation;
}

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album_memo(UpsertCache* cache,
                                                                           db::SqliteConnection& conn,
                                                                           const AlbumUpsert& input) {
    const std::string_view title = canonical::trim(input.title);
    if (title.empty()) return std::optional<std::int64_t>{};
    const std::string key = input.key ? std::string(*input.key) : canonical::canonicalize(title);
    if (key.empty()) return std::optional<std::int64_t>{};

    auto resolved = resolve_album_artist_memo(cache, conn, input);
    if (!resolved) return tl::unexpected(resolved.error());
    const auto& [artist_id, album_artist] = *resolved;

    AlbumMemoKey memo_key{key, artist_id};
    const AlbumMemo* memo = nullptr;
    if (cache) {
        if (const std::uint64_t commits = profile_db::commit_counter(); commits != cache->albums_commit) {
            cache->albums.clear();
            cache->albums_commit = commits;
        }
        if (const auto hit = cache->albums.find(memo_key); hit != cache->albums.end()) memo = &hit->second;
    }
    tl::expected<std::optional<std::int64_t>, DatabaseError> found = std::optional<std::int64_t>{};
    if (memo) {
        found = std::optional<std::int64_t>{memo->id};
    } else {
        found = artist_id ? optional_row_id(conn, kAlbumByKeyAndArtist, key, *artist_id)
                          : optional_row_id(conn, kAlbumByKeyNoArtist, key);
        if (!found) return found;
    }
    // Found by its own title and artist, so the next file of the album finds the
    // same row; a compilation found by folder depends on the file's folder.
    const bool by_key = found->has_value();
    // Only a file that says nothing about its album artist may join a compilation
    // by folder: a blank tag still counts as having said something.
    if (!*found && !input.album_artist && !input.compilation) {
        found = compilation_in_folder(conn, key, input.file_path);
        if (!found) return found;
    }

    const std::int64_t compilation_flag = input.compilation ? 1 : 0;
    if (*found) {
        const bool gains = album_artist || input.compilation;
        if (gains && !(memo && album_update_changes_nothing(*memo, album_artist, input.compilation))) {
            if (auto r = run_bound(conn, kAlbumGainArtistText, album_artist, compilation_flag, **found); !r) {
                return tl::unexpected(r.error());
            }
        }
        if (cache && by_key) {
            remember_album(*cache, std::move(memo_key), **found, album_artist.has_value(), input.compilation);
        }
        return found;
    }

    const std::string pinyin = input.pinyin ? std::string(*input.pinyin) : canonical::pinyin_blob(title).value_or("");
    if (auto r =
            run_bound(conn, kAlbumInsert, title, key, artist_id, input.year, album_artist, compilation_flag, pinyin);
        !r) {
        return tl::unexpected(r.error());
    }
    const std::int64_t inserted = conn.last_insert_rowid();
    if (cache) remember_album(*cache, std::move(memo_key), inserted, album_artist.has_value(), input.compilation);
    return std::optional<std::int64_t>{inserted};
}

}  // namespace

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album(db::SqliteConnection& conn,
                                                                      const AlbumUpsert& input) {
    return upsert_album_memo(nullptr, conn, input);
}

tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_album(UpsertCache& cache,
                                                                      db::SqliteConnection& conn,
                                                                      const AlbumUpsert& input) {
    return upsert_album_memo(&cache, conn, input);
}

}  // namespace larkspin::scanner::upserts
