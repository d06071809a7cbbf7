#pragma once
// Every artist of the library, handed out one at a time in NAME order of their
// canonical names, for listings in browse order that walk the tracks artist by
// artist and stop once they have enough, rather than sorting every track under
// NAME. Canonical names are unique, so the order is total.
#include <cstdint>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/collation.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin {

class ArtistsInNameOrder {
public:
    // Reads every artist (blocking).
    static tl::expected<ArtistsInNameOrder, DatabaseError> read(db::SqliteConnection& conn);

    bool empty() const noexcept { return heap_.empty(); }
    std::size_t size() const noexcept { return heap_.size(); }
    // The id of the next artist in NAME order; not on an empty set.
    std::int64_t take();

private:
    // A min-heap; keys are computed once per artist, as the heap compares each
    // name many times.
    std::vector<std::pair<collation::NameKey, std::int64_t>> heap_;
};

}  // namespace larkspin
