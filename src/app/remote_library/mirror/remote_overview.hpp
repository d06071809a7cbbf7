#pragma once
// The counts of what the profile holds of its bound server: the projection's
// tables, the track cache, tracks still waiting for their metadata, and the
// outbound changes pending or failed for good. Reads only; offline too.
#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/view_records.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::remote_library::mirror::read {

tl::expected<RemoteOverview, AppError> overview(db::SqliteConnection& conn);

}  // namespace larkspin::remote_library::mirror::read
