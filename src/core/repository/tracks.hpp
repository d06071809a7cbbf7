#pragma once
// Read queries over the tracks of a profile database that answer with TrackDto
// records or track ids. No request text ever becomes part of a statement: the
// order keys pick a clause from a fixed table and every value is bound.
//
// Blocking: each call borrows one connection of the pool for one statement.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"
#include "core/repository/track_dto.hpp"

namespace larkspin {

enum class TrackOrder { Default, Title, Artist, Album, Duration, Year, AddedAt, Rating };
enum class SortDirection { Asc, Desc };
enum class TrackSource { Folder, Album, Artist };

// The terms of a quick search (at least one, none holding a double quote or white
// space) and whether one of them has fewer than three characters.
struct SearchTerms {
    std::vector<std::string> terms;
    bool has_short_term = false;
};

// Filters of `list`; an absent value does not filter.
struct TrackFilter {
    std::optional<std::int64_t> library_id;
    std::optional<std::int64_t> artist_id;
};

// A window of a listing: at most `limit` rows after skipping `offset`.
struct RowWindow {
    std::int64_t limit = 500;
    std::int64_t offset = 0;
};

class TrackRepository {
public:
    explicit TrackRepository(db::Pool& pool) : pool_(pool) {}

    // The track, available or not; none for an unknown id.
    repository::Result<std::optional<TrackDto>> get(std::int64_t id) const;

    // Every matching available track in the key's order (the direction defaults per
    // key; Default ignores it).
    repository::Result<std::vector<TrackDto>> list(const TrackFilter& filter, TrackOrder order,
                                                   std::optional<SortDirection> direction) const;

    // One window of that listing. Ties are broken by track id so consecutive
    // windows neither repeat nor skip a track.
    repository::Result<std::vector<TrackDto>> list_window(const TrackFilter& filter, TrackOrder order,
                                                          std::optional<SortDirection> direction,
                                                          RowWindow window) const;

    // At most `limit` (at least 1) available tracks matching every term: through the
    // search index by relevance when all terms have three characters or more, else
    // by literal substring over titles, names and pinyin, ordered by title.
    repository::Result<std::vector<TrackDto>> search(const SearchTerms& terms, std::int64_t limit) const;

    // Available liked tracks, most recently liked first.
    repository::Result<std::vector<TrackDto>> liked_tracks() const;
    // Every liked track id, available or not, most recently liked first.
    repository::Result<std::vector<std::int64_t>> liked_track_ids() const;
    // The playlist's available tracks in playlist order.
    repository::Result<std::vector<TrackDto>> playlist_tracks(std::int64_t playlist_id) const;
    // The source's available track ids in play order.
    repository::Result<std::vector<std::int64_t>> source_track_ids(TrackSource source, std::int64_t id) const;
    // The track's file path; none for an unknown id.
    repository::Result<std::optional<std::string>> file_path(std::int64_t id) const;

private:
    db::Pool& pool_;
};

namespace track_sql {

// The whole statement of `list`: parameter 1 the library, 2 the artist (each NULL
// for any). Callers that read its rows into their own records run this text, so
// the plan, and with it the order of tied rows, stays the one of `list`.
const std::string& full_list_sql(TrackOrder order, std::optional<SortDirection> direction);

// Ids as a JSON array ("[1,2,3]"), the one parameter by which statements read a
// list of tracks through json_each, in its order.
std::string id_array_json(const std::vector<std::int64_t>& ids);

// The track records of the ids in parameter 1 (id_array_json), in the array's
// order; ids of no track are left out.
const std::string& by_ids_sql();

// The ORDER BY clause of `list` for a key and an optional direction (fixed texts).
std::string_view order_clause(TrackOrder order, std::optional<SortDirection> direction);

}  // namespace track_sql

}  // namespace larkspin
