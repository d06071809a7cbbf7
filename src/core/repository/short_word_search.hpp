#pragma once
// The track search by short words (LIKE groups) answers tracks in FOLD order of
// their titles. Rather than testing every track of the library and sorting the
// matches, it reads its candidates from two title indexes (see the migration
// that makes them): the tracks whose titles are printable ASCII in NOCASE order,
// which is FOLD order up to case, stopping after the first `limit` matches and
// those equal to the last of them; and the best `limit` of the other titles,
// sorted under FOLD. The answer is the best `limit` of both.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin {

// The ids of the first `limit` available tracks (at least one) that match every
// term, ordered by title under FOLD and then by the searches' tie order. Run it
// inside one read transaction.
tl::expected<std::vector<std::int64_t>, DatabaseError> short_word_search_ids(db::SqliteConnection& conn,
                                                                             const std::vector<std::string>& terms,
                                                                             std::int64_t limit);

}  // namespace larkspin
