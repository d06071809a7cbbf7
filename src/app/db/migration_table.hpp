#pragma once
// The compiled-in migration table, written at build time by
// tools/migration_table_gen from the two SQL folders. Only migration.cpp reads it.
#include <cstdint>
#include <span>
#include <string_view>

namespace larkspin::migrations::compiled {

struct Entry {
    std::int64_t version;
    std::string_view description;
    std::string_view sql;
    std::string_view checksum;  // 48 bytes, computed by the generator from `sql`
};

std::span<const Entry> app_entries();
std::span<const Entry> profile_entries();

}  // namespace larkspin::migrations::compiled
