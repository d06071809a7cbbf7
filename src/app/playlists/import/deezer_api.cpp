/*
 * Reads a playlist's title and its tracks, one page per call, through a Deezer client that each
 * Api object owns. Client errors pass to the caller unchanged, while odd track data is absorbed
 * field by field. Nothing is remembered between calls, so the caller supplies the index for each
 * page.
 */
#include "app/playlists/import/deezer_api.hpp"

#include "app/preferences/offline.hpp"
#include "core/wire/value.hpp"

namespace larkspin::playlists::deezer_api {
namespace {

using wire::Value;

constexpr std::size_t kPageSize = 100;

std::optional<std::string> string_member(const Value& object, const char* key) {
    // A value of another type counts as absent, so one odd field doesn't fail the page.
    if (const auto* text = object[key].if_string()) return *text;
    return std::nullopt;
}

std::optional<std::int64_t> integer_member(const Value& object, const char* key) {
    if (const auto* number = object[key].if_int()) return *number;
    return std::nullopt;
}

// Items are read one by one, so a single malformed track (no title, say) is
// passed over instead of failing the whole import.
PlaylistTrack track_of(const Value& item) {
    PlaylistTrack track;
    // A track without a title is kept, with an empty title; a missing duration likewise becomes 0.
    track.title = string_member(item, "title").value_or("");
    track.duration_s = integer_member(item, "duration").value_or(0);
    track.artist = string_member(item["artist"], "name");
    track.album = string_member(item["album"], "title");
    track.isrc = string_member(item, "isrc");
    return track;
}

}  // namespace

tl::expected<Api, deezer::DeezerError> Api::create(std::string base) {
    metadata::DeezerConfig config;
    config.base = std::move(base);
    // Passed as a callback, so the offline setting is read when the client asks rather than fixed
    // at creation.
    config.is_offline = [] { return offline::is_offline(); };
    return Api(metadata::DeezerClient(std::move(config)));
}

tl::expected<std::string, deezer::DeezerError> Api::playlist_title(std::uint64_t id) const {
    auto playlist = client_.get_playlist(static_cast<std::int64_t>(id));
    if (!playlist) return tl::unexpected(std::move(playlist.error()));
    return std::move(playlist->title);
}

tl::expected<TracksPage, deezer::DeezerError> Api::tracks_page(std::uint64_t id, std::size_t index) const {
    // The index is an offset in tracks, not a page number: at 100 per page, the third page starts
    // at 200.
    const metadata::QueryPair query[] = {{"index", std::to_string(index)}, {"limit", std::to_string(kPageSize)}};
    auto page = client_.get<deezer::DeezerSearchResponse<Value>>("/playlist/" + std::to_string(id) + "/tracks", query);
    if (!page) return tl::unexpected(std::move(page.error()));
    TracksPage out;
    for (const Value& item : page->data)
        if (item.is_object()) out.tracks.push_back(track_of(item));
    // Taken from the answer's next link, not from the track count, which can be below the page
    // size when non-object items were skipped.
    out.has_next = page->next.has_value();
    return out;
}

}  // namespace larkspin::playlists::deezer_api
