/*
 * Finds the library track for an orphaned play event by probing up to three look-up tables and
 * stopping at the first hit. The artist and title table finds a key regardless of case only if the
 * caller built its keys with ArtistTitleKey::of too.
 */
#include "core/repository/play_events.hpp"

#include <functional>

#include "core/base/strings.hpp"

namespace larkspin::play_events {

ArtistTitleKey ArtistTitleKey::of(std::string_view artist, std::string_view title) {
    return ArtistTitleKey{base::to_lower_ascii(artist), base::to_lower_ascii(title)};
}

std::size_t ArtistTitleKeyHash::operator()(const ArtistTitleKey& k) const noexcept {
    const std::size_t a = std::hash<std::string>{}(k.artist);
    // The mix depends on order, so swapping artist and title normally gives another hash.
    return a ^ (std::hash<std::string>{}(k.title) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

std::optional<OrphanMatch> match_orphan(const OrphanEvent& event, const OrphanTables& tables) {
    if (event.snapshot_hash) {
        if (auto it = tables.by_hash.find(*event.snapshot_hash); it != tables.by_hash.end())
            return OrphanMatch{event.id, it->second, "file_hash"};
    }
    if (event.snapshot_path) {
        if (auto it = tables.by_path.find(*event.snapshot_path); it != tables.by_path.end())
            return OrphanMatch{event.id, it->second, "file_path"};
    }
    // Both parts are required: a title without an artist ends in no match.
    if (event.snapshot_artist && event.snapshot_title) {
        const auto key = ArtistTitleKey::of(*event.snapshot_artist, *event.snapshot_title);
        if (auto it = tables.by_artist_title.find(key); it != tables.by_artist_title.end())
            return OrphanMatch{event.id, it->second, "artist_title"};
    }
    return std::nullopt;
}

}  // namespace larkspin::play_events
