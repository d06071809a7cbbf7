#pragma once
// Deezer searches for the pictures of similar artists: one search per name, at
// most kPictureSearchesInFlight at a time, each answered as it finishes.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/deezer/records.hpp"
#include "core/metadata/deezer_client.hpp"

namespace larkspin::similar {

inline constexpr std::size_t kPictureSearchesInFlight = 12;

struct PictureSearch {
    std::string key;                               // canonical::canonicalize of the searched name
    std::optional<deezer::DeezerArtistHit> hit;    // the first hit with the same key
};

// Searches Deezer for each name on threads of its own (joined before it returns)
// and calls `on_result` on the calling thread once per name, in the order the
// searches finish. A failed search is logged and answers no hit. Blocking.
// Threads of its own because the HTTP client holds a thread for each request:
// on the shared blocking pool, which is already running the calling command and
// has only a few threads, the twelve searches would run one after another.
void lookup_deezer_pictures(const metadata::DeezerClient& client, const std::vector<std::string>& names,
                            const std::function<void(PictureSearch)>& on_result);

}  // namespace larkspin::similar
