#pragma once
// Offline copies of server tracks: kept in the profile's "remote-downloads"
// folder, recorded in remote_track_download, digest-checked against the mirror.
// A download is no library track: nothing scans that folder. Blocking; run on
// the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_client.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::db {
class SqliteConnection;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::remote_library::transfers {

struct RemoteDownload {
    std::string remote_track_id;
    std::string path;
    std::string full_hash;
    std::uint64_t size = 0;  // a negative stored value reads as 0
    std::int64_t downloaded_at = 0;

    bool operator==(const RemoteDownload&) const = default;
};

constexpr auto describe(wire::Tag<RemoteDownload>) {
    using R = RemoteDownload;
    return wire::record<R>("RemoteDownload", wire::field("remote_track_id", &R::remote_track_id),
                           wire::field("path", &R::path), wire::field("full_hash", &R::full_hash),
                           wire::field("size", &R::size), wire::field("downloaded_at", &R::downloaded_at));
}

struct DownloadsInfo {
    std::uint64_t bytes = 0;
    std::uint64_t tracks = 0;
};

constexpr auto describe(wire::Tag<DownloadsInfo>) {
    using R = DownloadsInfo;
    return wire::record<R>("DownloadsInfo", wire::field("bytes", &R::bytes), wire::field("tracks", &R::tracks));
}

inline constexpr std::string_view kDownloadProgressEvent = "remote:download-progress";

// The recorded download whose file is still there; a row whose file is gone
// reads as none and stays.
tl::expected<std::optional<RemoteDownload>, AppError> find_download(db::SqliteConnection& conn,
                                                                    std::string_view track_id);
// The downloaded file to play, or none; a row whose file is gone is deleted.
// Every failure reads as none.
std::optional<std::filesystem::path> local_copy(db::SqliteConnection& conn, std::string_view track_id);
// Deletes the file (one already gone is fine) and then the row; false when no
// row exists.
tl::expected<bool, AppError> remove_download(db::SqliteConnection& conn, std::string_view track_id);
// remove_download of every row; the first failure stops it.
tl::expected<std::uint64_t, AppError> clear_downloads(db::SqliteConnection& conn);
// Newest first.
tl::expected<std::vector<RemoteDownload>, AppError> list_downloads(db::SqliteConnection& conn);
tl::expected<DownloadsInfo, AppError> downloads_info(db::SqliteConnection& conn);

// Downloads one track of the active profile (or answers the copy it already
// has): "offline" before anything else; one transfer per track at a time.
tl::expected<RemoteDownload, AppError> download_track(const framework::AppHandle& app,
                                                      const remote::RemoteAccess& access, std::string_view track_id);

}  // namespace larkspin::remote_library::transfers
