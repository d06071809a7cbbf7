#pragma once
// A numbered schema migration as the program carries it, and the two ordered
// sets compiled in from the SQL files of "migrations/app" and
// "migrations/profile". A set is a plain list so that tests can make their own.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::migrations {

// SHA-384 of a migration's SQL bytes exactly as compiled in.
using Checksum = std::array<std::uint8_t, 48>;

Checksum sha384(std::string_view bytes);

struct Migration {
    std::int64_t version = 0;  // yyyymmddhhmmss, unique within its set
    std::string description;   // lower-case words from the file name
    std::string sql;           // one script, run inside one transaction
    Checksum checksum{};
};

// Ordered by ascending version.
using MigrationSet = std::vector<Migration>;

// A migration with its checksum computed from `sql`.
Migration make_migration(std::int64_t version, std::string description, std::string sql);

// The migration of `version` in `set`, or null.
const Migration* find(const MigrationSet& set, std::int64_t version);

// The sets this build ships, application and profile; built
// from the compiled-in table on first use, read-only afterwards.
const MigrationSet& app_migrations();
const MigrationSet& profile_migrations();

}  // namespace larkspin::migrations
