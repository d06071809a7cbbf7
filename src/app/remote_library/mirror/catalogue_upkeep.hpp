#pragma once
// Keeping the catalogue mirror: what it holds, and dropping it while keeping
// the server tracks that the account's user data still needs. Links and
// rejections are never touched: they outlive any rebuild of the mirror.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::remote_library::mirror {

inline constexpr std::string_view kCopyRunning = "a catalogue copy is running; stop it first";

// Counts read one statement after another, outside any transaction.
tl::expected<CatalogueStats, AppError> catalogue_stats(db::Pool& pool);

// Holds the walk's state for its length, so it never overlaps a walk: fails
// with kCopyRunning while one runs. All or nothing.
tl::expected<void, AppError> clear_catalogue(db::Pool& pool);

}  // namespace larkspin::remote_library::mirror
