#include "core/scanner/upserts/artwork.hpp"

#include "core/base/clock.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::scanner {

namespace {
constexpr std::string_view kUnknownArtworkFormat = "bin";
}  // namespace

std::string_view artwork_source_text(ArtworkSource source) {
    switch (source) {
    case ArtworkSource::Embedded: return "embedded";
    case ArtworkSource::Folder: return "folder";
    case ArtworkSource::Deezer: return "deezer";
    case ArtworkSource::Manual: return "manual";
    }
    return "embedded";
}

namespace upserts {

tl::expected<std::int64_t, DatabaseError> upsert_artwork(db::SqliteConnection& conn, const ArtworkInput& input) {
    auto found = conn.prepare("SELECT id, format FROM artwork WHERE hash = ?");
    if (!found) return tl::unexpected(found.error());
    if (auto bound = found->bind_all(input.hash); !bound) return tl::unexpected(bound.error());
    auto row = found->step();
    if (!row) return tl::unexpected(row.error());
    if (*row) {
        const std::int64_t id = found->column_int64(0);
        const auto format = found->column_text(1);
        if (format == kUnknownArtworkFormat && input.format != kUnknownArtworkFormat) {
            if (auto updated = conn.execute("UPDATE artwork SET format = ? WHERE id = ?", input.format, id); !updated)
                return tl::unexpected(updated.error());
        }
        return id;
    }
    auto inserted = conn.execute("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, ?, ?, ?)",
                                 input.hash, input.format, artwork_source_text(input.source), clock::now_ms());
    if (!inserted) return tl::unexpected(inserted.error());
    return conn.last_insert_rowid();
}

tl::expected<void, DatabaseError> set_track_artwork(db::SqliteConnection& conn, std::int64_t track_id,
                                                    const std::optional<ArtworkInput>& picture) {
    std::optional<std::int64_t> artwork_id;
    if (picture) {
        auto id = upsert_artwork(conn, *picture);
        if (!id) return tl::unexpected(id.error());
        artwork_id = *id;
    }
    // IS NOT also compares NULLs, so an unchanged link (none included) writes nothing.
    return conn.execute("UPDATE track SET artwork_id = ?1 WHERE id = ?2 AND artwork_id IS NOT ?1", artwork_id,
                        track_id);
}

}  // namespace upserts

}  // namespace larkspin::scanner
