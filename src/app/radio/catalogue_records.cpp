#include "app/radio/catalogue_records.hpp"

#include "core/db/row.hpp"

namespace larkspin::radio {
namespace {

// The row as stored: every column may be NULL; the text columns read NULL as empty.
struct StoredStation {
    std::optional<std::string> stream_url;
    std::optional<std::string> name;
    std::optional<std::string> country;
    std::optional<std::string> tags;
    std::optional<std::string> favicon;
    std::optional<std::int64_t> bitrate;
};

constexpr auto describe(wire::Tag<StoredStation>) {
    using T = StoredStation;
    return wire::record<T>("CatalogueStationRow", wire::field("stream_url", &T::stream_url),
                           wire::field("name", &T::name), wire::field("country", &T::country),
                           wire::field("tags", &T::tags), wire::field("favicon", &T::favicon),
                           wire::field("bitrate", &T::bitrate));
}

}  // namespace

tl::expected<CatalogueStationRow, DatabaseError> CatalogueStationRow::from_row(const db::SqliteStatement& row) {
    auto stored = db::read_row<StoredStation>(row);
    if (!stored) return tl::unexpected(stored.error());
    return CatalogueStationRow{stored->stream_url.value_or(""), stored->name.value_or(""),
                               stored->country.value_or(""),    stored->tags.value_or(""),
                               std::move(stored->favicon),      stored->bitrate};
}

}  // namespace larkspin::radio
