#pragma once
// Grouping the albums of one title into implicit compilations: a compilation
// whose files carry neither an album-artist tag nor a compilation flag arrives
// as one album per track artist. Albums belong together when their files share
// a folder, or (parts of one release spread over folders, such as CD1 and CD2)
// when they share a year and their disc and track numbers do not collide. A
// group is kept only when it is free of collisions and spans at least three
// artists. Pure: no database or file access.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace larkspin::scanner::album_artist {

struct AlbumTrack {
    bool has_track_number = false;
    std::int64_t disc_number = 1;  // 1 when the file has none
    std::int64_t track_number = 0;
    std::string file_path;
    bool operator==(const AlbumTrack&) const = default;
};

// One candidate album with its available tracks in load order.
struct AlbumRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> artist_id;
    std::optional<std::int64_t> year;
    std::vector<AlbumTrack> tracks;
    bool operator==(const AlbumRow&) const = default;
};

// The groups of `albums` (all of one canonical title) that are to become one
// compilation each: members sorted by album id, groups ordered by their lowest
// album id. Never fails.
std::vector<std::vector<AlbumRow>> group_implicit_compilations(std::vector<AlbumRow> albums);

}  // namespace larkspin::scanner::album_artist
