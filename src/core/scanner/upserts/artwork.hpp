#pragma once
// The `artwork` rows: one per distinct picture, keyed by the content hash of its
// bytes, and a track's link to its own picture. Every statement runs on the
// caller's connection, normally inside the caller's write transaction; nothing
// is locked or retried here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::scanner {

// Where a picture came from, stored as its text. Pictures from the user or a
// service ("deezer", "manual") are never replaced by one found in a file.
enum class ArtworkSource : std::uint8_t { Embedded, Folder, Deezer, Manual };

// "embedded", "folder", "deezer", "manual".
std::string_view artwork_source_text(ArtworkSource source);

// One picture as its writer offers it.
struct ArtworkInput {
    std::string hash;    // lower-case hex BLAKE3 of the image bytes
    std::string format;  // short lower-case name ("jpg", "png"); "bin" when unrecognised
    ArtworkSource source = ArtworkSource::Embedded;

    bool operator==(const ArtworkInput&) const = default;
};

namespace upserts {

// The id of the row for `input.hash`, created when missing. An existing row keeps
// its source and creation time; only a format of "bin" is upgraded to a known one.
tl::expected<std::int64_t, DatabaseError> upsert_artwork(db::SqliteConnection& conn, const ArtworkInput& input);

// Points the track at `picture` (or at none), writing only when the link changes.
tl::expected<void, DatabaseError> set_track_artwork(db::SqliteConnection& conn, std::int64_t track_id,
                                                    const std::optional<ArtworkInput>& picture);

}  // namespace upserts

}  // namespace larkspin::scanner
