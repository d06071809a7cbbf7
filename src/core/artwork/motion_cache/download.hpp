#pragma once
// The download caches of short remote videos (track canvases, album motion
// covers): a video named by a plug-in's https address is fetched once into a
// cache folder, under the BLAKE3 digest of the address text and ".mp4", and
// handed out from there afterwards. Every operation takes its folder; none
// chooses one.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::motion_cache {

// The largest video kept, by the declared length and by the bytes received.
inline constexpr std::uint64_t kMaxVideoBytes = 268'435'456;
// The folder budget the canvas and motion-cover lookups pass.
inline constexpr std::uint64_t kCacheBudgetBytes = 1'073'741'824;

struct MediaCacheError {
    enum class Kind : std::uint8_t {
        Refused,  // the address, a redirect or the server's address is not allowed: ignore that address
        Failed,   // anything else: fall back to the remote address
    };
    Kind kind = Kind::Failed;
    std::string text;  // one line, addresses without query, fragment or user; empty for Refused
};

// An https address whose host is a public IP literal or a name other than
// "localhost" and "*.localhost" (is_safe_target). Names are not resolved here;
// the download checks the address it connects to.
bool is_safe_remote_url(std::string_view url);

// The cache key: the BLAKE3 digest of the address text exactly as given, in
// lower-case hex.
std::string cache_key(std::string_view url);

// The id of the process that wrote `name` when it is a partial file of a video
// under a key of lower-case hex (".<key>.<pid>.<n>.part"), as a download writes
// and as a video the user places is written before it is linked into place;
// none for every other name.
std::optional<pid_t> partial_writer(std::string_view name);

// The cached video of `url` in `folder`, downloaded when it is not there yet.
// A cache hit sends nothing and moves the file's last-write time to now, so that
// pruning keeps recently used videos longest. A new body is streamed into a
// partial file of its own (".<key>.<pid>.<n>.part") and renamed into place when
// complete, then the folder is pruned to `budget` bytes. Refused, before
// anything is sent or written, for an address that is not a safe remote URL;
// Refused as well when a redirect goes past 10 hops or to an unsafe target, or
// when the server's address as connected to is not public. The whole exchange
// ends after 30 s. No file of the target's name is created or changed by a
// failed download, and a failed one leaves no partial file behind.
// Blocking: run it on a blocking worker. Any number may run at once.
tl::expected<std::filesystem::path, MediaCacheError> download_to_cache(const std::filesystem::path& folder,
                                                                      std::string_view url, std::uint64_t budget);

}  // namespace larkspin::motion_cache
