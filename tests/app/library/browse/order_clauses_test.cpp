// The album and artist ORDER BY clauses: key × direction → the exact text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/library/browse/order_clauses.hpp"

namespace larkspin::library::browse {
namespace {

using Clause = std::string_view (*)(const std::optional<std::string>&, const std::optional<std::string>&);

// One row of the table: calling clause with key and direction has to give expected, character for
// character, spaces and line breaks included. Key and direction are optionals so that a row can
// tell a value that was not sent from an empty string; the rows with "" for either one rely on
// that.
struct OrderCase {
    // The four builders share one signature, so a plain function pointer can hold whichever one a
    // row tests. The view it returns is compared after the call has ended, so it has to point at
    // text that outlives the call.
    Clause clause;
    // Matched with its exact case, unlike the direction: "title" chooses an order, while "Title"
    // falls back to the default one.
    std::optional<std::string> key;
    // Matched as a whole word with ASCII case folded: "dEsC" counts as desc, but " desc", "desc "
    // and "descending" do not. An unknown direction leaves the key its own default, so "down"
    // gives ASC for title and "sideways" gives DESC for albums_count.
    std::optional<std::string> direction;
    // A view is enough here, because the rows point at string literals, which live as long as the
    // program.
    std::string_view expected;
};

// Expected for a missing, empty or unknown album key, whatever the direction: no key with "desc"
// still gives this text. The line break and the indent after it are part of what is compared.
const std::string_view kAlbumDefault =
    "ORDER BY ar.canonical_name COLLATE NAME,\n                  al.canonical_title COLLATE NAME";
// Converts to either optional field, which keeps the rows below short.
const std::nullopt_t none = std::nullopt;

// Years, added times and counts run DESC when no direction is sent, names and titles ASC, so both
// kinds need a row without a direction.
TEST(OrderClausesTest, EachKeyAndDirectionChoosesItsClause) {
    // A new key or a changed clause needs its row here. The artist keys are "albums_count" and
    // "tracks_count", while the columns sorted on are album_count and track_count; a column's name
    // sent as the key gets the default order, as two of the rows show.
    const std::vector<OrderCase> cases = {
        // Albums.
        {album_order_clause, "added_at", none, "ORDER BY MIN(t.added_at) DESC"},
        {album_order_clause, "added_at", "asc", "ORDER BY MIN(t.added_at) ASC"},
        {album_order_clause, "year", none, "ORDER BY al.year DESC, al.canonical_title COLLATE NAME"},
        {album_order_clause, "year", "ASC", "ORDER BY al.year ASC, al.canonical_title COLLATE NAME"},
        {album_order_clause, "artist", none,
         "ORDER BY ar.canonical_name COLLATE NAME ASC, al.canonical_title COLLATE NAME"},
        {album_order_clause, "artist", "dEsC",
         "ORDER BY ar.canonical_name COLLATE NAME DESC, al.canonical_title COLLATE NAME"},
        {album_order_clause, "title", "DESC", "ORDER BY al.canonical_title COLLATE NAME DESC"},
        {album_order_clause, "title", "down", "ORDER BY al.canonical_title COLLATE NAME ASC"},
        {album_order_clause, "title", " desc", "ORDER BY al.canonical_title COLLATE NAME ASC"},
        {album_order_clause, "title", "desc ", "ORDER BY al.canonical_title COLLATE NAME ASC"},
        {album_order_clause, "title", "descending", "ORDER BY al.canonical_title COLLATE NAME ASC"},
        {album_order_clause, "year", "", "ORDER BY al.year DESC, al.canonical_title COLLATE NAME"},
        // Only ASCII capitals fold: a dotless capital I is not an i.
        {album_order_clause, "year", "\xC4\xB0" "sc", "ORDER BY al.year DESC, al.canonical_title COLLATE NAME"},
        {album_order_clause, none, "desc", kAlbumDefault},
        {album_order_clause, "Title", none, kAlbumDefault},
        {album_order_clause, "", "asc", kAlbumDefault},
        // Library albums.
        {library_album_order_clause, "added_at", none, "ORDER BY added_at DESC"},
        {library_album_order_clause, "added_at", "asc", "ORDER BY added_at ASC"},
        {library_album_order_clause, "year", none, "ORDER BY year DESC, sort_title COLLATE NAME"},
        {library_album_order_clause, "year", "asc", "ORDER BY year ASC, sort_title COLLATE NAME"},
        {library_album_order_clause, "artist", none, "ORDER BY sort_artist COLLATE NAME ASC, sort_title COLLATE NAME"},
        {library_album_order_clause, "artist", "desc",
         "ORDER BY sort_artist COLLATE NAME DESC, sort_title COLLATE NAME"},
        {library_album_order_clause, "title", none, "ORDER BY sort_title COLLATE NAME ASC"},
        {library_album_order_clause, "title", "DESC", "ORDER BY sort_title COLLATE NAME DESC"},
        {library_album_order_clause, "name", "desc", "ORDER BY sort_artist COLLATE NAME, sort_title COLLATE NAME"},
        {library_album_order_clause, none, none, "ORDER BY sort_artist COLLATE NAME, sort_title COLLATE NAME"},
        // Artists.
        {artist_order_clause, "name", none, "ORDER BY ar.canonical_name COLLATE NAME ASC"},
        {artist_order_clause, "name", "DESC", "ORDER BY ar.canonical_name COLLATE NAME DESC"},
        {artist_order_clause, "albums_count", none, "ORDER BY album_count DESC, ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "albums_count", "asc", "ORDER BY album_count ASC, ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "albums_count", "sideways",
         "ORDER BY album_count DESC, ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "tracks_count", none, "ORDER BY track_count DESC, ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "tracks_count", "Asc", "ORDER BY track_count ASC, ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "album_count", none, "ORDER BY ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "track_count", "asc", "ORDER BY ar.canonical_name COLLATE NAME"},
        {artist_order_clause, "Name", none, "ORDER BY ar.canonical_name COLLATE NAME"},
        {artist_order_clause, none, "desc", "ORDER BY ar.canonical_name COLLATE NAME"},
        // Library artists.
        {library_artist_order_clause, "name", none, "ORDER BY sort_name COLLATE NAME ASC"},
        {library_artist_order_clause, "name", "desc", "ORDER BY sort_name COLLATE NAME DESC"},
        {library_artist_order_clause, "albums_count", none, "ORDER BY album_count DESC, sort_name COLLATE NAME"},
        {library_artist_order_clause, "albums_count", "ASC", "ORDER BY album_count ASC, sort_name COLLATE NAME"},
        {library_artist_order_clause, "tracks_count", none, "ORDER BY track_count DESC, sort_name COLLATE NAME"},
        {library_artist_order_clause, "tracks_count", "asc", "ORDER BY track_count ASC, sort_name COLLATE NAME"},
        {library_artist_order_clause, "year", "asc", "ORDER BY sort_name COLLATE NAME"},
        {library_artist_order_clause, none, "desc", "ORDER BY sort_name COLLATE NAME"},
    };
    // A mismatch does not stop the loop, so one run reports each row that differs.
    for (const auto& c : cases) {
        EXPECT_EQ(c.clause(c.key, c.direction), c.expected)
            << "key " << c.key.value_or("<none>") << " direction " << c.direction.value_or("<none>");
    }
}

}  // namespace
}  // namespace larkspin::library::browse
