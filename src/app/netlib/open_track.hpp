#pragma once
// Opening a network-library location ("lsnet://…") for the decoder: its cached
// copy when there is one (even offline or with the source gone), else a file of
// at most 512 MiB read ahead into memory and into the cache while it plays, else
// the share file streamed in 256 KiB reads. Installed once as the stream
// layer's network opener.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/netlib/remote_entry.hpp"
#include "core/netlib/backend.hpp"
#include "core/netlib/cache.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

namespace media {

inline constexpr std::string_view kBadLocator = "bad locator";
inline constexpr std::string_view kSourceUnknown = "network source unknown";
inline constexpr std::string_view kFileNotOnShare = "file not found on the share";

// The largest file read ahead whole; larger ones stream. Tests lower it.
std::uint64_t preload_cap() noexcept;
class ScopedPreloadCap {
public:
    explicit ScopedPreloadCap(std::uint64_t cap);
    ~ScopedPreloadCap();
    ScopedPreloadCap(const ScopedPreloadCap&) = delete;
    ScopedPreloadCap& operator=(const ScopedPreloadCap&) = delete;

private:
    std::uint64_t previous_;
};

// A cached copy's modification time in milliseconds since 1970; 0 before 1970.
std::int64_t copy_time_ms(std::filesystem::file_time_type modified);

// The byte source of a network-library URI, or the text of why it cannot play.
tl::expected<std::unique_ptr<larkspin::media::ReadSeek>, std::string> open_network_track(const std::string& uri);

// Asks the share for the file's metadata (10 s) and deletes the cached copy
// when it no longer matches: another size, or a time more than 2 s away. A
// failed query or deletion keeps things as they are. Blocking; playback of a
// copy runs it in the background.
void drop_stale_cached_copy(const std::shared_ptr<LiveNetworkSource>& source, const std::string& path,
                            const cache::CachedCopy& copy);

// The share's metadata of a file (10 s), given up with NetError::Released as
// soon as the generation changes.
NetResult<RemoteEntry> stat_for_playback(const std::shared_ptr<LiveNetworkSource>& source, std::string_view path);

// The cached copy at `path` opened for reading (and marked as used); none when
// it is not an existing, non-empty regular file or does not open.
std::unique_ptr<larkspin::media::ReadSeek> open_cached_copy(const std::filesystem::path& path);

}  // namespace media
}  // namespace larkspin::netlib
