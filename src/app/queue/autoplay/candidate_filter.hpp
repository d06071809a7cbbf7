#pragma once
// The conditions every auto-play candidate query adds after its WHERE clause on
// "track t": the track is available, not queued already, optionally not played
// recently, and not one of the tracks chosen so far. Only the number of
// parameters goes into the text; every value is bound.
#include <cstddef>
#include <string>

namespace larkspin::autoplay {

// The caller binds the earliest play time to leave out (when `exclude_recent`)
// before the `excluded_count` excluded track ids.
std::string candidate_filter(std::size_t excluded_count, bool exclude_recent);

}  // namespace larkspin::autoplay
