#pragma once
// What the Last.fm 2.0 web service answers (format=json): the session of a
// sign-in, the refusal body of any call, the artist information with its
// biography and the similar-artist list. Keys not listed are skipped; null reads
// as absent wherever a member is optional. Each record also reads from the array
// form, values in the order of its members.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::metadata {

// A refusal: any call whose answer reads as this failed.
struct LastfmErrorBody {
    std::int64_t error = 0;
    std::string message;
    bool operator==(const LastfmErrorBody&) const = default;
    static tl::expected<LastfmErrorBody, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<LastfmErrorBody>) {
    return wire::record<LastfmErrorBody>("LastfmErrorBody", wire::field("error", &LastfmErrorBody::error),
                                         wire::field("message", &LastfmErrorBody::message));
}

// The session a sign-in creates: the user name and the session key that signs
// later calls (a secret: never logged).
struct MobileSession {
    std::string name;
    std::string key;
    bool operator==(const MobileSession&) const = default;
};
constexpr auto describe(wire::Tag<MobileSession>) {
    return wire::record<MobileSession>("MobileSession", wire::field("name", &MobileSession::name),
                                       wire::field("key", &MobileSession::key));
}

struct MobileSessionResponse {
    std::optional<MobileSession> session;
    static tl::expected<MobileSessionResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<MobileSessionResponse>) {
    return wire::record<MobileSessionResponse>("MobileSessionResponse",
                                               wire::field("session", &MobileSessionResponse::session));
}

struct LastfmBio {
    std::optional<std::string> summary;
    std::optional<std::string> content;
    bool operator==(const LastfmBio&) const = default;
};
constexpr auto describe(wire::Tag<LastfmBio>) {
    return wire::record<LastfmBio>("LastfmBio", wire::field("summary", &LastfmBio::summary).default_init(),
                                   wire::field("content", &LastfmBio::content).default_init());
}

struct LastfmArtistPayload {
    std::string name;
    std::optional<LastfmBio> bio;
    bool operator==(const LastfmArtistPayload&) const = default;
};
constexpr auto describe(wire::Tag<LastfmArtistPayload>) {
    return wire::record<LastfmArtistPayload>("LastfmArtistPayload", wire::field("name", &LastfmArtistPayload::name),
                                             wire::field("bio", &LastfmArtistPayload::bio));
}

struct LastfmArtistGetInfoResponse {
    std::optional<LastfmArtistPayload> artist;
    std::optional<std::int64_t> error;
    std::optional<std::string> message;
};
constexpr auto describe(wire::Tag<LastfmArtistGetInfoResponse>) {
    using R = LastfmArtistGetInfoResponse;
    return wire::record<R>("LastfmArtistGetInfoResponse", wire::field("artist", &R::artist),
                           wire::field("error", &R::error).default_init(),
                           wire::field("message", &R::message).default_init());
}

// One picture of a similar artist; an empty address means no picture of that size.
struct LastfmImage {
    std::string text;  // "#text"
    std::string size;
    bool operator==(const LastfmImage&) const = default;
};
constexpr auto describe(wire::Tag<LastfmImage>) {
    return wire::record<LastfmImage>("LastfmImage", wire::field("#text", &LastfmImage::text).default_init(),
                                     wire::field("size", &LastfmImage::size).default_init());
}

struct LastfmSimilarArtist {
    std::string name;
    std::optional<std::string> match;  // the similarity as decimal text
    std::vector<LastfmImage> image;
    bool operator==(const LastfmSimilarArtist&) const = default;
};
constexpr auto describe(wire::Tag<LastfmSimilarArtist>) {
    using A = LastfmSimilarArtist;
    return wire::record<A>("LastfmSimilarArtist", wire::field("name", &A::name),
                           wire::field("match", &A::match).default_init(),
                           wire::field("image", &A::image).default_init());
}

struct LastfmSimilarPayload {
    std::vector<LastfmSimilarArtist> artist;
};
constexpr auto describe(wire::Tag<LastfmSimilarPayload>) {
    return wire::record<LastfmSimilarPayload>("LastfmSimilarPayload",
                                              wire::field("artist", &LastfmSimilarPayload::artist));
}

struct LastfmSimilarResponse {
    std::optional<LastfmSimilarPayload> similarartists;
    std::optional<std::int64_t> error;
    static tl::expected<LastfmSimilarResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<LastfmSimilarResponse>) {
    using R = LastfmSimilarResponse;
    return wire::record<R>("LastfmSimilarResponse", wire::field("similarartists", &R::similarartists),
                           wire::field("error", &R::error).default_init());
}

namespace lastfm {

// The whole body of an artist.getinfo answer.
tl::expected<LastfmArtistGetInfoResponse, std::string> parse_artist_info(std::string_view text);

}  // namespace lastfm

}  // namespace larkspin::metadata
