#pragma once
// The companion-server copy that stands in for a library file gone from the
// disk: when the track's link to a server track is confirmed, the library entry
// can still be heard, streamed from the server. Blocking (database, network).
#include <cstdint>
#include <optional>
#include <string>

namespace larkspin::db {
class Pool;
}
namespace larkspin::remote {
struct RemoteAccess;
}

namespace larkspin::remote_library::transfers {

// The stream address of the server track that a confirmed link names for
// `local_track_id`. None offline, without a confirmed link, or when the link or
// the address cannot be had: none of that is a failure, since the caller then
// plays the local path as it stands.
std::optional<std::string> linked_server_copy(const remote::RemoteAccess& access, db::Pool& pool,
                                              std::int64_t local_track_id, std::int64_t profile_id);

}  // namespace larkspin::remote_library::transfers
