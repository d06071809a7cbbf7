#pragma once
// What the companion server answers to the catalogue's listings, detail reads
// and library change feeds, as the mirror and the catalogue commands read them.
// Keys the records do not list are skipped; a missing required key, a value of
// the wrong type or a body that is not JSON refuses the whole answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include <tl/expected.hpp>

#include "app/remote/song_records.hpp"
#include "core/wire/describe.hpp"
#include "core/wire/value.hpp"

namespace larkspin::remote_library::mirror {

// One library the account can reach ("/api/v2/libraries").
struct LibraryAccessDto {
    std::string id;
    std::string name;
    // The whole text as a JSON array of LibraryAccessDto; white space only may follow.
    static tl::expected<std::vector<LibraryAccessDto>, std::string> list_from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<LibraryAccessDto>) {
    using T = LibraryAccessDto;
    return wire::record<T>("LibraryAccessDto", wire::field("id", &T::id), wire::field("name", &T::name));
}

// One artist of a listing page ("/api/v2/artists").
struct ArtistListItem {
    std::string id;
    std::optional<std::string> library_id;
    std::string name;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> sort_name;
    // The whole text as a JSON array of ArtistListItem; white space only may follow.
    static tl::expected<std::vector<ArtistListItem>, std::string> list_from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ArtistListItem>) {
    using T = ArtistListItem;
    return wire::record<T>("ArtistListItem", wire::field("id", &T::id),
                           wire::field("library_id", &T::library_id).default_init(), wire::field("name", &T::name),
                           wire::field("artwork_hash", &T::artwork_hash).default_init(),
                           wire::field("sort_name", &T::sort_name).default_init());
}

// One album of a listing page ("/api/v2/albums"); `song_count` is also the
// freshness check of the walk.
struct AlbumListItem {
    std::string id;
    std::optional<std::string> library_id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> year;
    bool is_compilation = false;
    std::optional<std::string> sort_name;
    std::int64_t song_count = 0;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> created_at;
    // The whole text as a JSON array of AlbumListItem; white space only may follow.
    static tl::expected<std::vector<AlbumListItem>, std::string> list_from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<AlbumListItem>) {
    using T = AlbumListItem;
    return wire::record<T>(
        "AlbumListItem", wire::field("id", &T::id), wire::field("library_id", &T::library_id).default_init(),
        wire::field("title", &T::title), wire::field("artist", &T::artist).default_init(),
        wire::field("artist_id", &T::artist_id).default_init(),
        wire::field("artwork_hash", &T::artwork_hash).default_init(), wire::field("year", &T::year).default_init(),
        wire::field("is_compilation", &T::is_compilation).default_value(false),
        wire::field("sort_name", &T::sort_name).default_init(),
        wire::field("song_count", &T::song_count).default_value(std::int64_t{0}),
        wire::field("duration_ms", &T::duration_ms).default_value(std::int64_t{0}),
        wire::field("created_at", &T::created_at).default_init());
}

// One album's answer as the walk reads it: its songs only.
struct AlbumDetailDto {
    std::vector<remote::SongItem> songs;
    // The whole answer text as one AlbumDetailDto; white space only may follow.
    static tl::expected<AlbumDetailDto, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<AlbumDetailDto>) {
    return wire::record<AlbumDetailDto>("AlbumDetailDto", wire::field("songs", &AlbumDetailDto::songs).default_init());
}

// One entry of a library's track listing ("/api/v2/libraries/<id>/tracks").
struct TrackRecordDto {
    std::string id;
    bool available = true;
    // The whole text as a JSON array of TrackRecordDto; white space only may follow.
    static tl::expected<std::vector<TrackRecordDto>, std::string> list_from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<TrackRecordDto>) {
    using T = TrackRecordDto;
    return wire::record<T>("TrackRecordDto", wire::field("id", &T::id),
                           wire::field("available", &T::available).default_value(true));
}

// One change of a library's catalogue feed; `entity_type` and `action` are kept
// as sent, the feed pass decides what they mean.
struct LibraryEvent {
    std::int64_t cursor = 0;
    std::string entity_type;
    std::string entity_id;
    std::string action;
    wire::Value payload;  // null when missing
    std::optional<std::string> origin_device_id;
};
constexpr auto describe(wire::Tag<LibraryEvent>) {
    using T = LibraryEvent;
    return wire::record<T>("LibraryEvent", wire::field("cursor", &T::cursor),
                           wire::field("entity_type", &T::entity_type), wire::field("entity_id", &T::entity_id),
                           wire::field("action", &T::action), wire::field("payload", &T::payload).default_init(),
                           wire::field("origin_device_id", &T::origin_device_id).default_init());
}

struct EventPage {
    std::vector<LibraryEvent> events;
    bool has_more = false;
    // The whole answer text as one EventPage; white space only may follow.
    static tl::expected<EventPage, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<EventPage>) {
    using T = EventPage;
    return wire::record<T>("EventPage", wire::field("events", &T::events), wire::field("has_more", &T::has_more));
}

// The answer of a catalogue search ("/api/v2/search").
struct SearchResponse {
    std::vector<remote::SongItem> songs;
};
constexpr auto describe(wire::Tag<SearchResponse>) {
    return wire::record<SearchResponse>("SearchResponse", wire::field("songs", &SearchResponse::songs).default_init());
}

// One album of an artist's answer.
struct AlbumSummaryDto {
    std::string id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> year;
};
constexpr auto describe(wire::Tag<AlbumSummaryDto>) {
    using T = AlbumSummaryDto;
    return wire::record<T>("AlbumSummaryDto", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist).default_init(),
                           wire::field("artwork_hash", &T::artwork_hash).default_init(),
                           wire::field("year", &T::year).default_init());
}

// The answer of "/api/v2/artists/<id>", handed to the interface as read.
struct ArtistDetailResponse {
    std::string id;
    std::string name;
    std::optional<std::string> artwork_hash;
    std::vector<AlbumSummaryDto> albums;
    // The whole text as one ArtistDetailResponse; white space only may follow.
    static tl::expected<ArtistDetailResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<ArtistDetailResponse>) {
    using T = ArtistDetailResponse;
    return wire::record<T>("ArtistDetailResponse", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("artwork_hash", &T::artwork_hash).default_init(),
                           wire::field("albums", &T::albums).default_init());
}

// The answer of "/api/v2/albums/<id>" as the album command reads it.
struct AlbumDetailResponse {
    std::string id;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::string> artist_id;
    std::optional<std::string> artwork_hash;
    std::optional<std::int64_t> year;
    std::vector<remote::SongItem> songs;
    // The whole text as one AlbumDetailResponse; white space only may follow.
    static tl::expected<AlbumDetailResponse, std::string> from_json(std::string_view text);
};
constexpr auto describe(wire::Tag<AlbumDetailResponse>) {
    using T = AlbumDetailResponse;
    return wire::record<T>("AlbumDetailResponse", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("artist", &T::artist).default_init(),
                           wire::field("artist_id", &T::artist_id).default_init(),
                           wire::field("artwork_hash", &T::artwork_hash).default_init(),
                           wire::field("year", &T::year).default_init(),
                           wire::field("songs", &T::songs).default_init());
}

}  // namespace larkspin::remote_library::mirror
