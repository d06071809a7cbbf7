#pragma once
// Finding or creating the artist rows of a track's credit. An artist is one row
// per canonical name, except that two different MusicBrainz ids under one name
// make two rows: the later one is stored under the key followed by " #" and its
// id, so the unique key still holds. A row keeps the spelling of the file that
// created it.
//
// These run their statements in order on the caller's connection (normally inside
// the write transaction it holds), take no lock and never retry: a look-up and
// the insert after it rely on the caller having serialised writers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/credited_artist.hpp"
#include "core/scanner/upserts/upsert_cache.hpp"

namespace larkspin::scanner::upserts {

// The artist row for `name` (trimmed), found by MusicBrainz id first, then by
// canonical key; created when missing. A row without an id that is spelled
// exactly as `name` takes the id. None when the name is blank. An id blank after
// trimming counts as no id.
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_artist(db::SqliteConnection& conn,
                                                                       std::string_view name,
                                                                       std::optional<std::string_view> mbid);

// The artist ids of a joined credit ("A; B"), in credit order without repeats;
// `mbids` are paired with the names only when there is one per name. Blank
// names are skipped; empty when there is no credit. On failure no list is given,
// but memo entries added before it stay.
tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_artists(UpsertCache& cache,
                                                                            db::SqliteConnection& conn,
                                                                            const std::optional<std::string>& credit,
                                                                            const std::vector<std::string>& mbids);

// The same for a credit already split (see credited_artist.hpp).
tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_artists(
    UpsertCache& cache, db::SqliteConnection& conn, const std::vector<CreditedArtist>& artists);

}  // namespace larkspin::scanner::upserts
