#pragma once
// A track's artist names as the listening services get them: in credit
// position order, joined in SQL with U+001F and split here. Blocking.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scrobbler {

// The names of a U+001F-joined list, empty pieces kept; none gives no names.
std::vector<std::string> split_artist_names(const std::optional<std::string>& joined);

// The track's artists, empty when it has none (or no such track).
tl::expected<std::vector<std::string>, DatabaseError> track_artists(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::scrobbler
