#pragma once
// An album's year follows its tracks: the year of its first available track that
// has one (by disc, track number, file path without ASCII case, id), or none.
// Neither operation opens a transaction or takes the program's write lock.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <tl/expected.hpp>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"

namespace larkspin::albums {

// The most album ids one recomputing statement names.
inline constexpr std::size_t kYearBatch = 900;

// Recomputes the albums of the folder's tracks (available or not) plus `more`, on
// one connection of the pool; answers the number of albums whose year changed.
repository::Result<std::uint64_t> refresh_album_years(db::Pool& pool, std::int64_t folder_id,
                                                      std::span<const std::int64_t> more);

// Recomputes the given albums (duplicates and order do not matter) on a
// connection or transaction the caller holds, in ascending id groups of
// kYearBatch; groups done before a failure stay applied.
tl::expected<std::uint64_t, DatabaseError> refresh_years_for_albums(db::SqliteConnection& conn,
                                                                   std::span<const std::int64_t> album_ids);

}  // namespace larkspin::albums
