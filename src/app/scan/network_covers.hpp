#pragma once
// The album covers of a folder on a network share. A local scan hashes a
// folder's cover image on every scan; on a share that would download every cover
// every time. The walk's listing already gives each image's name, size and time,
// so an image is downloaded only when those moved since the last time they were
// recorded (table network_cover_seen), and the albums are re-pointed in one
// write transaction after every download.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <tl/expected.hpp>

namespace larkspin {
class TaskHandle;
}

namespace larkspin::db {
class Pool;
}

namespace larkspin::netlib_scan {

struct NetworkWalk;

inline constexpr std::string_view kNetworkCoversFailed = "network refresh_covers failed (non-fatal)";

// Re-points the folder's albums whose tracks all lie on shares and whose cover
// is absent or a folder image to their folder's cover on the share. Images whose
// listing entry did not move are not read (unless `force`). Reading stops when
// the task is cancelled, offline mode comes on or the source becomes
// unavailable; what was read is still written. Answers the number of albums
// re-pointed, or the error text (nothing written then).
tl::expected<std::uint32_t, std::string> scan_source_folder(const std::filesystem::path& artwork_folder,
                                                            std::int64_t folder_id, db::Pool& pool,
                                                            const std::shared_ptr<NetworkWalk>& walk,
                                                            const TaskHandle* task, bool force);

}  // namespace larkspin::netlib_scan
