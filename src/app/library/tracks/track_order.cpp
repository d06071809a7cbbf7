/*
 * Builds the sort clause by looking the key up in a fixed table and joining that row's pieces:
 * null guard, expression with direction, tie-breaks, then source and id. The caller's texts are
 * only compared and never copied into the clause.
 */
#include "app/library/tracks/track_order.hpp"

#include <array>
#include <string_view>

#include "app/library/tracks/track_sort.hpp"

namespace larkspin::library::browse {

namespace {

// The tie-breaks placed between the chosen key and the closing source and id. Title has none,
// since a title tie-break would only repeat it.
enum class TrackOrderTail { Title, Album, None };

struct TrackOrderKey {
    std::string_view key;
    std::string_view expression;
    bool null_guard;  // rows without a value come after all others, in both directions
    SortDirection default_direction;
    TrackOrderTail tail;
};

// The count is written out and must grow with the table: too many rows do not compile, while a
// count set too high leaves blank rows at the end that an empty key would match.
constexpr std::array<TrackOrderKey, 17> kTrackOrderKeys{{
    {"title", "title COLLATE FOLD", false, SortDirection::Asc, TrackOrderTail::None},
    {"album", "sort_album COLLATE NAME", true, SortDirection::Asc, TrackOrderTail::Album},
    {"artist", "sort_artist COLLATE NAME", true, SortDirection::Asc, TrackOrderTail::Title},
    {"year", "year", true, SortDirection::Desc, TrackOrderTail::Title},
    {"codec", "codec COLLATE NOCASE", true, SortDirection::Asc, TrackOrderTail::Title},
    {"rating", "rating", true, SortDirection::Desc, TrackOrderTail::Title},
    {"bitrate", "bitrate", true, SortDirection::Desc, TrackOrderTail::Title},
    {"added_at", "added_at", false, SortDirection::Desc, TrackOrderTail::Title},
    {"channels", "channels", true, SortDirection::Asc, TrackOrderTail::Title},
    {"bit_depth", "bit_depth", true, SortDirection::Desc, TrackOrderTail::Title},
    {"file_size", "file_size", true, SortDirection::Desc, TrackOrderTail::Title},
    {"file_path", "file_path COLLATE NOCASE", true, SortDirection::Asc, TrackOrderTail::Title},
    {"duration_ms", "duration_ms", false, SortDirection::Desc, TrackOrderTail::Title},
    {"disc_number", "disc_number", true, SortDirection::Asc, TrackOrderTail::Title},
    {"sample_rate", "sample_rate", true, SortDirection::Desc, TrackOrderTail::Title},
    {"musical_key", "musical_key COLLATE NOCASE", true, SortDirection::Asc, TrackOrderTail::Title},
    {"track_number", "track_number", true, SortDirection::Asc, TrackOrderTail::Title},
}};

// There is no null guard here, so SQLite lists rows without a sort_artist first, whereas the
// "artist" key puts them last.
constexpr std::string_view kTrackOrderDefault =
    "ORDER BY sort_artist COLLATE NAME,\n"
    "                  sort_album COLLATE NAME,\n"
    "                  disc_number,\n"
    "                  track_number,\n"
    "                  title COLLATE FOLD,\n"
    "                  source,\n"
    "                  id";

}  // namespace

// For example, "year" with "ASC" gives "ORDER BY year IS NULL, year ASC, title COLLATE FOLD,
// source, id"; without a direction the table's DESC is used.
std::string track_order_clause(const std::optional<std::string>& key, const std::optional<std::string>& direction) {
    if (!key) return std::string(kTrackOrderDefault);
    for (const auto& row : kTrackOrderKeys) {
        if (*key != row.key) continue;
        const SortDirection d = parse_direction(direction).value_or(row.default_direction);
        std::string clause = "ORDER BY ";
        if (row.null_guard) {
            // The test yields 0 for a value and 1 for NULL and is itself sorted ascending, so the
            // direction added below cannot bring the NULL rows forward.
            clause += row.expression;
            clause += " IS NULL, ";
        }
        clause += row.expression;
        clause += d == SortDirection::Desc ? " DESC" : " ASC";
        // The direction word belongs to the key alone; tie-breaks stay ascending. With "album" and
        // "desc" the albums run backwards but the tracks inside each still run from the first disc
        // and track upwards.
        if (row.tail == TrackOrderTail::Album) clause += ", sort_artist COLLATE NAME, disc_number, track_number";
        else if (row.tail == TrackOrderTail::Title) clause += ", title COLLATE FOLD";
        clause += ", source, id";
        return clause;
    }
    return std::string(kTrackOrderDefault);
}

}  // namespace larkspin::library::browse
