#include "core/artwork/motion_cache/download.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <span>
#include <system_error>
#include <vector>

#include "core/artwork/motion_cache/cache_folder.hpp"
#include "core/artwork/motion_cache/redirect_policy.hpp"
#include "core/base/process_temp_name.hpp"
#include "core/base/unique_fd.hpp"
#include "core/hash/blake3.hpp"
#include "core/http/client.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::motion_cache {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kDownloadTotalTimeout{30};
// Pieces of the body are written as they arrive; this bounds what one read holds.
constexpr std::size_t kBodyPiece = 256 * 1024;

// Shared by every cache folder, so two downloads of one address in one process
// never write the same partial file; the process id separates processes.
std::atomic<std::uint64_t> g_partial_counter{0};

MediaCacheError refused() { return MediaCacheError{MediaCacheError::Kind::Refused, {}}; }
MediaCacheError failed(std::string text) { return MediaCacheError{MediaCacheError::Kind::Failed, std::move(text)}; }

std::string errno_text(int error) { return std::error_code(error, std::system_category()).message(); }

bool is_success(int status) noexcept { return status >= 200 && status <= 299; }

// The redirect policy's two refusals, the client's own hop limit and the
// connected-address guard all mean the address is not to be used.
bool is_refusal(http::Error::Kind kind) noexcept {
    return kind == http::Error::Kind::TooManyRedirects || kind == http::Error::Kind::RedirectRefused ||
           kind == http::Error::Kind::PrivateAddress;
}

// Sets the last-write time to now; a cache hit is what keeps a video from pruning.
void touch(const fs::path& path) noexcept {
    const base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd) ::futimens(fd.get(), nullptr);
}

fs::path partial_path(const fs::path& folder, const std::string& key) {
    const std::uint64_t n = g_partial_counter.fetch_add(1, std::memory_order_relaxed);
    return folder / base::process_temp_name(key, ::getpid(), n, kPartSuffix);
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

// Streams the rest of the body into `fd`, never taking in more than the limit.
// Written piece by piece rather than gathered first: any number of downloads
// may run at once, and each would otherwise hold up to the limit in memory;
// the limit, its texts and the partial file's fate are the same either way.
tl::expected<void, MediaCacheError> stream_body(http::Response& response, int fd) {
    std::vector<std::uint8_t> piece(kBodyPiece);
    std::uint64_t received = 0;
    for (;;) {
        auto n = response.read(piece);
        if (!n) return tl::unexpected(failed("read motion mp4 body: " + n.error().display()));
        if (*n == 0) return {};
        if (received + *n > kMaxVideoBytes)
            return tl::unexpected(failed("motion mp4 exceeds " + std::to_string(kMaxVideoBytes) +
                                         " bytes \xe2\x80\x94 refusing"));
        if (!write_all(fd, std::span<const std::uint8_t>(piece.data(), *n)))
            return tl::unexpected(failed("write motion mp4: " + errno_text(errno)));
        received += *n;
    }
}

// The body into a partial file of its own, then renamed onto `target`; the
// partial file is removed on every failure.
tl::expected<void, MediaCacheError> publish_body(http::Response& response, const fs::path& folder,
                                                 const std::string& key, const fs::path& target) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(failed("create cache dir: " + ec.message()));
    const fs::path part = partial_path(folder, key);
    base::UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) return tl::unexpected(failed("write motion mp4: " + errno_text(errno)));
    auto streamed = stream_body(response, fd.get());
    if (streamed && !fd.close()) streamed = tl::unexpected(failed("write motion mp4: " + errno_text(errno)));
    if (streamed) {
        fs::rename(part, target, ec);
        if (ec) streamed = tl::unexpected(failed("publish motion mp4: " + ec.message()));
    }
    if (!streamed) {
        fd.reset();
        fs::remove(part, ec);
    }
    return streamed;
}

}  // namespace

bool is_safe_remote_url(std::string_view url) { return is_safe_target(url); }

std::string cache_key(std::string_view url) { return blake3::hex(blake3::hash(url)); }

std::optional<pid_t> partial_writer(std::string_view name) {
    const auto read = base::read_process_temp_name(name, kPartSuffix);
    if (!read || read->head.find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    return read->writer;
}

tl::expected<fs::path, MediaCacheError> download_to_cache(const fs::path& folder, std::string_view url,
                                                          std::uint64_t budget) {
    if (!is_safe_remote_url(url)) return tl::unexpected(refused());
    const std::string key = cache_key(url);
    const fs::path target = folder / (key + ".mp4");
    std::error_code ec;
    if (fs::status(target, ec).type() != fs::file_type::not_found && !ec) {
        touch(target);
        return target;
    }

    http::ClientOptions options;
    options.total_timeout = kDownloadTotalTimeout;
    options.redirect_policy = http::plugin_download_redirect;
    options.public_only = true;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(failed("http client: " + client.error().display()));

    const std::string shown = error::redact_url(url);
    auto response = client->send(http::Request{"GET", std::string(url), {}, std::nullopt});
    if (!response) {
        if (is_refusal(response.error().kind)) return tl::unexpected(refused());
        return tl::unexpected(failed("download " + shown + ": " + response.error().display()));
    }
    const int status = response->status();
    if (!is_success(status))
        return tl::unexpected(failed("download " + shown + ": HTTP " + std::to_string(status) + " " +
                                     std::string(http::reason_phrase(status))));
    if (const auto declared = response->content_length(); declared && *declared > kMaxVideoBytes)
        return tl::unexpected(failed("motion mp4 too large: " + std::to_string(*declared) + " bytes (max " +
                                     std::to_string(kMaxVideoBytes) + ")"));
    if (auto published = publish_body(*response, folder, key, target); !published)
        return tl::unexpected(std::move(published.error()));
    prune(folder, budget);
    return target;
}

}  // namespace larkspin::motion_cache
