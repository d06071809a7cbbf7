/*
 * Binds the shared reply reader to one payload type per kind of request, so callers pick a
 * function instead of a template argument. A refusal by the service still comes back as a
 * successful result, holding the error alternative; the string error is left for text the reader
 * could not turn into either shape.
 */
#include "core/deezer/records.hpp"

namespace larkspin::deezer {

tl::expected<DeezerReply<DeezerPage<DeezerArtistHit>>, std::string> parse_search_reply(std::string_view text) {
    return decode_reply<DeezerPage<DeezerArtistHit>>(text);
}
tl::expected<DeezerReply<DeezerPage<DeezerAlbumHit>>, std::string> parse_album_search_reply(std::string_view text) {
    return decode_reply<DeezerPage<DeezerAlbumHit>>(text);
}
tl::expected<DeezerReply<DeezerPage<DeezerTrackHit>>, std::string> parse_track_search_reply(std::string_view text) {
    return decode_reply<DeezerPage<DeezerTrackHit>>(text);
}
tl::expected<DeezerReply<DeezerPage<DeezerAlbumTrack>>, std::string> parse_album_tracks_reply(std::string_view text) {
    return decode_reply<DeezerPage<DeezerAlbumTrack>>(text);
}
tl::expected<DeezerReply<DeezerPage<DeezerPlaylistTrack>>, std::string> parse_playlist_tracks_reply(
    std::string_view text) {
    return decode_reply<DeezerPage<DeezerPlaylistTrack>>(text);
}
// This reader and the two below expect a single record, without the page wrapper the list readers
// above use.
tl::expected<DeezerReply<DeezerArtistHit>, std::string> parse_artist_reply(std::string_view text) {
    return decode_reply<DeezerArtistHit>(text);
}
tl::expected<DeezerReply<DeezerAlbumHit>, std::string> parse_album_reply(std::string_view text) {
    return decode_reply<DeezerAlbumHit>(text);
}
tl::expected<DeezerReply<DeezerPlaylist>, std::string> parse_playlist_reply(std::string_view text) {
    return decode_reply<DeezerPlaylist>(text);
}

}  // namespace larkspin::deezer
