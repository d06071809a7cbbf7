#pragma once
// The profile registry as the backups and the safety copy walk it: every
// profile's id and stored name, in ascending id order. Blocking.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::maintenance {

struct ProfileRow {
    std::int64_t id = 0;
    std::string name;
};

tl::expected<std::vector<ProfileRow>, DatabaseError> list_profiles(db::Pool& app_pool);

}  // namespace larkspin::maintenance
