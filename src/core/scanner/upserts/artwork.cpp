/*
 * Finds or creates the artwork row for a picture's hash and points tracks at it. set_track_artwork
 * calls upsert_artwork first, because the link needs the row's id, and without a picture goes
 * straight to clearing the link. An error in either step is returned at once, so a track is not
 * relinked when its picture could not be stored.
 */
#include "core/scanner/upserts/artwork.hpp"

#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/row_id.hpp"

namespace larkspin::scanner {

namespace {
constexpr std::string_view kUnknownArtworkFormat = "bin";

// Read by column name: a format stored as another type fails the upsert instead
// of reading as no format.
struct StoredArtwork {
    std::int64_t id = 0;
    std::string format;
};
constexpr auto describe(wire::Tag<StoredArtwork>) {
    return wire::record<StoredArtwork>("StoredArtwork", wire::field("id", &StoredArtwork::id),
                                       wire::field("format", &StoredArtwork::format));
}
}  // namespace

std::string_view artwork_source_text(ArtworkSource source) {
    switch (source) {
    case ArtworkSource::Embedded: return "embedded";
    case ArtworkSource::Folder: return "folder";
    case ArtworkSource::Deezer: return "deezer";
    case ArtworkSource::Manual: return "manual";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers that
    // check switches can report an enumerator added later.
    return "embedded";
}

namespace upserts {

tl::expected<std::int64_t, DatabaseError> upsert_artwork(db::SqliteConnection& conn, const ArtworkInput& input) {
    // Cached: a scan looks up the picture of every file it writes.
    std::optional<StoredArtwork> stored;
    {
        // The look-up's handle ends with this block, before the UPDATE or INSERT below; what they
        // need is moved out to `stored`.
        auto found = conn.bound("SELECT id, format FROM artwork WHERE hash = ?", input.hash);
        if (!found) return tl::unexpected(found.error());
        auto row = (*found)->step();
        if (!row) return tl::unexpected(row.error());
        if (*row) {
            auto read = db::read_row<StoredArtwork>(**found);
            if (!read) return tl::unexpected(read.error());
            stored = std::move(*read);
        }
    }
    if (stored) {
        // Stored "bin" and offered "jpg" becomes "jpg"; stored "png" and offered "jpg" stays
        // "png"; "bin" offered for "bin" writes nothing.
        if (stored->format == kUnknownArtworkFormat && input.format != kUnknownArtworkFormat) {
            if (auto updated = run_bound(conn, "UPDATE artwork SET format = ? WHERE id = ?", input.format, stored->id);
                !updated)
                return tl::unexpected(updated.error());
        }
        return stored->id;
    }
    auto inserted = run_bound(conn, "INSERT INTO artwork (hash, format, source, created_at) VALUES (?, ?, ?, ?)",
                              input.hash, input.format, artwork_source_text(input.source), clock::now_ms());
    if (!inserted) return tl::unexpected(inserted.error());
    return conn.last_insert_rowid();
}

tl::expected<void, DatabaseError> set_track_artwork(db::SqliteConnection& conn, std::int64_t track_id,
                                                    const std::optional<ArtworkInput>& picture) {
    // Left empty when there is no picture, which sets the track's link to NULL below.
    std::optional<std::int64_t> artwork_id;
    if (picture) {
        auto id = upsert_artwork(conn, *picture);
        if (!id) return tl::unexpected(id.error());
        artwork_id = *id;
    }
    // IS NOT also compares NULLs, so an unchanged link (none included) writes nothing.
    return run_bound(conn, "UPDATE track SET artwork_id = ?1 WHERE id = ?2 AND artwork_id IS NOT ?1", artwork_id,
                     track_id);
}

}  // namespace upserts

}  // namespace larkspin::scanner
