#pragma once
// Fetching what the whole library lacks in one run: the Deezer cover of every
// album without a cover, and the Deezer information and picture of every artist
// whose Deezer link is missing or whose shared cache row is stale. Items are done
// one after the other by the single-item enrichments, each announced by a
// progress event; the run shows as one task of the task list, which may be
// asked to stop after the current item. The batch writes nothing itself.
// Blocking: network, file and database work, and (for the artists, when walked
// on one thread) the 200 ms pause after each artist.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/metadata/deezer_client.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::metadata::cover_batch {

inline constexpr std::string_view kCoverFetchProgressEvent = "cover-fetch-progress";
inline constexpr std::string_view kArtistFetchProgressEvent = "artist-fetch-progress";
// Deezer's rate limit: the pause after every artist, the last included.
inline constexpr std::chrono::milliseconds kArtistFetchGap{200};

struct CoverFetchProgress {
    std::uint64_t current = 0;  // 0 before the first album, then its position from 1
    std::uint64_t total = 0;
    std::string album_title;
};
constexpr auto describe(wire::Tag<CoverFetchProgress>) {
    using P = CoverFetchProgress;
    return wire::record<P>("CoverFetchProgress", wire::field("current", &P::current), wire::field("total", &P::total),
                           wire::field("album_title", &P::album_title));
}

struct ArtistFetchProgress {
    std::uint64_t current = 0;  // the artist's position from 1
    std::uint64_t total = 0;
    std::string artist_name;
};
constexpr auto describe(wire::Tag<ArtistFetchProgress>) {
    using P = ArtistFetchProgress;
    return wire::record<P>("ArtistFetchProgress", wire::field("current", &P::current), wire::field("total", &P::total),
                           wire::field("artist_name", &P::artist_name));
}

// The albums whose enrichment produced a local cover file. 0 at once offline
// (no database access, no event); a failing album is logged and skipped.
tl::expected<std::uint64_t, AppError> batch_fetch_missing_album_covers(const AppState& state,
                                                                       const framework::AppHandle* app,
                                                                       const DeezerConfig& deezer);

// The per-artist procedure of "enrich_artist_deezer" on the active profile:
// true when its result carries a local picture file.
using ArtistPictureStep = std::function<tl::expected<bool, AppError>(std::int64_t artist_id)>;

// One run of the artist batch, one artist per step, so that its driver decides
// where the pause between artists is waited out: the command waits it on a
// timer, so that no thread of the blocking pool sits through it. Steps run one
// at a time (any thread, never two at once); the walk keeps the active
// profile's lease from its start until finish().
class ArtistPictureWalk {
public:
    // Reads the artists to refresh, by name in NOCASE order, and registers the
    // run's task; nothing to walk offline, or when the read failed (result()
    // says why). Blocking.
    ArtistPictureWalk(const AppState& state, const framework::AppHandle* app, ArtistPictureStep step);
    ~ArtistPictureWalk();
    ArtistPictureWalk(const ArtistPictureWalk&) = delete;
    ArtistPictureWalk& operator=(const ArtistPictureWalk&) = delete;

    // Announces and enriches the next artist (a failing one is logged and
    // skipped); false, doing nothing, once every artist is done, the task was
    // cancelled or another profile is active. After a true, kArtistFetchGap
    // passes before the next step. Blocking.
    bool step();
    // Ends the run: its task leaves the task list and the profile's lease goes,
    // so that whoever hears the count next finds the batch gone; later steps do
    // nothing. Then the artists whose step produced a local picture file
    // (0 offline), or why the walk could not begin.
    tl::expected<std::uint64_t, AppError> finish();

private:
    struct Run;
    std::unique_ptr<Run> run_;
};

// The whole walk on the calling thread, its pauses waited out there
// (clock::pause_unless_stopping); a stopping program ends it after an artist.
tl::expected<std::uint64_t, AppError> batch_fetch_missing_artist_pictures(const AppState& state,
                                                                          const framework::AppHandle* app,
                                                                          const ArtistPictureStep& step);

}  // namespace larkspin::metadata::cover_batch
