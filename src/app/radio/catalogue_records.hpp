#pragma once
// Records of the internet-radio station catalogue and the station probe: one row of
// the catalogue table ("radio_station") and the two small answers the interface
// reads. Written keys follow the declaration order.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
#include "core/plugins/interface_records.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteStatement;
}

namespace larkspin::radio {

// NULL in a text column reads as the empty text; a value of another storage class
// fails the row, and with it the query.
struct CatalogueStationRow {
    std::string stream_url;
    std::string name;
    std::string country;
    std::string tags;
    std::optional<std::string> favicon;
    std::optional<std::int64_t> bitrate;

    static tl::expected<CatalogueStationRow, DatabaseError> from_row(const db::SqliteStatement& row);
    bool operator==(const CatalogueStationRow&) const = default;
};

struct RadioProbe {
    std::string stream_url;
    std::optional<std::string> name;
};

constexpr auto describe(wire::Tag<RadioProbe>) {
    using T = RadioProbe;
    return wire::record<T>("RadioProbe", wire::field("stream_url", &T::stream_url), wire::field("name", &T::name));
}

struct RadioCatalogueStatus {
    std::int64_t count = 0;
    std::optional<std::int64_t> last_synced_at;  // never downloaded: none
    bool local_first = false;
};

constexpr auto describe(wire::Tag<RadioCatalogueStatus>) {
    using T = RadioCatalogueStatus;
    return wire::record<T>("RadioCatalogueStatus", wire::field("count", &T::count),
                           wire::field("lastSyncedAt", &T::last_synced_at), wire::field("localFirst", &T::local_first));
}

// One station of the directory's listing. Every member may be missing, in an
// object or past the end of a short array; a member of the wrong JSON type makes
// the listing unreadable.
struct RbStation {
    std::string stationuuid;
    std::string name;
    std::string url;
    std::optional<std::string> url_resolved;
    std::optional<std::string> homepage;
    std::optional<std::string> favicon;
    std::string tags;
    std::string country;
    std::string countrycode;
    std::optional<std::uint32_t> bitrate;
    std::int64_t votes = 0;
};

constexpr auto describe(wire::Tag<RbStation>) {
    using T = RbStation;
    return wire::record<T>(
        "RbStation", wire::field("stationuuid", &T::stationuuid).default_init(),
        wire::field("name", &T::name).default_init(), wire::field("url", &T::url).default_init(),
        wire::field("url_resolved", &T::url_resolved).default_init(),
        wire::field("homepage", &T::homepage).default_init(), wire::field("favicon", &T::favicon).default_init(),
        wire::field("tags", &T::tags).default_init(), wire::field("country", &T::country).default_init(),
        wire::field("countrycode", &T::countrycode).default_init(),
        wire::field("bitrate", &T::bitrate).default_init(), wire::field("votes", &T::votes).default_init());
}


// "radio-catalogue:progress": phase "download" or "insert".
struct CatalogueProgress {
    std::string phase;
    std::uint64_t current = 0;
    std::uint64_t total = 0;
    bool operator==(const CatalogueProgress&) const = default;
};

constexpr auto describe(wire::Tag<CatalogueProgress>) {
    using T = CatalogueProgress;
    return wire::record<T>("CatalogueProgress", wire::field("phase", &T::phase),
                           wire::field("current", &T::current), wire::field("total", &T::total));
}

}  // namespace larkspin::radio
