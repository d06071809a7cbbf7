#pragma once
// The two Deezer web-API reads the playlist import needs: a playlist's record
// and one page of its tracks, through the one Deezer client (its cap, time-out,
// redirect rule and error texts).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/deezer/errors.hpp"
#include "core/metadata/deezer_client.hpp"

namespace larkspin::playlists::deezer_api {

inline constexpr std::uint64_t kMaxAnswerBytes = metadata::kJsonAnswerCap;
inline constexpr std::string_view kUserAgent = metadata::kDeezerUserAgent;

struct PlaylistTrack {
    std::string title;
    std::int64_t duration_s = 0;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> isrc;
};

struct TracksPage {
    std::vector<PlaylistTrack> tracks;
    bool has_next = false;
};

// A client of the API at `base` (no final "/"). Owned by the one import that
// made it.
class Api {
public:
    static tl::expected<Api, deezer::DeezerError> create(std::string base);

    // The playlist's title.
    tl::expected<std::string, deezer::DeezerError> playlist_title(std::uint64_t id) const;
    tl::expected<TracksPage, deezer::DeezerError> tracks_page(std::uint64_t id, std::size_t index) const;

private:
    explicit Api(metadata::DeezerClient client) : client_(std::move(client)) {}
    metadata::DeezerClient client_;
};

}  // namespace larkspin::playlists::deezer_api
