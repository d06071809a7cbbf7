#pragma once
// Records of the internet-radio station catalogue and the station probe: one row of
// the catalogue table ("radio_station") and the two small answers the interface
// reads. Written keys follow the declaration order.
#include <cstdint>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/base/error.hpp"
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

}  // namespace larkspin::radio
