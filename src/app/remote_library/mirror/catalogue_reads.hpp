#pragma once
// Reads of the server's catalogue on demand: a song search, one album and one
// artist, always asked of the server (never answered from the mirror). The
// songs of a search or an album are cached in one write transaction opened
// only after the answer arrived, on the profile noted before the request.
// Blocking (server and database).
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "app/remote_library/mirror/catalogue_records.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin::remote_library::mirror::catalogue {

// The line of one server song, not starred whatever the mirror says.
RemoteSongView track_dto_from_row(const remote::SongItem& song);

// At most 50 songs for the trimmed query; blank queries answer none without
// asking anyone.
tl::expected<std::vector<RemoteSongView>, AppError> search(const remote::RemoteAccess& access, std::string_view query);
// The album with its songs, each starred when it is a track favourite.
tl::expected<RemoteAlbumDetail, AppError> album(const remote::RemoteAccess& access, std::string_view album_id);
// The artist as the server answered it; writes nothing.
tl::expected<ArtistDetailResponse, AppError> artist(const remote::RemoteAccess& access, std::string_view artist_id);

}  // namespace larkspin::remote_library::mirror::catalogue
