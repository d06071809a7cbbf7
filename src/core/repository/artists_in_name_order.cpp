#include "core/repository/artists_in_name_order.hpp"

#include <algorithm>
#include <string_view>

namespace larkspin {

namespace {

constexpr std::string_view kArtists = "SELECT id, canonical_name FROM artist";

constexpr auto kAfter = [](const auto& a, const auto& b) { return a.first > b.first; };

}  // namespace

tl::expected<ArtistsInNameOrder, DatabaseError> ArtistsInNameOrder::read(db::SqliteConnection& conn) {
    ArtistsInNameOrder out;
    auto stmt = conn.cached(kArtists);
    if (!stmt) return tl::unexpected(stmt.error());
    for (;;) {
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) break;
        out.heap_.emplace_back(collation::name_key((*stmt)->column_text(1).value_or("")), (*stmt)->column_int64(0));
    }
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
