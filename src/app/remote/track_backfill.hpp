#pragma once
// Fetching the server tracks that the mirror names but does not describe (a
// journal change carries bare track ids), at most 200 per pass. Never fails the
// pass: whatever is left is fetched by a later one.
#include <cstdint>

namespace larkspin::remote {
struct RemoteAccess;
class RemoteClient;
}  // namespace larkspin::remote

namespace larkspin::remote::sync {

// Blocking. No connection is held while the requests run; the fetched tracks are
// written in one transaction after the last request.
void backfill_track_metadata(const RemoteAccess& access, std::int64_t profile_id, const RemoteClient& client);

}  // namespace larkspin::remote::sync
