#include "app/remote/artwork.hpp"

#include <algorithm>
#include <system_error>

#include "app/preferences/offline.hpp"
#include "app/remote/remote_client.hpp"
#include "core/base/atomic_write.hpp"
#include "core/base/strings.hpp"

namespace larkspin::remote::artwork {

namespace {

constexpr std::size_t kMaxHashChars = 128;
constexpr std::uint64_t kMaxArtworkBytes = 32U * 1024U * 1024U;

bool is_hash(std::string_view hash) {
    return !hash.empty() && hash.size() <= kMaxHashChars &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return base::hex_value(c) >= 0; });
}

constexpr std::string_view kCachedExtensions[] = {"jpg", "png", "webp", "gif"};

// The server's text becomes part of a path: nothing that could leave the folder.
bool is_file_name_component(std::string_view hash) {
    return !hash.empty() && hash != "." && hash != ".." && hash.find('/') == std::string_view::npos &&
           hash.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> find_cached_file(const std::filesystem::path& folder, std::string_view hash) {
    if (!is_file_name_component(hash)) return std::nullopt;
    for (const auto extension : kCachedExtensions) {
        auto candidate = folder / (std::string(hash) + "." + std::string(extension));
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

tl::expected<std::optional<std::filesystem::path>, AppError> fetch_artwork(const RemoteClient& client,
                                                                          const std::filesystem::path& cache_dir,
                                                                          std::string_view hash) {
    // The hash becomes a file name: only hexadecimal digits may reach the disk.
    if (!is_hash(hash)) return tl::unexpected(AppError::other("invalid artwork hash"));
    const auto target = cache_dir / std::string(hash);
    std::error_code ec;
    if (std::filesystem::is_regular_file(target, ec)) {
        std::filesystem::last_write_time(target, std::filesystem::file_time_type::clock::now(), ec);
        return target;
    }
    if (offline::is_offline()) return tl::unexpected(AppError::other("offline mode is enabled"));
    auto answer = client.send(client.request("GET", "/api/v2/artwork/" + std::string(hash)));
    if (!answer) {
        if (answer.error().status == 404) return std::nullopt;
        return tl::unexpected(AppError::other(answer.error().text()));
    }
    auto body = answer->read_all(kMaxArtworkBytes);
    if (!body) return tl::unexpected(AppError::other(body.error().display()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(body->data());
    if (auto written = atomic_write::write_file(target, {bytes, body->size()}); !written)
        return tl::unexpected(AppError(written.error()));
    return target;
}

}  // namespace larkspin::remote::artwork
