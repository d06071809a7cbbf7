#pragma once
// The folder branch of the tree: the library's local folders, and below each a
// directory tree derived at request time from the paths of the served tracks. A
// sub-folder exists while at least one served track lies somewhere below it.
// Paths are matched byte for byte, so letter case counts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/dlna/cds/didl.hpp"
#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::dlna::cds {

// The track paths below one folder: those p with prefix <= p < upper (byte order).
struct FolderScope {
    std::string prefix;  // the directory path with one trailing "/"
    std::string upper;   // prefix with its final "/" replaced by "0", the next byte
    std::int64_t library_id = 0;

    bool operator==(const FolderScope&) const = default;
};

// The scope of the directory `segments` below the library folder `root` (the
// root's trailing slashes cut before joining); `root` itself without segments.
FolderScope folder_scope(std::int64_t library_id, std::string_view root, const std::vector<std::string>& segments);

}  // namespace larkspin::dlna::cds

namespace larkspin::dlna::cds {
struct WalkMemo;
}

namespace larkspin::dlna::cds::folders {

struct Subfolder {
    std::string name;
    std::int64_t children = 0;  // its own sub-folders and files, each once
};

// The order of a folder's children, which every page of it is cut from: its
// sub-folders, then the ids of its direct tracks.
struct FolderListing {
    std::vector<Subfolder> subfolders;
    std::vector<std::int64_t> direct_ids;
};

// The library folder's scope for `folder` (none when no such library folder).
tl::expected<std::optional<FolderScope>, DatabaseError> resolve_folder(db::Pool& pool, const ObjectId& folder);
// Its sub-folders plus the served tracks directly in it.
tl::expected<std::int64_t, DatabaseError> folder_child_count(db::Pool& pool, const FolderScope& scope);

// Children of "0/folders": the local library folders by path. Each result is
// written after `lead` (see browse()).
tl::expected<BrowseResult, DatabaseError> library_folders(db::Pool& pool, std::int64_t limit, std::int64_t offset,
                                                          didl::Form form = didl::Form::Document,
                                                          std::string lead = {});
// Children of a folder object: its sub-folders first, then its own tracks. The
// folder's listing is taken from `memo` when kept there, and kept there when read;
// `memo` hears the folder's child count once the listing is known.
tl::expected<BrowseResult, DatabaseError> folder_children(db::Pool& pool, const ObjectId& folder,
                                                          std::string_view base_url, std::int64_t limit,
                                                          std::int64_t offset, didl::Form form = didl::Form::Document,
                                                          std::string lead = {}, const WalkMemo* memo = nullptr);
// The entry of a folder object; none for a sub-folder that holds nothing.
tl::expected<std::optional<std::string>, DatabaseError> folder_metadata(db::Pool& pool, const ObjectId& folder);

}  // namespace larkspin::dlna::cds::folders
