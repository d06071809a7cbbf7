#pragma once
// The reading side of the local station catalogue: the search, the status, and
// the preferred country and local-first switch kept for the interface. Every
// function is blocking and answers the database error of the statement that failed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/radio/catalogue_records.hpp"

namespace larkspin::db {
class Pool;
class SqliteConnection;
}

namespace larkspin::radio {

inline constexpr std::string_view kLastSyncedAtKey = preferences::setting::radio_catalogue_last_synced_at.key;
inline constexpr std::string_view kLocalFirstKey = preferences::setting::radio_catalogue_local_first.key;

// A signed 64-bit decimal: an optional sign, then at least one digit, nothing
// else and no overflow.
std::optional<std::int64_t> parse_setting_int(std::string_view text) noexcept;

// The full-text expression for a search text: each run of letters and digits as
// a quoted prefix term, all of them required; none when no such run is left, so
// the user's text never adds operators.
std::optional<std::string> fts_match_query(std::string_view text);

// The interface's item for one stored station.
plugins::ResolvedTrack station_item(const CatalogueStationRow& row);

// Stations by votes, most first: "", "top" and "trending" list them all,
// "country:XX" one country, "tag:text" those whose tags hold the text, any other
// text by full-text words. `limit`: 100 when absent, kept within 1 to 500.
// Empty while no complete catalogue is stored.
tl::expected<std::vector<plugins::ResolvedTrack>, AppError> resolve_radio_catalogue(db::Pool& app_pool, std::string_view query,
                                                                        std::optional<std::uint32_t> limit);

tl::expected<RadioCatalogueStatus, AppError> radio_catalogue_status(db::Pool& app_pool);

// The code trimmed and upper-cased; empty (no preference) or one of the
// supported codes, else refused.
tl::expected<std::string, AppError> preferred_country_code(std::string_view code);
// Stores a code that preferred_country_code gave in the profile's settings.
tl::expected<void, AppError> set_radio_preferred_country(db::Pool& profile_pool, std::string_view code);
// The stored code; none when there is none or it is empty.
tl::expected<std::optional<std::string>, AppError> get_radio_preferred_country(db::Pool& profile_pool);

tl::expected<void, AppError> set_radio_catalogue_local_first(db::Pool& app_pool, bool enabled);

// Stores an application setting as text, stamped now; an existing row keeps its
// value type. Runs on the caller's connection (the download and the clear call it
// inside their own transaction).
tl::expected<void, DatabaseError> write_app_setting(db::SqliteConnection& conn, std::string_view key,
                                                    std::string_view value);

}  // namespace larkspin::radio
