#pragma once
// What must not leave the machine inside a profile archive: network-share
// secrets, podcast feed, site and image addresses with their validators, episode
// enclosure, chapter and transcript addresses, caches and download records, and
// the profile's podcast switch. The rules run on the archive's own copy of the
// database and again on every imported database. Blocking.
#include <filesystem>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/sqlite.hpp"

namespace larkspin::profiles::archive {

// Whether the schema holds a table of that name.
tl::expected<bool, AppError> table_exists(db::SqliteConnection& conn, std::string_view table);

// Applies the four rules in order (a missing table skips its rule). True when a
// rule whose stripping leaves old content in free pages ran. A rule that still
// counts rows after its statement fails with "archive: unreadable: <table> kept
// what must not travel".
tl::expected<bool, AppError> strip_untravelled(db::SqliteConnection& conn);

// Opens the copy with no settings, turns journal and syncing off, strips it and
// compacts it when stripped data or podcast history may linger in free pages.
tl::expected<void, AppError> prepare_travel_copy(const std::filesystem::path& copy);

}  // namespace larkspin::profiles::archive
