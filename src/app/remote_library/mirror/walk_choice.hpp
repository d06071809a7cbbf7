#pragma once
// Which albums and tracks the walk must fetch: pure functions of what the
// mirror holds and what the server listed.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace larkspin::remote_library::mirror {

struct StoredAlbum {
    std::int64_t song_count = 0;
    bool mirrored = false;  // mirrored_at is set
};
// From "SELECT remote_id, song_count, mirrored_at FROM remote_album", read once per walk.
using StoredAlbums = std::unordered_map<std::string, StoredAlbum>;
using IdSet = std::unordered_set<std::string>;

// False only for an album stored with a stamp and the listed song count (as
// listed, before any clamping).
bool album_is_stale(const StoredAlbums& stored, const std::string& album_id, std::int64_t listed_song_count);

// True for an id the mirror does not hold (`held`), or holds with an open clip
// state (`clip_open`).
bool track_needs_fetch(const IdSet& held, const IdSet& clip_open, const std::string& track_id);

// Every swept id that track_needs_fetch picks, in no particular order.
std::vector<std::string> to_fetch(const IdSet& swept, const IdSet& held, const IdSet& clip_open);

}  // namespace larkspin::remote_library::mirror
