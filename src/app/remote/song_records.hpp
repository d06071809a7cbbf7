#pragma once
// The companion server's description of one track (`SongItem`, the element of
// every song list it sends and the whole answer about one track), the answer to
// a creation (`Created`) and the body of every error answer (`ErrorBody`).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::wire {
class JsonReader;
class JsonWriter;
}  // namespace larkspin::wire

namespace larkspin::remote {

// What the server says about a track's music video: an object (a clip, with its
// format and size when the members are of the right kind), null (no clip), or
// anything else, the key missing included (not stated: a stored state stays).
struct SongClip {
    enum class State : std::uint8_t { Present, NoClip, Unstated };
    State state = State::Unstated;
    std::optional<std::string> format;
    std::optional<std::int64_t> byte_size;
    bool operator==(const SongClip&) const = default;

    // Never refuses a well-formed value: the clip object is read leniently.
    static bool read_json(wire::JsonReader& r, SongClip& out);
    void write_json(wire::JsonWriter& w) const;
};

struct SongItem {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> album;
    std::optional<std::string> album_id;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> track;
    std::optional<std::int64_t> disc;
    std::optional<std::int64_t> year;
    std::optional<std::string> genre;
    std::optional<std::string> suffix;
    std::optional<std::int64_t> bitrate;
    std::optional<std::int64_t> size;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> library_id;
    std::optional<std::string> full_hash;  // whole-file digest of the server's copy
    SongClip clip;
    bool operator==(const SongItem&) const = default;
    // The whole answer text as one SongItem; white space only may follow.
    static tl::expected<SongItem, std::string> from_json(std::string_view text);
};

// Every field after `id` may be missing, in the object form and at the end of
// the array form alike.
constexpr auto describe(wire::Tag<SongItem>) {
    using T = SongItem;
    return wire::record<T>(
        "SongItem", wire::field("id", &T::id), wire::field("title", &T::title).default_init(),
        wire::field("artist", &T::artist).default_init(), wire::field("artist_id", &T::artist_id).default_init(),
        wire::field("album", &T::album).default_init(), wire::field("album_id", &T::album_id).default_init(),
        wire::field("duration_ms", &T::duration_ms).default_init(), wire::field("track", &T::track).default_init(),
        wire::field("disc", &T::disc).default_init(), wire::field("year", &T::year).default_init(),
        wire::field("genre", &T::genre).default_init(), wire::field("suffix", &T::suffix).default_init(),
        wire::field("bitrate", &T::bitrate).default_init(), wire::field("size", &T::size).default_init(),
        wire::field("artwork_hash", &T::artwork_hash).default_init(),
        wire::field("library_id", &T::library_id).default_init(),
        wire::field("full_hash", &T::full_hash).default_init(),
        wire::field("clip", &T::clip)
            .default_init()
            .omitted_when([](const SongClip& clip) { return clip.state == SongClip::State::Unstated; }));
}

struct Created {
    std::string id;
    std::optional<std::string> url;
    bool operator==(const Created&) const = default;
    // The whole answer text as one Created; white space only may follow.
    static tl::expected<Created, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<Created>) {
    return wire::record<Created>("Created", wire::field("id", &Created::id),
                                 wire::field("url", &Created::url).default_init());
}

struct ErrorBody {
    std::string code;
    std::string message;
    std::optional<std::string> reason;  // the more precise text, shown in place of message
    bool operator==(const ErrorBody&) const = default;
    // The whole answer text as one ErrorBody; white space only may follow.
    static tl::expected<ErrorBody, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ErrorBody>) {
    return wire::record<ErrorBody>("ErrorBody", wire::field("code", &ErrorBody::code),
                                   wire::field("message", &ErrorBody::message),
                                   wire::field("reason", &ErrorBody::reason).default_init());
}

}  // namespace larkspin::remote
