#pragma once
// What Deezer knows about one library album (its Deezer id, label, release date
// and cover), linked by the first hit of a text search the first time, kept for
// every profile in the application database's "metadata_album" cache for 30
// days, and, for an album without a cover of its own, Deezer's cover downloaded
// into the shared metadata-artwork folder. Provider failures are logged and
// answered with what is known; only database errors fail it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/metadata/deezer_client.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::metadata {

// Every member null: the empty enrichment.
struct AlbumDeezerEnrichment {
    std::optional<std::int64_t> deezer_id;
    std::optional<std::string> label;
    std::optional<std::string> release_date;
    std::optional<std::string> cover_url;
    std::optional<std::string> cover_path;  // only when the file exists
    std::optional<std::string> cover_path_1x;
    std::optional<std::string> cover_path_2x;
    bool operator==(const AlbumDeezerEnrichment&) const = default;
};
constexpr auto describe(wire::Tag<AlbumDeezerEnrichment>) {
    using E = AlbumDeezerEnrichment;
    return wire::record<E>("AlbumDeezerEnrichment", wire::field("deezer_id", &E::deezer_id),
                           wire::field("label", &E::label), wire::field("release_date", &E::release_date),
                           wire::field("cover_url", &E::cover_url), wire::field("cover_path", &E::cover_path),
                           wire::field("cover_path_1x", &E::cover_path_1x),
                           wire::field("cover_path_2x", &E::cover_path_2x));
}

// `pool` is a profile pool (the application database attached as "app");
// `artwork_folder` the shared metadata-artwork folder. A cache row is answered
// without any request while it is fresh and has a cover (or the album has one of
// its own); offline, only the stored Deezer id is answered otherwise. Blocking.
tl::expected<AlbumDeezerEnrichment, AppError> enrich_album(db::Pool& pool, const DeezerConfig& deezer,
                                                     const std::filesystem::path& artwork_folder,
                                                     std::int64_t album_id);

}  // namespace larkspin::metadata
