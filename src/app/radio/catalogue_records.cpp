#include "app/radio/catalogue_records.hpp"

#include "core/db/row.hpp"

namespace larkspin::radio {

constexpr auto describe(wire::Tag<CatalogueStationRow>) {
    using T = CatalogueStationRow;
    return wire::record<T>("CatalogueStationRow", wire::field("stream_url", &T::stream_url),
                           wire::field("name", &T::name), wire::field("country", &T::country),
                           wire::field("tags", &T::tags), wire::field("favicon", &T::favicon),
                           wire::field("bitrate", &T::bitrate));
}
// Every column of the stored catalogue may be NULL; a text then reads empty.
constexpr bool null_reads_zero(wire::Tag<CatalogueStationRow>) { return true; }

tl::expected<CatalogueStationRow, DatabaseError> CatalogueStationRow::from_row(const db::SqliteStatement& row) {
    return db::read_row<CatalogueStationRow>(row);
}

}  // namespace larkspin::radio
