/*
 * Chooses a sort order from fixed tables, given an optional key and direction. The clause
 * functions each pair one table with its default text and pass through browse_order_pick, which
 * asks browse_order_choose for the row and turns it into SQL. album_order stops one step earlier
 * and answers an enum and a flag instead of text. The tables and defaults are constants, so the
 * returned views stay valid for the whole run and no state is shared between calls.
 */
#include "app/library/browse/order_clauses.hpp"

#include <array>
#include <cstddef>

#include "core/base/strings.hpp"

namespace larkspin::library::browse {

namespace {

enum class BrowseOrderDirection { Ascending, Descending };

struct BrowseOrderChoice {
    std::string_view key;
    BrowseOrderDirection default_direction;
    std::string_view ascending;
    std::string_view descending;
};

// An absent direction and an unrecognised one both give nullopt, so the caller handles them alike:
// "descending" counts no more than no direction at all.
std::optional<BrowseOrderDirection> browse_order_direction(const std::optional<std::string>& direction) {
    if (!direction) return std::nullopt;
    // Only the ASCII capitals fold, so "DESC" and "dEsC" count and nothing outside ASCII does.
    if (base::equals_lower_ascii(*direction, "desc")) return BrowseOrderDirection::Descending;
    if (base::equals_lower_ascii(*direction, "asc")) return BrowseOrderDirection::Ascending;
    return std::nullopt;
}

// The pointer refers into the table that was searched, so that table must outlive the pick; the
// namespace constants do. The descending flag means something only when choice is set.
struct BrowseOrderPick {
    const BrowseOrderChoice* choice = nullptr;  // none: the table's default order
    bool descending = false;
};

// Keys are compared exactly, unlike directions: "year" matches but "Year" does not. When no key
// matches, the direction is dropped as well, so an unknown key with "desc" still gives the default
// order.
template <std::size_t N>
BrowseOrderPick browse_order_choose(const std::array<BrowseOrderChoice, N>& table, const std::optional<std::string>& key,
                                    const std::optional<std::string>& direction) {
    if (!key) return {};
    for (const auto& choice : table) {
        if (choice.key != *key) continue;
        // With "year" and no direction this takes the row's Descending; with "year" and "ASC" the
        // caller's choice wins.
        const BrowseOrderDirection chosen = browse_order_direction(direction).value_or(choice.default_direction);
        return {&choice, chosen == BrowseOrderDirection::Descending};
    }
    return {};
}

// With kAlbumOrders, key "title" and direction "desc", the result is "ORDER BY al.canonical_title
// COLLATE NAME DESC"; with no key it is the fallback, unchanged.
template <std::size_t N>
std::string_view browse_order_pick(const std::array<BrowseOrderChoice, N>& table, std::string_view fallback,
                              const std::optional<std::string>& key, const std::optional<std::string>& direction) {
    const BrowseOrderPick pick = browse_order_choose(table, key, direction);
    if (!pick.choice) return fallback;
    return pick.descending ? pick.choice->descending : pick.choice->ascending;
}

// MIN(t.added_at) is an aggregate, so the query that takes this clause has to group its tracks by
// album. A key added here also needs a branch in album_order.
constexpr std::array<BrowseOrderChoice, 4> kAlbumOrders{{
    {"added_at", BrowseOrderDirection::Descending, "ORDER BY MIN(t.added_at) ASC", "ORDER BY MIN(t.added_at) DESC"},
    {"year", BrowseOrderDirection::Descending, "ORDER BY al.year ASC, al.canonical_title COLLATE NAME",
     "ORDER BY al.year DESC, al.canonical_title COLLATE NAME"},
    {"artist", BrowseOrderDirection::Ascending,
     "ORDER BY ar.canonical_name COLLATE NAME ASC, al.canonical_title COLLATE NAME",
     "ORDER BY ar.canonical_name COLLATE NAME DESC, al.canonical_title COLLATE NAME"},
    {"title", BrowseOrderDirection::Ascending, "ORDER BY al.canonical_title COLLATE NAME ASC",
     "ORDER BY al.canonical_title COLLATE NAME DESC"},
}};
// Sorts the same way as "artist" ascending, since ASC is SQL's default; the line break inside the
// text is plain whitespace to SQL.
constexpr std::string_view kAlbumDefaultOrder =
    "ORDER BY ar.canonical_name COLLATE NAME,\n                  al.canonical_title COLLATE NAME";

// Keeps the keys and default directions of kAlbumOrders, because album_order reads only that table
// yet speaks for this listing too. A change to one belongs in both.
constexpr std::array<BrowseOrderChoice, 4> kLibraryAlbumOrders{{
    {"added_at", BrowseOrderDirection::Descending, "ORDER BY added_at ASC", "ORDER BY added_at DESC"},
    {"year", BrowseOrderDirection::Descending, "ORDER BY year ASC, sort_title COLLATE NAME",
     "ORDER BY year DESC, sort_title COLLATE NAME"},
    {"artist", BrowseOrderDirection::Ascending, "ORDER BY sort_artist COLLATE NAME ASC, sort_title COLLATE NAME",
     "ORDER BY sort_artist COLLATE NAME DESC, sort_title COLLATE NAME"},
    {"title", BrowseOrderDirection::Ascending, "ORDER BY sort_title COLLATE NAME ASC",
     "ORDER BY sort_title COLLATE NAME DESC"},
}};
constexpr std::string_view kLibraryAlbumDefaultOrder = "ORDER BY sort_artist COLLATE NAME, sort_title COLLATE NAME";

// Artists with equal counts fall back to name order, ascending in both directions: two artists
// with 12 albums each keep their relative places when the direction is flipped.
constexpr std::array<BrowseOrderChoice, 3> kArtistOrders{{
    {"name", BrowseOrderDirection::Ascending, "ORDER BY ar.canonical_name COLLATE NAME ASC",
     "ORDER BY ar.canonical_name COLLATE NAME DESC"},
    {"albums_count", BrowseOrderDirection::Descending, "ORDER BY album_count ASC, ar.canonical_name COLLATE NAME",
     "ORDER BY album_count DESC, ar.canonical_name COLLATE NAME"},
    {"tracks_count", BrowseOrderDirection::Descending, "ORDER BY track_count ASC, ar.canonical_name COLLATE NAME",
     "ORDER BY track_count DESC, ar.canonical_name COLLATE NAME"},
}};
constexpr std::string_view kArtistDefaultOrder = "ORDER BY ar.canonical_name COLLATE NAME";

// Same keys and defaults as kArtistOrders, but the names sort on the sort_name result column
// instead of ar.canonical_name.
constexpr std::array<BrowseOrderChoice, 3> kLibraryArtistOrders{{
    {"name", BrowseOrderDirection::Ascending, "ORDER BY sort_name COLLATE NAME ASC", "ORDER BY sort_name COLLATE NAME DESC"},
    {"albums_count", BrowseOrderDirection::Descending, "ORDER BY album_count ASC, sort_name COLLATE NAME",
     "ORDER BY album_count DESC, sort_name COLLATE NAME"},
    {"tracks_count", BrowseOrderDirection::Descending, "ORDER BY track_count ASC, sort_name COLLATE NAME",
     "ORDER BY track_count DESC, sort_name COLLATE NAME"},
}};
constexpr std::string_view kLibraryArtistDefaultOrder = "ORDER BY sort_name COLLATE NAME";

}  // namespace

std::string_view album_order_clause(const std::optional<std::string>& key, const std::optional<std::string>& direction) {
    return browse_order_pick(kAlbumOrders, kAlbumDefaultOrder, key, direction);
}

AlbumOrder album_order(const std::optional<std::string>& key, const std::optional<std::string>& direction) {
    const BrowseOrderPick pick = browse_order_choose(kAlbumOrders, key, direction);
    // Gives AlbumOrderKey::Default with descending false, even when a direction was sent.
    if (!pick.choice) return {};
    // The table's keys, one to one.
    const std::string_view chosen = pick.choice->key;
    // The last branch takes whatever is left as Title without comparing it, which holds while
    // "title" is the table's only other key.
    const AlbumOrderKey order_key = chosen == "added_at" ? AlbumOrderKey::AddedAt
                                    : chosen == "year"   ? AlbumOrderKey::Year
                                    : chosen == "artist" ? AlbumOrderKey::Artist
                                                         : AlbumOrderKey::Title;
    return {order_key, pick.descending};
}

std::string_view library_album_order_clause(const std::optional<std::string>& key,
                                            const std::optional<std::string>& direction) {
    return browse_order_pick(kLibraryAlbumOrders, kLibraryAlbumDefaultOrder, key, direction);
}

std::string_view artist_order_clause(const std::optional<std::string>& key,
                                     const std::optional<std::string>& direction) {
    return browse_order_pick(kArtistOrders, kArtistDefaultOrder, key, direction);
}

std::string_view library_artist_order_clause(const std::optional<std::string>& key,
                                             const std::optional<std::string>& direction) {
    return browse_order_pick(kLibraryArtistOrders, kLibraryArtistDefaultOrder, key, direction);
}

}  // namespace larkspin::library::browse
