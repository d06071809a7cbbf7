#pragma once
// What a server start needs of the active profile: its database and the two
// folders covers are served from.
#include <filesystem>
#include <memory>

namespace larkspin::db {
class Pool;
}

namespace larkspin::dlna {

struct DlnaResources {
    std::filesystem::path artwork_dir;           // the profile's artwork cache
    std::filesystem::path metadata_artwork_dir;  // the shared metadata artwork folder
    std::shared_ptr<db::Pool> pool;              // the profile database
};

}  // namespace larkspin::dlna
