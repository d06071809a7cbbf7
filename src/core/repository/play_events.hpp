#pragma once
// Giving a play event whose track was deleted its track back after a scan, by the
// snapshot stored with it: content hash first, then file path, then primary artist
// and title without regard to ASCII case. Pure; the caller builds the look-up
// tables from the available tracks and writes the link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace larkspin::play_events {

// Primary artist name and title, both lower-cased in ASCII.
struct ArtistTitleKey {
    std::string artist;
    std::string title;

    static ArtistTitleKey of(std::string_view artist, std::string_view title);
    bool operator==(const ArtistTitleKey&) const = default;
};

struct ArtistTitleKeyHash {
    std::size_t operator()(const ArtistTitleKey& k) const noexcept;
};

struct OrphanEvent {
    std::int64_t id = 0;
    std::optional<std::string> snapshot_hash;
    std::optional<std::string> snapshot_path;
    std::optional<std::string> snapshot_artist;
    std::optional<std::string> snapshot_title;
};

struct OrphanTables {
    std::unordered_map<std::string, std::int64_t> by_hash;
    std::unordered_map<std::string, std::int64_t> by_path;
    std::unordered_map<ArtistTitleKey, std::int64_t, ArtistTitleKeyHash> by_artist_title;
};

struct OrphanMatch {
    std::int64_t event_id = 0;
    std::int64_t track_id = 0;
    std::string_view matched_by;  // "file_hash", "file_path" or "artist_title"
    bool operator==(const OrphanMatch&) const = default;
};

std::optional<OrphanMatch> match_orphan(const OrphanEvent& event, const OrphanTables& tables);

}  // namespace larkspin::play_events
