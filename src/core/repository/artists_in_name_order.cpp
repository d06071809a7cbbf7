/*
 * Loads every artist into a heap keyed by collated name and hands the ids out smallest key first.
 * read() fills the vector and then orders it as a heap once, in linear time. Each take() costs
 * logarithmic time, so a caller that stops early does not pay for a full sort.
 */
#include "core/repository/artists_in_name_order.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/db/row.hpp"

namespace larkspin {

namespace {

constexpr std::string_view kArtists = "SELECT id, canonical_name FROM artist";

// An artist row, read by column name: a name of another type fails the listing
// instead of being ordered under its bytes.
struct ArtistNameRow {
    std::int64_t id = 0;
    std::optional<std::string> canonical_name;
};
constexpr auto describe(wire::Tag<ArtistNameRow>) {
    return wire::record<ArtistNameRow>("ArtistNameRow", wire::field("id", &ArtistNameRow::id),
                                       wire::field("canonical_name", &ArtistNameRow::canonical_name));
}

// The standard heap keeps its largest element in front, so the comparison is reversed to put the
// smallest key there; building and popping must use the same one.
constexpr auto kAfter = [](const auto& a, const auto& b) { return a.first > b.first; };

}  // namespace

tl::expected<ArtistsInNameOrder, DatabaseError> ArtistsInNameOrder::read(db::SqliteConnection& conn) {
    ArtistsInNameOrder out;
    auto stmt = conn.cached(kArtists);
    if (!stmt) return tl::unexpected(stmt.error());
    auto read = db::each_row<ArtistNameRow>(**stmt, [&out](ArtistNameRow&& row) {
        // A null name is ordered as an empty one.
        out.heap_.emplace_back(collation::name_key(row.canonical_name ? std::string_view(*row.canonical_name) : std::string_view()), row.id);
    });
    if (!read) return tl::unexpected(read.error());
    std::make_heap(out.heap_.begin(), out.heap_.end(), kAfter);
    return out;
}

std::int64_t ArtistsInNameOrder::take() {
    std::pop_heap(heap_.begin(), heap_.end(), kAfter);
    const std::int64_t id = heap_.back().second;
    heap_.pop_back();
    return id;
}

}  // namespace larkspin
