#pragma once
// Reading a folder of migration SQL files and writing the C++ source of the
// compiled-in table. Used by the build-time generator and by tests.
//
// A file is named "<version>_<description>.sql": fourteen digits, an underscore,
// and the description with underscores for blanks
// ("20260413000000_metadata_caches.sql" is version 20260413000000, "metadata caches").
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

#include "app/db/migration.hpp"

namespace larkspin::migrations {

// Version and description from a file name; none when the name does not follow
// the rule above.
std::optional<std::pair<std::int64_t, std::string>> parse_file_name(std::string_view file_name);

// Every "*.sql" file of `folder`, bytes unchanged, ordered by version. A folder
// that does not exist gives an empty set. Fails on a misnamed file, a repeated
// version or an unreadable file; the message names the file.
tl::expected<MigrationSet, std::string> load_folder(const std::filesystem::path& folder);

// The C++ source defining compiled::app_entries() and compiled::profile_entries().
std::string write_table_source(const MigrationSet& app, const MigrationSet& profile);

}  // namespace larkspin::migrations
