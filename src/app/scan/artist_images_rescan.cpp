/*
 * Lists the artists that have no artwork, searches beside their files for a picture and links what
 * it finds, one artist at a time. Connections are taken for short steps only: one for the list,
 * one for each artist's files, and a write transaction for each picture found. The search between
 * them works on plain copies of the paths. "Various Artists" is left out of the list and handled
 * once at the end, and both paths add to the same two counters.
 */
#include "app/scan/artist_images_rescan.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "core/base/blocking_task.hpp"
#include "core/canonical/names.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/artist_images.hpp"
#include "core/scanner/upserts/albums.hpp"
#include "core/scanner/upserts/artist_images.hpp"

namespace larkspin::scan {
namespace {

constexpr std::string_view kArtistRescanLogTarget = "larkspin_lib::commands::scan::artist_images";
constexpr std::string_view kArtistSearchFailed = "artist image search failed: ";

// The rows are read by column name: a value of another type fails the rescan
// rather than becoming a name or a path to search.
struct ArtistWithoutArt {
    std::int64_t id = 0;
    std::string name;
    std::string canonical_name;
};

constexpr auto describe(wire::Tag<ArtistWithoutArt>) {
    using T = ArtistWithoutArt;
    return wire::record<T>("ArtistWithoutArt", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("canonical_name", &T::canonical_name));
}

struct ArtistTrackFile {
    std::string file_path;
};

constexpr auto describe(wire::Tag<ArtistTrackFile>) {
    return wire::record<ArtistTrackFile>("ArtistTrackFile", wire::field("file_path", &ArtistTrackFile::file_path));
}

// "Various Artists" is excluded by its canonical form, or it would be searched here and counted
// again at the end. In SQL a null `canonical_name` is not "different" either, so such rows are
// left out too.
tl::expected<std::vector<ArtistWithoutArt>, DatabaseError> artists_without_art(db::SqliteConnection& conn) {
    auto stmt = conn.prepare("SELECT id, name, canonical_name FROM artist WHERE artwork_id IS NULL AND canonical_name != ?");
    if (!stmt) return tl::unexpected(stmt.error());
    const std::string various = canonical::canonicalize(scanner::upserts::kVariousArtists);
    if (auto bound = stmt->bind_all(various); !bound) return tl::unexpected(bound.error());
    return db::read_rows<ArtistWithoutArt>(*stmt);
}

// The limit bounds the search for an artist with many tracks. No order is given, so which 16 files
// are returned is up to the database.
tl::expected<std::vector<std::string>, DatabaseError> artist_files(db::SqliteConnection& conn, std::int64_t artist) {
    auto stmt = conn.prepare(
        "SELECT t.file_path FROM track t JOIN track_artist ta ON ta.track_id = t.id"
        " WHERE ta.artist_id = ? AND t.is_available = 1 LIMIT 16");
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(artist); !bound) return tl::unexpected(bound.error());
    auto rows = db::read_rows<ArtistTrackFile>(*stmt);
    if (!rows) return tl::unexpected(rows.error());
    std::vector<std::string> files;
    files.reserve(rows->size());
    for (auto& row : *rows) files.push_back(std::move(row.file_path));
    return files;
}

// The transaction covers this one link, and an error from linking returns before the commit.
tl::expected<void, DatabaseError> store_artist_picture(db::Pool& pool, std::int64_t artist,
                                                       const scanner::ArtworkInput& picture) {
    auto tx = write_lock::begin_write(pool, "profile_setting");
    if (!tx) return tl::unexpected(tx.error());
    if (auto linked = scanner::artist_images::link_local_artist_image(**tx, artist, picture); !linked)
        return tl::unexpected(linked.error());
    return tx->commit();
}

}  // namespace

tl::expected<ArtistImageRescanResult, AppError> rescan_local_artist_images(db::Pool& pool,
                                                                          const std::filesystem::path& artwork_folder,
                                                                          const ArtistImageSearch& search) {
    std::error_code ec;
    // The error code form reports a failure as a value instead of throwing; a folder that already
    // exists is no error.
    std::filesystem::create_directories(artwork_folder, ec);
    if (ec) return tl::unexpected(AppError(IoError::from(ec)));

    std::vector<ArtistWithoutArt> artists;
    {
        // The inner scope gives up this connection before the loop starts taking its own.
        auto conn = pool.acquire();
        if (!conn) return tl::unexpected(AppError(conn.error()));
        auto listed = artists_without_art(**conn);
        if (!listed) return tl::unexpected(AppError(listed.error()));
        artists = std::move(*listed);
    }

    // Each listed artist counts as considered from the start, whether or not files or a picture
    // turn up. Five artists with two pictures found, plus a linked "Various Artists", end as 6
    // considered and 3 linked.
    ArtistImageRescanResult summary{static_cast<std::int64_t>(artists.size()), 0};
    // The artists' files share their folders above, the library's root among
    // them: each folder is listed once for the whole rescan.
    scanner::artist_images::FolderImageCache listings;
    for (const auto& artist : artists) {
        std::vector<std::string> files;
        {
            auto conn = pool.acquire();
            if (!conn) return tl::unexpected(AppError(conn.error()));
            auto read = artist_files(**conn, artist.id);
            if (!read) return tl::unexpected(AppError(read.error()));
            files = std::move(*read);
        }
        // The file search holds no database lock: scans and edits interleave.
        auto searched = base::run_blocking_task([&] {
            std::optional<scanner::ArtworkInput> picture;
            for (const auto& file : files) {
                // A search given by the caller replaces the folder search entirely; `listings` is
                // used only by the latter.
                picture = search ? search(file, artist.canonical_name)
                                 : scanner::artist_images::find_artist_image_in(file, artist.canonical_name,
                                                                                artwork_folder, listings);
                // Stops at the first hit, so the remaining files are not searched.
                if (picture) break;
            }
            return picture;
        });
        if (!searched) return tl::unexpected(AppError::other(std::string(kArtistSearchFailed) + searched.error()));
        const auto& picture = *searched;
        // The artist keeps its null artwork and is therefore listed again by the next rescan.
        if (!picture) continue;
        if (auto stored = store_artist_picture(pool, artist.id, *picture); !stored)
            return tl::unexpected(AppError(stored.error()));
        ++summary.linked;
    }

    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    auto various = scanner::artist_images::link_va_artist_image(**conn, artwork_folder);
    if (!various) return tl::unexpected(AppError(CoreError(CoreError::Database{various.error()})));
    // Two levels: an empty outer value leaves both counters alone, while a present one counts as
    // considered and its inner value decides whether it also counts as linked.
    if (*various) {
        ++summary.considered;
        if (**various) ++summary.linked;
    }
    log::info(kArtistRescanLogTarget, "rescan_local_artist_images complete",
              {{"considered", summary.considered}, {"linked", summary.linked}});
    return summary;
}

}  // namespace larkspin::scan
