#pragma once
// Queries over the profile registry (the `profile` table of the application
// database). Blocking: each call borrows a connection of the application pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/pool.hpp"
#include "core/repository/result.hpp"
#include "core/wire/describe.hpp"

namespace larkspin {

struct Profile {
    std::int64_t id = 0;
    std::int64_t user_id = 0;  // no query selects it: always 0
    std::string name;
    std::string color_id;
    std::optional<std::string> avatar_hash;
    std::string data_dir;  // relative to the data root; empty until set_data_dir
    std::int64_t created_at = 0;
    std::int64_t last_used_at = 0;

    // Reads by column name; a missing "user_id" column reads as 0.
    static tl::expected<Profile, CoreError> from_row(const db::SqliteStatement& row);

    bool operator==(const Profile&) const = default;
};

constexpr auto describe(wire::Tag<Profile>) {
    return wire::record<Profile>("Profile", wire::field("id", &Profile::id), wire::field("user_id", &Profile::user_id),
                                 wire::field("name", &Profile::name), wire::field("color_id", &Profile::color_id),
                                 wire::field("avatar_hash", &Profile::avatar_hash),
                                 wire::field("data_dir", &Profile::data_dir),
                                 wire::field("created_at", &Profile::created_at),
                                 wire::field("last_used_at", &Profile::last_used_at));
}

struct NewProfile {
    std::string_view name;
    std::string_view color_id;
    std::optional<std::string_view> avatar_hash;
    std::int64_t now = 0;  // stored as both created_at and last_used_at
};

enum class ProfileDeleteOutcome { Deleted, NotFound, LastProfile };

class ProfileRepository {
public:
    explicit ProfileRepository(db::Pool& app_pool) : pool_(app_pool) {}

    // Newest last_used_at first.
    repository::Result<std::vector<Profile>> list() const;
    repository::Result<std::optional<Profile>> get(std::int64_t id) const;
    repository::Result<bool> exists(std::int64_t id) const;
    // The new row id; data_dir starts empty.
    repository::Result<std::int64_t> create(const NewProfile& profile) const;
    repository::Result<void> set_data_dir(std::int64_t id, std::string_view data_dir) const;
    // False when no profile has that id.
    repository::Result<bool> rename(std::int64_t id, std::string_view name) const;
    repository::Result<void> touch_last_used(std::int64_t id, std::int64_t when) const;
    // Never removes the last remaining profile; the guard is part of the delete
    // statement, so no separate count can race with it.
    repository::Result<ProfileDeleteOutcome> remove(std::int64_t id) const;

private:
    db::Pool& pool_;
};

}  // namespace larkspin
