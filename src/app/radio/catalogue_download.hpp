#pragma once
// Filling and emptying the local station catalogue: the directory's listing is
// read and parsed whole, then stored in batches of 200 stations, with the
// full-text rows beside them.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/radio/catalogue_records.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::runtime {
class AsyncMutex;
}

namespace larkspin::radio {

// Where the station directory's JSON API lives; kept in the managed state, the
// default when none is there.
struct CatalogueDirectory {
    std::string base_url = "https://all.api.radio-browser.info";
};

inline constexpr std::uint64_t kCatalogueMaxBytes = 134'217'728;
inline constexpr std::size_t kCatalogueBatch = 200;
inline constexpr std::uint64_t kCatalogueProgressStep = 2000;

// The process's one lock over catalogue writes: every download and clear runs
// under it, so a second one waits for the first, then runs from the start, and
// two listings are never mixed into one catalogue. The functions below do not
// take it themselves; their commands run under it.
runtime::AsyncMutex& catalogue_writes();

using CatalogueProgressSink = std::function<void(const CatalogueProgress&)>;

// Downloads and stores the listing; answers the number of stations stored.
// Offline mode refuses at once with the coded error. Progress: "download" 0 of
// 0 first, "insert" at every 2000th listing position that is stored, of the
// listing's N records, and "insert" N of N at the end. A listing that cannot be
// fetched, read whole or parsed leaves the previous catalogue and its
// synchronisation time untouched, as does a failure before the first 200
// stations are committed; a later one leaves the stations committed so far,
// without a synchronisation time. Blocking.
tl::expected<std::int64_t, AppError> download_radio_catalogue(db::Pool& app_pool, const CatalogueDirectory& directory,
                                                               const CatalogueProgressSink& progress);

// The listing's bytes from `address` (a GET asking for JSON, 90 seconds in all),
// or the text of the first step that failed: the client, the exchange, the
// status, an announced or a real length above 128 MiB, the reading. Blocking.
tl::expected<std::string, AppError> fetch_station_dump(const std::string& address);

// The listing's body, one station per element of its array; the first station
// that does not read fails the whole listing with the reader's text.
tl::expected<std::vector<RbStation>, AppError> parse_listing(std::string_view body);

// Empties both tables and the synchronisation time in one transaction. Blocking.
tl::expected<void, AppError> clear_radio_catalogue(db::Pool& app_pool);

}  // namespace larkspin::radio
