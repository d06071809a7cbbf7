#pragma once
// Finding or creating genre rows: one row per canonical name, named after its
// first sighting. Same calling rules as the artist upserts: the caller's
// connection and write transaction, no lock of their own, no retry.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"
#include "core/scanner/upserts/upsert_cache.hpp"

namespace larkspin::scanner::upserts {

// The genre row for `name` (trimmed); none when it is blank.
tl::expected<std::optional<std::int64_t>, DatabaseError> upsert_genre(db::SqliteConnection& conn,
                                                                      std::string_view name);

// The genre ids of `names`, in list order without repeats; blank names skipped.
tl::expected<std::vector<std::int64_t>, DatabaseError> upsert_track_genres(UpsertCache& cache,
                                                                           db::SqliteConnection& conn,
                                                                           const std::vector<std::string>& names);

}  // namespace larkspin::scanner::upserts
