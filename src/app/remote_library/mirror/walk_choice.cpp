/*
 * Picks what a catalogue walk fetches by lookups in data already gathered; to_fetch applies the
 * per-track rule to each swept id.
 */
#include "app/remote_library/mirror/walk_choice.hpp"

namespace larkspin::remote_library::mirror {

bool album_is_stale(const StoredAlbums& stored, const std::string& album_id, std::int64_t listed_song_count) {
    const auto found = stored.find(album_id);
    if (found == stored.end()) return true;
    // Stored with a stamp and 12 songs, an album is fresh at 12 listed, stale at 11 or 13.
    return !(found->second.mirrored && found->second.song_count == listed_song_count);
}

bool track_needs_fetch(const IdSet& held, const IdSet& clip_open, const std::string& track_id) {
    return !held.contains(track_id) || clip_open.contains(track_id);
}

std::vector<std::string> to_fetch(const IdSet& swept, const IdSet& held, const IdSet& clip_open) {
    std::vector<std::string> wanted;
    for (const auto& id : swept)
        if (track_needs_fetch(held, clip_open, id)) wanted.push_back(id);
    return wanted;
}

}  // namespace larkspin::remote_library::mirror
