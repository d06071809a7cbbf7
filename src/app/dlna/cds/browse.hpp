#pragma once
// One Browse request against the active profile's library: the metadata of one
// object, or one page of its direct children (at most 500, paged in SQL). Only
// served tracks are shown or counted: available ones not on a network share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/dlna/cds/didl.hpp"
#include "app/dlna/cds/object_id.hpp"
#include "app/dlna/cds/soap_request.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::cds {

struct WalkMemo;

// The page of a children request: RequestedCount within 1..500, else 500 (0
// asks for all, which is cut to a page as well); StartingIndex when above 0,
// else 0.
struct Paging {
    std::int64_t limit = 500;
    std::int64_t offset = 0;
};
Paging paging_of(const BrowseRequest& request);

// Ids that do not parse, tracks' children and missing objects give the empty
// document with 0 and 0: not a failure. Any statement failure is the error.
// The result is written in `form`, after `lead`: the text of the answer that
// carries it (a SOAP envelope's start) then needs no copy of a large page. A
// folder's listing is shared with the other pages of a walk through `memo`,
// which also hears a page's TotalMatches before its rows are read. Blocking.
tl::expected<BrowseResult, DatabaseError> browse(const DlnaState& state, const BrowseRequest& request,
                                                 std::string_view base_url, didl::Form form = didl::Form::Document,
                                                 std::string lead = {}, const WalkMemo* memo = nullptr);

// One page of the children of one container kind, with TotalMatches from its
// count statement; written in `form` after `lead` and heard by `memo` as in
// browse(). The container's own id is each entry's parentID. Blocking.
tl::expected<BrowseResult, DatabaseError> artists(db::Pool& pool, const Paging& page,
                                                  didl::Form form = didl::Form::Document, std::string lead = {},
                                                  const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> artist_albums(db::Pool& pool, std::int64_t artist_id, const Paging& page,
                                                        didl::Form form = didl::Form::Document, std::string lead = {},
                                                        const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> albums(db::Pool& pool, const Paging& page,
                                                 didl::Form form = didl::Form::Document, std::string lead = {},
                                                 const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> album_tracks(db::Pool& pool, std::int64_t album_id,
                                                       std::string_view base_url, const Paging& page,
                                                       didl::Form form = didl::Form::Document, std::string lead = {},
                                                       const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> genres(db::Pool& pool, const Paging& page,
                                                 didl::Form form = didl::Form::Document, std::string lead = {},
                                                 const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> genre_tracks(db::Pool& pool, std::int64_t genre_id,
                                                       std::string_view base_url, const Paging& page,
                                                       didl::Form form = didl::Form::Document, std::string lead = {},
                                                       const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> playlists(db::Pool& pool, const Paging& page,
                                                    didl::Form form = didl::Form::Document, std::string lead = {},
                                                    const WalkMemo* memo = nullptr);
tl::expected<BrowseResult, DatabaseError> playlist_tracks(db::Pool& pool, std::int64_t playlist_id,
                                                          std::string_view base_url, const Paging& page,
                                                          didl::Form form = didl::Form::Document,
                                                          std::string lead = {}, const WalkMemo* memo = nullptr);

// The item of one served track (its album, or "0" without one, as parent);
// none when the track is not served.
tl::expected<std::optional<std::string>, DatabaseError> track_item(db::Pool& pool, std::int64_t track_id,
                                                                   std::string_view base_url);
// The entry of any container object (the root, a top container, a row's
// container or a folder); none when it does not exist or `id` is a track.
tl::expected<std::optional<std::string>, DatabaseError> container_metadata(const DlnaState& state, const ObjectId& id);

// The child counts of the five top containers, in one statement.
tl::expected<RootCounts, DatabaseError> root_counts(db::Pool& pool);

}  // namespace larkspin::dlna::cds
