#pragma once
// The records the public Deezer API answers in, and the readers that turn an
// answer text into them. Every answer is either the service's error object or
// the payload the request expects, told apart by shape alone; lists come one
// page at a time. Members the records do not list are skipped; a bad item fails
// the whole answer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "core/deezer/errors.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::deezer {

constexpr auto describe(wire::Tag<DeezerApiError>) {
    return wire::record<DeezerApiError>("DeezerApiError", wire::field("type", &DeezerApiError::type),
                                        wire::field("message", &DeezerApiError::message),
                                        wire::field("code", &DeezerApiError::code));
}

// The artist named inside an album, a track or a playlist track.
struct DeezerAlbumArtist {
    std::string name;
    bool operator==(const DeezerAlbumArtist&) const = default;
};
constexpr auto describe(wire::Tag<DeezerAlbumArtist>) {
    return wire::record<DeezerAlbumArtist>("DeezerAlbumArtist", wire::field("name", &DeezerAlbumArtist::name));
}

struct DeezerArtistHit {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> picture_small;
    std::optional<std::string> picture_medium;
    std::optional<std::string> picture_big;
    std::optional<std::string> picture_xl;
    std::optional<std::int64_t> nb_album;
    std::optional<std::int64_t> nb_fan;
    bool operator==(const DeezerArtistHit&) const = default;
};
constexpr auto describe(wire::Tag<DeezerArtistHit>) {
    using H = DeezerArtistHit;
    return wire::record<H>("DeezerArtistHit", wire::field("id", &H::id), wire::field("name", &H::name),
                           wire::field("picture_small", &H::picture_small),
                           wire::field("picture_medium", &H::picture_medium),
                           wire::field("picture_big", &H::picture_big), wire::field("picture_xl", &H::picture_xl),
                           wire::field("nb_album", &H::nb_album), wire::field("nb_fan", &H::nb_fan));
}

// The album inside a track-search hit.
struct DeezerTrackAlbum {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> cover_small;
    std::optional<std::string> cover_medium;
    std::optional<std::string> cover_big;
    std::optional<std::string> cover_xl;
    bool operator==(const DeezerTrackAlbum&) const = default;
};
constexpr auto describe(wire::Tag<DeezerTrackAlbum>) {
    using A = DeezerTrackAlbum;
    return wire::record<A>("DeezerTrackAlbum", wire::field("id", &A::id), wire::field("title", &A::title),
                           wire::field("cover_small", &A::cover_small), wire::field("cover_medium", &A::cover_medium),
                           wire::field("cover_big", &A::cover_big), wire::field("cover_xl", &A::cover_xl));
}

// An album: the album a track names, with its count, label, date and artist.
struct DeezerAlbumHit : DeezerTrackAlbum {
    std::optional<std::int64_t> nb_tracks;
    std::optional<std::string> label;
    std::optional<std::string> release_date;
    std::optional<DeezerAlbumArtist> artist;
    bool operator==(const DeezerAlbumHit&) const = default;
};
constexpr auto describe(wire::Tag<DeezerAlbumHit>) {
    using H = DeezerAlbumHit;
    return wire::record<H>("DeezerAlbumHit", wire::embed<DeezerTrackAlbum>(), wire::field("nb_tracks", &H::nb_tracks),
                           wire::field("label", &H::label), wire::field("release_date", &H::release_date),
                           wire::field("artist", &H::artist));
}

struct DeezerTrackHit {
    std::int64_t id = 0;
    std::string title;
    std::optional<DeezerAlbumArtist> artist;
    std::optional<DeezerTrackAlbum> album;
    bool operator==(const DeezerTrackHit&) const = default;
};
constexpr auto describe(wire::Tag<DeezerTrackHit>) {
    using T = DeezerTrackHit;
    return wire::record<T>("DeezerTrackHit", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist), wire::field("album", &T::album));
}

// One track of an album's track list.
struct DeezerAlbumTrack {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> duration;
    std::optional<std::int64_t> track_position;
    std::optional<std::int64_t> disk_number;
    std::optional<DeezerAlbumArtist> artist;
    bool operator==(const DeezerAlbumTrack&) const = default;
};
constexpr auto describe(wire::Tag<DeezerAlbumTrack>) {
    using T = DeezerAlbumTrack;
    return wire::record<T>("DeezerAlbumTrack", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("duration", &T::duration), wire::field("track_position", &T::track_position),
                           wire::field("disk_number", &T::disk_number), wire::field("artist", &T::artist));
}

struct DeezerPlaylist {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> nb_tracks;
    bool operator==(const DeezerPlaylist&) const = default;
};
constexpr auto describe(wire::Tag<DeezerPlaylist>) {
    using P = DeezerPlaylist;
    return wire::record<P>("DeezerPlaylist", wire::field("id", &P::id), wire::field("title", &P::title),
                           wire::field("nb_tracks", &P::nb_tracks));
}

// The album inside a playlist track.
struct DeezerPlaylistAlbum {
    std::optional<std::string> title;
    bool operator==(const DeezerPlaylistAlbum&) const = default;
};
constexpr auto describe(wire::Tag<DeezerPlaylistAlbum>) {
    return wire::record<DeezerPlaylistAlbum>("DeezerPlaylistAlbum", wire::field("title", &DeezerPlaylistAlbum::title));
}

struct DeezerPlaylistTrack {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::int64_t> duration;
    std::optional<std::string> isrc;
    std::optional<DeezerAlbumArtist> artist;
    std::optional<DeezerPlaylistAlbum> album;
    bool operator==(const DeezerPlaylistTrack&) const = default;
};
constexpr auto describe(wire::Tag<DeezerPlaylistTrack>) {
    using T = DeezerPlaylistTrack;
    return wire::record<T>("DeezerPlaylistTrack", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("duration", &T::duration), wire::field("isrc", &T::isrc),
                           wire::field("artist", &T::artist), wire::field("album", &T::album));
}

// One page of a list answer. "next" is the service's address of the following
// page; it is kept as text and never followed here.
template <class Item>
struct DeezerSearchResponse {
    std::vector<Item> data;
    std::optional<std::string> next;
    bool operator==(const DeezerSearchResponse&) const = default;
};
template <class Item>
constexpr auto describe(wire::Tag<DeezerSearchResponse<Item>>) {
    using R = DeezerSearchResponse<Item>;
    // In the array form a page may leave "next" off: [data].
    return wire::record<R>("DeezerSearchResponse", wire::field("data", &R::data),
                           wire::field("next", &R::next).default_init());
}

// The error shape of an answer: an object whose "error" reads as a DeezerApiError.
struct DeezerReplyError {
    DeezerApiError error;
    bool operator==(const DeezerReplyError&) const = default;
};

// An answer: the service's error object, tried first, or the payload.
template <class Payload>
struct DeezerReply : std::variant<DeezerReplyError, Payload> {
    using std::variant<DeezerReplyError, Payload>::variant;
};
template <class Payload>
constexpr auto describe(wire::Tag<DeezerReply<Payload>>) {
    return wire::untagged_union<DeezerReply<Payload>>(
        "DeezerReply", wire::untagged_alternative<DeezerReplyError>("Error", wire::field("error", &DeezerReplyError::error)),
        wire::untagged_alternative<Payload>());
}

// The whole answer text as a reply of Payload: only blanks, tabs, carriage
// returns and line feeds may follow the value. The error is the JSON reader's
// text ("data did not match any variant of untagged enum DeezerReply" when the
// value is neither shape).
template <class Payload>
tl::expected<DeezerReply<Payload>, std::string> decode_reply(std::string_view text) {
    return wire::from_json<DeezerReply<Payload>>(text);
}

template <class Item>
using DeezerPage = DeezerSearchResponse<Item>;

tl::expected<DeezerReply<DeezerPage<DeezerArtistHit>>, std::string> parse_search_reply(std::string_view text);
tl::expected<DeezerReply<DeezerPage<DeezerAlbumHit>>, std::string> parse_album_search_reply(std::string_view text);
tl::expected<DeezerReply<DeezerPage<DeezerTrackHit>>, std::string> parse_track_search_reply(std::string_view text);
tl::expected<DeezerReply<DeezerPage<DeezerAlbumTrack>>, std::string> parse_album_tracks_reply(std::string_view text);
tl::expected<DeezerReply<DeezerPage<DeezerPlaylistTrack>>, std::string> parse_playlist_tracks_reply(
    std::string_view text);
tl::expected<DeezerReply<DeezerArtistHit>, std::string> parse_artist_reply(std::string_view text);
tl::expected<DeezerReply<DeezerAlbumHit>, std::string> parse_album_reply(std::string_view text);
tl::expected<DeezerReply<DeezerPlaylist>, std::string> parse_playlist_reply(std::string_view text);

}  // namespace larkspin::deezer
