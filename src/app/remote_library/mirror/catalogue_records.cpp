/*
 * Decodes server replies by passing the whole text to the wire codec, which follows the describe
 * function of the requested type. Failures stay plain strings, leaving callers to add their own
 * context.
 */
#include "app/remote_library/mirror/catalogue_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::remote_library::mirror {

// Songs have a default, so an answer of {} reads as an album without songs instead of failing.
tl::expected<AlbumDetailDto, std::string> AlbumDetailDto::from_json(std::string_view text) {
    return wire::from_json<AlbumDetailDto>(text);
}
tl::expected<EventPage, std::string> EventPage::from_json(std::string_view text) {
    return wire::from_json<EventPage>(text);
}

// Stricter than AlbumDetailDto: {"songs":[]} passes there but is refused here, because id and
// title are required.
tl::expected<AlbumDetailResponse, std::string> AlbumDetailResponse::from_json(std::string_view text) {
    return wire::from_json<AlbumDetailResponse>(text);
}

tl::expected<ArtistDetailResponse, std::string> ArtistDetailResponse::from_json(std::string_view text) {
    return wire::from_json<ArtistDetailResponse>(text);
}

// The vector is the target type, so the top level must be an array; [] gives an empty list.
tl::expected<std::vector<AlbumListItem>, std::string> AlbumListItem::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<AlbumListItem>>(text);
}

tl::expected<std::vector<ArtistListItem>, std::string> ArtistListItem::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<ArtistListItem>>(text);
}

tl::expected<std::vector<LibraryAccessDto>, std::string> LibraryAccessDto::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<LibraryAccessDto>>(text);
}

tl::expected<std::vector<TrackRecordDto>, std::string> TrackRecordDto::list_from_json(std::string_view text) {
    return wire::from_json<std::vector<TrackRecordDto>>(text);
}

}  // namespace larkspin::remote_library::mirror
