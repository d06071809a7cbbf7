#pragma once
// How a playback stream reads a local path: a file on a network share of at most
// 512 MiB is copied into memory by a read-ahead thread; anything else (and any
// network file whose pre-load cannot start) is read as a plain file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"
#include "core/playback/read_ahead/network_path.hpp"
#include "core/playback/read_ahead/preload.hpp"

namespace larkspin::playback::read_ahead {

inline constexpr std::uint64_t kPreloadCap = 536'870'912;  // inclusive
inline constexpr const char* kLogTarget = "larkspin_core::playback::stream";

// Whether a network file of `length` bytes is copied into memory.
constexpr bool fits_preload(std::uint64_t length) { return length <= kPreloadCap; }

// What opening needs from the machine; tests replace parts of it.
struct OpenEnv {
    RemoteDriveTest is_remote_drive = &read_ahead::is_remote_drive;
    // Opens a file for reading; the error is the system's.
    std::function<media::Result<std::unique_ptr<media::ReadSeek>>(const std::string&)> open_file;
    // Starts the copying thread and lets it go.
    std::function<tl::expected<void, std::string>(std::unique_ptr<media::ReadSeek>, std::uint64_t,
                                                  std::shared_ptr<PreloadShared>)>
        start_thread;
};

// The machine's own: plain files, statfs, an "ls-read-ahead" thread let go.
OpenEnv system_open_env();

// The byte source of the track at `path`. A network path (is_network_path) whose
// file opens, whose length is known and at most 512 MiB is pre-loaded: a second
// handle becomes the fallback (none when it does not open) and a PreloadReader
// over the shared copy is answered (debug "network path — reading ahead into
// RAM"). A longer one logs debug "network file exceeds pre-load cap — streaming
// instead". A failed pre-load open logs warning "network pre-load open failed",
// a refused thread "network pre-load thread failed"; both then open plainly. The
// only error is the plain open's: "open: " and the system's text.
tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_for_playback(const std::string& path);
tl::expected<std::unique_ptr<media::ReadSeek>, std::string> open_for_playback(const std::string& path, const OpenEnv& env);

}  // namespace larkspin::playback::read_ahead
