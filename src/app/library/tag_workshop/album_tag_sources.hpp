#pragma once
// Filling an album's tags from Deezer instead of MusicBrainz: the Deezer albums
// that could serve as the source, and the chosen one's whole track listing
// paired with the album's available tracks. Both only read. Blocking.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tag_workshop/album_tag_records.hpp"
#include "core/metadata/deezer_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop {

// A Deezer track listing is read this many tracks a page, at most this many pages.
inline constexpr std::size_t kListingPageSize = 100;
inline constexpr std::size_t kMaxListingPages = 100;

// The first four characters of a Deezer date as a signed decimal number (a sign
// counts among the four); none when that does not read as one.
std::optional<std::int64_t> deezer_year(const std::optional<std::string>& release_date);

// The last part of a path after its last slash or backslash.
std::string_view file_name_of(std::string_view path);

tl::expected<std::vector<AlbumSourceHit>, AppError> search_album_tag_sources(
    const AppState& state, const metadata::DeezerClient& client, std::int64_t album_id);

tl::expected<AlbumTagProposals, AppError> fetch_album_tag_proposals(const AppState& state,
                                                                    const metadata::DeezerClient& client,
                                                                    std::int64_t album_id,
                                                                    std::int64_t deezer_album_id);

}  // namespace larkspin::tag_workshop
