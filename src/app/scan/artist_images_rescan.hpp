#pragma once
// Giving artists without a picture one found among their own music files: for
// each, the folders of up to 16 of its available tracks are searched, and the
// first picture found becomes its artwork. "Various Artists" is handled apart,
// through the files of its albums.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/scanner/upserts/artwork.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan {

struct ArtistImageRescanResult {
    std::int64_t considered = 0;
    std::int64_t linked = 0;
    bool operator==(const ArtistImageRescanResult&) const = default;
};

constexpr auto describe(wire::Tag<ArtistImageRescanResult>) {
    using S = ArtistImageRescanResult;
    return wire::record<S>("ArtistImageRescanResult", wire::field("considered", &S::considered),
                           wire::field("linked", &S::linked));
}

// Looks beside one track file for a picture of the artist (canonical name) and
// stores it in the artwork folder. Empty: the folder search of the library scanner.
using ArtistImageSearch =
    std::function<std::optional<scanner::ArtworkInput>(const std::string& file, const std::string& artist_key)>;

// Blocking: runs on a worker. Each artist's picture is committed in its own write,
// so pictures stored before a later failure stay. A search that throws ends the
// rescan with "artist image search failed: " and what it threw.
tl::expected<ArtistImageRescanResult, AppError> rescan_local_artist_images(db::Pool& pool,
                                                                          const std::filesystem::path& artwork_folder,
                                                                          const ArtistImageSearch& search = {});

}  // namespace larkspin::scan
