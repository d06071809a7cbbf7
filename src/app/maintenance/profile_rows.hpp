#pragma once
// The profile registry as the backups and the safety copy walk it: every
// profile's id and stored name, in ascending id order. Blocking.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::maintenance {

// Read by column name: a value of another type fails the list.
struct ProfileRow {
    std::int64_t id = 0;
    std::string name;
};

constexpr auto describe(wire::Tag<ProfileRow>) {
    return wire::record<ProfileRow>("ProfileRow", wire::field("id", &ProfileRow::id),
                                    wire::field("name", &ProfileRow::name));
}

tl::expected<std::vector<ProfileRow>, DatabaseError> list_profiles(db::Pool& app_pool);

}  // namespace larkspin::maintenance
