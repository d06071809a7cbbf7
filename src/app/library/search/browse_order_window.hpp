#pragma once
// The first tracks of an advanced search in browse order (primary artist,
// album, disc, track, title) without sorting every passing track of the library
// under NAME: that order groups the tracks by primary artist (no artist first),
// so the artists are taken in NAME order, in growing batches, and only the
// tracks of a batch are tested and sorted, until the window is full.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/library/search/advanced_search.hpp"
#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::library::track_search {

// The ids of the first `limit` available tracks that pass `conditions` (not in
// full-text mode), in browse order. Run it inside one read transaction, so the
// batches see one state of the library.
tl::expected<std::vector<std::int64_t>, DatabaseError> browse_order_ids(db::SqliteConnection& conn,
                                                                        const AdvancedSearchConditions& conditions,
                                                                        std::size_t limit);

}  // namespace larkspin::library::track_search
