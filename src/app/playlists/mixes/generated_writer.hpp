#pragma once
// The one writer of generated smart playlists (daily mixes, On Repeat, themed
// mixes, release radar). A generated playlist is found again by a marker inside
// its stored rules text, never by a remembered id. None of these emits an event.
// Blocking SQLite work: run on the blocking pool.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/paths.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::mixes {

struct GeneratedPlaylist {
    std::string name;
    std::string description;
    std::string marker;  // found anywhere inside smart_rules
    std::optional<std::string> cover_hash;
    std::string rules_json;
    std::int64_t position = 0;
    std::vector<std::int64_t> track_ids;
};

// Updates the playlist the marker finds (keeping its id, colour and icon) or
// creates it, and replaces its tracks, in one write transaction.
tl::expected<std::int64_t, DatabaseError> write_generated_playlist(db::Pool& pool, const GeneratedPlaylist& playlist);

// One candidate picture of a generated playlist's cover, read by column name: a
// value of another type fails the query, which then gives no cover pictures.
struct CoverArtworkRow {
    std::int64_t track_id = 0;
    std::string hash;
    std::string format;
};
constexpr auto describe(wire::Tag<CoverArtworkRow>) {
    using R = CoverArtworkRow;
    return wire::record<R>("CoverArtworkRow", wire::field("track_id", &R::track_id), wire::field("hash", &R::hash),
                           wire::field("format", &R::format));
}

// Album (else track) artwork files of the tracks, in track order, at most `limit`,
// repeats kept; files missing on disk are passed over. Never fails: a failed query
// is logged and gives none.
std::vector<std::filesystem::path> cover_artworks(db::Pool& pool, const std::vector<std::int64_t>& track_ids,
                                                  const ArtworkTarget& target, std::size_t limit);

// The id of the generated playlist whose rules carry the marker; none when there is none.
tl::expected<std::optional<std::int64_t>, DatabaseError> find_by_marker(db::Pool& pool, const std::string& marker);

// Deletes every generated playlist whose rules carry the marker (their tracks go by cascade).
tl::expected<void, DatabaseError> delete_by_marker(db::Pool& pool, const std::string& marker);
tl::expected<void, DatabaseError> delete_daily_mix_slot(db::Pool& pool, std::uint8_t slot);

// The marker of one daily mix slot.
std::string daily_mix_marker(std::uint8_t slot);

}  // namespace larkspin::mixes
