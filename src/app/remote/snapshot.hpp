#pragma once
// The account snapshot: the projection made equal to what the server states at
// one cursor, in one transaction, then the cursor acknowledged.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/sync_records.hpp"

namespace larkspin::db {
class SqliteConnection;
}

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::remote {
struct RemoteAccess;
class RemoteClient;
}  // namespace larkspin::remote

namespace larkspin::remote::projection {

// Whoever holds a share's link can open the share: links are stored sealed,
// like the sign-in tokens. Seals each share's `url` in place.
tl::expected<void, AppError> seal_share_links(credential_store::ValueSeal& seal, std::vector<ShareItem>& shares);

// Empties the server-owned projection (placeholder playlists and shares stay)
// and fills it from `snapshot`, caching every song it carries; share links are
// stored as given (sealed by the caller). Runs inside the caller's transaction.
tl::expected<void, AppError> replace_with_snapshot(db::SqliteConnection& tx, const SyncSnapshot& snapshot);

}  // namespace larkspin::remote::projection

namespace larkspin::remote::sync {

// Fetches the snapshot, replaces the projection of `profile_id` with it and
// records its cursor and the bootstrap time, then acknowledges the cursor.
// Blocking. The profile must still be the active one when the answer is in.
tl::expected<std::int64_t, AppError> apply_snapshot(const RemoteAccess& access, std::int64_t profile_id,
                                                    const RemoteClient& client);

}  // namespace larkspin::remote::sync
