#include "app/remote_library/mirror/catalogue_records.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::remote_library::mirror {

tl::expected<AlbumDetailDto, std::string> AlbumDetailDto::from_json(std::string_view text) {
    return wire::from_json<AlbumDetailDto>(text);
}
tl::expected<EventPage, std::string> EventPage::from_json(std::string_view text) {
    return wire::from_json<EventPage>(text);
}

}  // namespace larkspin::remote_library::mirror
