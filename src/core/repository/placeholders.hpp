#pragma once
// Playlist placeholders: the entries of an imported playlist that the library did
// not hold. After a scan changes the library each placeholder is matched against
// the available tracks again; a match becomes a playlist entry exactly where the
// placeholder stood.
//
// The matching itself (the library index of the playlist import) is passed in,
// so a track that turns up later is recognised exactly as the import would have
// recognised it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::playlist_placeholder {

struct PlaceholderRow {
    std::int64_t id = 0;
    std::int64_t playlist_id = 0;
    std::int64_t position = 0;
    std::int64_t ordinal = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::string> isrc;
    std::optional<std::string> locator;
    std::string source;
    std::int64_t added_at = 0;
};

constexpr auto describe(wire::Tag<PlaceholderRow>) {
    return wire::record<PlaceholderRow>(
        "PlaceholderRow", wire::field("id", &PlaceholderRow::id), wire::field("playlist_id", &PlaceholderRow::playlist_id),
        wire::field("position", &PlaceholderRow::position), wire::field("ordinal", &PlaceholderRow::ordinal),
        wire::field("title", &PlaceholderRow::title), wire::field("artist", &PlaceholderRow::artist),
        wire::field("album", &PlaceholderRow::album), wire::field("duration_ms", &PlaceholderRow::duration_ms),
        wire::field("isrc", &PlaceholderRow::isrc), wire::field("locator", &PlaceholderRow::locator),
        wire::field("source", &PlaceholderRow::source), wire::field("added_at", &PlaceholderRow::added_at));
}
constexpr bool null_reads_zero(wire::Tag<PlaceholderRow>) { return true; }

struct PlaceholderMatch {
    std::int64_t placeholder_id = 0;
    std::int64_t track_id = 0;
    std::int64_t playlist_id = 0;
    bool operator==(const PlaceholderMatch&) const = default;
};

// An available library track in the form the matcher reads; the matcher derives
// its path and file keys itself when some placeholder carries a locator.
struct LibraryCandidate {
    std::int64_t id = 0;  // the track id
    std::string title;
    std::int64_t duration_ms = 0;
    std::string file_path;
    std::vector<std::string> artists;  // in credit order
    std::optional<std::string> isrc;   // normalised; none when the tag does not normalise
};

// Pure computation over the whole library; runs on the caller's (blocking) thread.
// A failure is described by its text.
using Matcher = std::function<tl::expected<std::vector<PlaceholderMatch>, std::string>(
    const std::vector<PlaceholderRow>& placeholders, std::vector<LibraryCandidate> candidates)>;

enum class FillOutcome { PlaceholderGone, AlreadyPresent, Inserted };

// Raises the ordinals of the placeholders at `source_position` above the highest
// at `target_position`, so that once the caller merges the two gaps the target's
// placeholders come first and the source's follow in their old order.
tl::expected<void, DatabaseError> shift_ordinals(db::SqliteConnection& conn, std::int64_t playlist_id,
                                                 std::int64_t target_position, std::int64_t source_position);

// A track left `position`: the placeholders after it join those before it, behind
// them, and every later placeholder moves down one slot.
tl::expected<void, DatabaseError> close_gap(db::SqliteConnection& conn, std::int64_t playlist_id,
                                            std::int64_t position);

// A track moved from `old_position` to `new_position` (the tracks are already
// shifted): the two gaps around its old slot become one, earlier placeholders
// first, and the placeholders between the two places follow the tracks.
tl::expected<void, DatabaseError> move_gap(db::SqliteConnection& conn, std::int64_t playlist_id,
                                           std::int64_t old_position, std::int64_t new_position);

// Every available track, with its artists and its first ISRC custom tag.
repository::Result<std::vector<LibraryCandidate>> candidate_tracks(db::Pool& pool);

// Turns one placeholder into an entry of its playlist at its place, inside the
// caller's transaction.
tl::expected<FillOutcome, DatabaseError> fill_one(db::SqliteConnection& tx, std::int64_t placeholder_id,
                                                  std::int64_t track_id, std::int64_t now);

// Matches every placeholder and applies the matches in one write transaction (all
// or none). Answers the changed playlists, each once, in the order their first
// placeholder was consumed.
repository::Result<std::vector<std::int64_t>> fill_after_scan(db::Pool& pool, std::int64_t now, const Matcher& matcher);

// ISRC in its comparison form: spaces, hyphens and no-break spaces removed, ASCII
// letters upper-cased; none unless exactly 12 ASCII letters and digits remain.
std::optional<std::string> normalize_isrc(std::string_view text);

}  // namespace larkspin::playlist_placeholder

namespace larkspin::playlist_import {

inline constexpr std::string_view kPlaylistChangedEvent = "playlist:changed";

// Which available tracks a library folder holds, cheaply: their number and the
// sum of their ids. Equal before and after a scan, the scan brought nothing new.
struct FolderSignature {
    std::int64_t count = 0;
    std::int64_t id_sum = 0;
    bool operator==(const FolderSignature&) const = default;
};

repository::Result<FolderSignature> folder_signature(db::Pool& pool, std::int64_t folder_id);

// Whether a scan whose counters saw no change still changed the folder: the two
// signatures differ, or only one of them could be read.
bool signature_changed(const repository::Result<FolderSignature>& before,
                       const repository::Result<FolderSignature>& after);

// Runs the fill after a scan; never fails towards the scan: a failure is logged
// as a warning. `playlist_changed`, when given, is called once per changed
// playlist in order (the application sends "playlist:changed" with the id as a
// JSON number); it must not throw.
void fill_placeholders_after_scan(db::Pool& pool, std::int64_t now, const playlist_placeholder::Matcher& matcher,
                                  const std::function<void(std::int64_t)>& playlist_changed);

}  // namespace larkspin::playlist_import
