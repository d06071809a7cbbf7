#include "core/artwork/metadata/download.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/artwork/image_signature.hpp"
#include "core/artwork/store.hpp"
#include "core/http/client.hpp"
#include "core/logging/log.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::artwork::metadata {

namespace {

constexpr std::string_view kDownloadLogTarget = "larkspin::artwork::metadata::download";
// Read in pieces this large, never more than one byte past the store's limit.
constexpr std::size_t kDownloadReadPiece = 64 * 1024;

using Clock = std::chrono::steady_clock;

http::Error body_timed_out() {
    http::Error e;
    e.kind = http::Error::Kind::Timeout;
    e.text = "error decoding response body";
    e.causes.emplace_back("operation timed out");
    return e;
}

// The body, or its first kMaxStoredBytes + 1 bytes when it is longer: enough to
// tell that it is too long without ever holding more. A body still flowing at
// `deadline` is a time-out, so a server that trickles bytes cannot hold the call
// for longer than about one time-out past it.
http::Result<std::vector<std::uint8_t>> read_bounded_body(http::Response& response, Clock::time_point deadline) {
    constexpr std::size_t kLimit = kMaxStoredBytes + 1;
    std::vector<std::uint8_t> body;
    while (body.size() < kLimit) {
        const std::size_t want = std::min(kDownloadReadPiece, kLimit - body.size());
        const std::size_t had = body.size();
        body.resize(had + want);
        auto got = response.read(std::span<std::uint8_t>(body).subspan(had, want));
        if (!got) return tl::unexpected(std::move(got.error()));
        body.resize(had + *got);
        if (*got == 0) break;
        if (Clock::now() >= deadline && body.size() < kLimit) return tl::unexpected(body_timed_out());
    }
    return body;
}

bool is_success(int status) noexcept { return status >= 200 && status <= 299; }

}  // namespace

std::optional<std::string> download_artwork(std::string_view url, const std::filesystem::path& folder,
                                            bool thumbnails, const DownloadOptions& options) {
    http::ClientOptions client_options;
    client_options.user_agent = std::string(kDownloadUserAgent);
    client_options.connect_timeout = options.timeout;
    client_options.wait_timeout = options.timeout;
    auto client = http::Client::create(std::move(client_options));
    if (!client) return std::nullopt;

    const std::string shown = error::redact_url(url);
    const auto deadline = Clock::now() + options.timeout;
    auto response = client->send(http::Request{"GET", std::string(url), {}, std::nullopt});
    if (!response) {
        log::warn(kDownloadLogTarget, "metadata artwork download failed",
                  {{"url", shown}, {"err", response.error().display()}});
        return std::nullopt;
    }
    if (!is_success(response->status())) {
        log::warn(kDownloadLogTarget, "metadata artwork unexpected status",
                  {{"url", shown}, {"status", response->status()}});
        return std::nullopt;
    }
    // A declared length over the limit is refused before a byte of the body is read.
    if (const auto declared = response->content_length(); declared && *declared > kMaxStoredBytes) {
        log::warn(kDownloadLogTarget, "metadata artwork rejected (size)", {{"url", shown}, {"len", *declared}});
        return std::nullopt;
    }
    auto body = read_bounded_body(*response, deadline);
    if (!body) {
        log::warn(kDownloadLogTarget, "metadata artwork read failed", {{"url", shown}, {"err", body.error().display()}});
        return std::nullopt;
    }
    if (body->empty() || body->size() > kMaxStoredBytes) {
        log::warn(kDownloadLogTarget, "metadata artwork rejected (size)", {{"url", shown}, {"len", body->size()}});
        return std::nullopt;
    }
    // Whatever lands in the folder is served and decoded later as a picture.
    if (!image_format_by_signature(*body)) {
        log::warn(kDownloadLogTarget, "metadata artwork rejected (not an image)", {{"url", shown}});
        return std::nullopt;
    }
    return store_artwork_bytes(*body, folder, thumbnails);
}

std::optional<std::string> fetch_artwork(std::string_view url, const std::filesystem::path& folder) {
    return download_artwork(url, folder, true);
}

}  // namespace larkspin::artwork::metadata
