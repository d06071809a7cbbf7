#include "app/remote/artwork.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "app/preferences/offline.hpp"
#include "app/remote/remote_client.hpp"
#include "app/state/app_state.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/error.hpp"
#include "core/base/strings.hpp"

namespace larkspin::remote::artwork {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxHashChars = 128;
constexpr std::string_view kCachedExtensions[] = {"jpg", "png", "webp", "gif"};
constexpr std::string_view kDefaultContentType = "image/jpeg";
constexpr std::size_t kPieceBytes = 64U * 1024U;

std::atomic<std::uint64_t> store_counter{0};

bool is_visible_header_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

fs::path temporary_path(const fs::path& folder, std::string_view hash) {
    const std::uint64_t n = store_counter.fetch_add(1);
    return folder / temporary_name(hash, ::getpid(), n);
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// The system's text alone ("No space left on device (os error 28)").
AppError write_error(const IoError& error) { return AppError::other("artwork write: " + error.message); }

// The body into its temporary file, then onto `final_path`; the final name only
// ever receives a whole picture. A body that cannot be read takes its temporary
// file with it (nothing of it was stored); after a failed write or move the
// temporary file stays, counted by the measurement and removed by the clear.
// The read stops at `bound`: a larger picture would be pruned by the store that
// follows it, so it is refused before it fills the disk.
tl::expected<void, AppError> write_cached_file(http::Response& response, const fs::path& folder, std::string_view hash,
                                               const fs::path& final_path, std::uint64_t bound) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(write_error(IoError::from(ec)));
    const fs::path temporary = temporary_path(folder, hash);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return tl::unexpected(write_error(IoError::from_errno(errno)));
    atomic_write::PartialFile file(temporary, fd);
    std::optional<IoError> failed_write;
    auto read = response.read_capped_until(bound, kPieceBytes, [&](std::span<const std::uint8_t> piece) {
        if (auto written = file.write_all(piece); !written) {
            failed_write = std::move(written.error());
            return false;
        }
        return true;
    });
    auto closed = file.close();
    if (!read) {
        remove_quietly(temporary);
        return tl::unexpected(AppError::other("artwork body: " + read.error().display()));
    }
    if (failed_write || !closed)
        return tl::unexpected(write_error(failed_write ? *failed_write : closed.error()));
    if (auto moved = atomic_write::replace(temporary, final_path); !moved)
        return tl::unexpected(write_error(moved.error()));
    return {};
}

tl::expected<fs::path, AppError> download(const RemoteClient& client, const fs::path& folder, std::string_view hash,
                                          std::uint64_t bound) {
    // Sent once, straight through the HTTP client: an expired token is not
    // refreshed for a picture.
    auto http = http::Client::create({});
    if (!http) return tl::unexpected(AppError::other("artwork fetch: " + http.error().display()));
    auto response = http->send(client.request("GET", "/api/v2/artwork/" + std::string(hash)));
    if (!response) return tl::unexpected(AppError::other("artwork fetch: " + response.error().display()));
    if (response->status() < 200 || response->status() > 299)
        return tl::unexpected(AppError::other("artwork fetch: HTTP " + std::to_string(response->status())));
    auto content_type = response->header("Content-Type");
    if (!content_type || !is_visible_header_text(*content_type)) content_type = std::string(kDefaultContentType);
    const fs::path final_path =
        folder / (std::string(hash) + "." + std::string(image_extension_for_mime(*content_type)));
    if (auto stored = write_cached_file(*response, folder, hash, final_path, bound); !stored)
        return tl::unexpected(std::move(stored.error()));
    prune_cache(folder, bound);
    return final_path;
}

}  // namespace

bool is_artwork_hash(std::string_view hash) noexcept {
    return !hash.empty() && hash.size() <= kMaxHashChars &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return base::hex_value(c) >= 0; });
}

std::optional<fs::path> find_cached_file(const fs::path& folder, std::string_view hash) {
    // The hash comes from the server and goes into a path: only hexadecimal
    // text is looked up, so no name can lead out of the folder.
    if (!is_artwork_hash(hash)) return std::nullopt;
    for (const auto extension : kCachedExtensions) {
        auto candidate = folder / (std::string(hash) + "." + std::string(extension));
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

tl::expected<fs::path, AppError> fetch_artwork(const RemoteClient& client, const fs::path& folder,
                                               std::string_view hash, std::uint64_t bound) {
    if (!is_artwork_hash(hash)) return tl::unexpected(AppError::other("invalid artwork hash"));
    if (auto cached = find_cached_file(folder, hash)) {
        touch_modified(*cached);
        return std::move(*cached);
    }
    if (offline::is_offline()) return tl::unexpected(AppError::other("offline mode is enabled"));
    return download(client, folder, hash, bound);
}

tl::expected<fs::path, AppError> fetch_artwork(const RemoteAccess& access, std::int64_t profile_id,
                                               std::string_view hash, std::uint64_t bound) {
    if (!is_artwork_hash(hash)) return tl::unexpected(AppError::other("invalid artwork hash"));
    if (!access.state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    const fs::path folder = access.state->paths().remote_artwork_dir(profile_id);
    if (auto cached = find_cached_file(folder, hash)) {
        touch_modified(*cached);
        return std::move(*cached);
    }
    if (offline::is_offline()) return tl::unexpected(AppError::other("offline mode is enabled"));
    auto client = RemoteClient::load(access, profile_id);
    if (!client) return tl::unexpected(std::move(client.error()));
    if (!*client) return tl::unexpected(AppError::other("not signed in to a remote server"));
    return download(**client, folder, hash, bound);
}

}  // namespace larkspin::remote::artwork
