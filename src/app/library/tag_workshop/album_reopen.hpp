#pragma once
// After a batch rewrote albums' files, their MusicBrainz enrichment decisions
// may no longer fit the files: each decision is reopened unless it is applied
// to the very release the batch's identifiers came from. Blocking.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::tag_workshop {

// For each album in order: no decision, or one applied with `release_mbid`, is
// left; any other decision is forgotten (one write transaction per album).
// True when any was. A database error ends the walk; albums already handled
// stay handled.
tl::expected<bool, DatabaseError> reopen_album_matches(db::Pool& pool, std::span<const std::int64_t> album_ids,
                                                       const std::optional<std::string>& release_mbid);

}  // namespace larkspin::tag_workshop
