#pragma once
// One server track's bytes from a ticket address into a partial file, hashed as
// they are written so the copy is never read back. The address carries its own
// ticket: no credentials are sent with it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::transfers {

// The payload of the progress event, at most one per MiB received.
struct DownloadProgress {
    std::string track_id;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // the declared length; none without one
};

constexpr auto describe(wire::Tag<DownloadProgress>) {
    using R = DownloadProgress;
    return wire::record<R>("DownloadProgress", wire::field("track_id", &R::track_id),
                           wire::field("received", &R::received), wire::field("total", &R::total));
}

struct FetchedFile {
    std::string digest;  // BLAKE3 of the whole body, 64 lower-case hex digits
    std::uint64_t size = 0;
};

// GETs `url` into `partial` (created or truncated) and flushes it to disk.
// Fails with "download: server sent no audio" for an empty body and with
// "download: <n> bytes received, <m> declared" for a short or long one. The
// partial is left where it is on failure: the caller removes it. Blocking.
tl::expected<FetchedFile, AppError> fetch_to_file(const framework::AppHandle& app, std::string_view track_id,
                                                  const std::string& url, const std::filesystem::path& partial,
                                                  std::string_view event_name);

}  // namespace larkspin::remote_library::transfers
