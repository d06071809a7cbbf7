#include "core/artwork/metadata/download.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "core/artwork/image_signature.hpp"
#include "core/artwork/store.hpp"
#include "core/http/client.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/logging/log.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::artwork::metadata {

namespace {

constexpr std::string_view kDownloadLogTarget = "larkspin::artwork::metadata::download";
// Read in pieces this large; also the first capacity of the body's buffer.
constexpr std::size_t kDownloadReadPiece = 64 * 1024;

// The body under `cap` bytes, read in pieces; TooLarge, with nothing more held
// than the cap, once it would pass it or when the declared length does. The read
// loop of both downloads.
http::Result<std::vector<std::uint8_t>> read_body_capped(http::Response& response, std::uint64_t cap) {
    std::vector<std::uint8_t> body;
    body.reserve(kDownloadReadPiece);
    auto read = response.read_capped(cap, kDownloadReadPiece, [&](std::span<const std::uint8_t> piece) {
        // Doubling, but never past the cap.
        if (body.size() + piece.size() > body.capacity())
            body.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(cap, std::max(body.capacity() * 2, body.size() + piece.size()))));
        body.insert(body.end(), piece.begin(), piece.end());
    });
    if (!read) return tl::unexpected(std::move(read.error()));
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
    client_options.total_timeout = options.timeout;
    // The address comes from a provider's answer: never into the local network,
    // by name or by the address connected to.
    client_options.public_only = true;
    auto client = http::Client::create(std::move(client_options));
    if (!client) return std::nullopt;

    const std::string shown = error::redact_url(url);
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
    auto body = read_body_capped(*response, kMaxStoredBytes);
    if (!body && body.error().kind == http::Error::Kind::TooLarge) {
        // The count at which the reading stopped: one byte past the limit.
        log::warn(kDownloadLogTarget, "metadata artwork rejected (size)", {{"url", shown}, {"len", kMaxStoredBytes + 1}});
        return std::nullopt;
    }
    if (!body) {
        log::warn(kDownloadLogTarget, "metadata artwork read failed", {{"url", shown}, {"err", body.error().display()}});
        return std::nullopt;
    }
    if (body->empty()) {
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

namespace download {

tl::expected<std::vector<std::uint8_t>, std::string> fetch_image_bytes(std::string_view url) {
    if (!http::is_public_url(url)) return tl::unexpected(std::string("refusing to fetch a non-public URL"));
    http::ClientOptions options;
    options.user_agent = std::string(kDownloadUserAgent);
    options.total_timeout = kImageTimeout;
    options.connect_timeout = kImageTimeout;
    options.wait_timeout = kImageTimeout;
    options.redirect_policy = http::deezer_download_redirect;
    options.public_only = true;
    options.max_body_bytes = kImageMaxBytes;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected("http client build failed: " + client.error().display());

    auto response = client->send(http::Request{"GET", std::string(url), {}, std::nullopt});
    if (!response) return tl::unexpected("download failed: " + response.error().display());
    if (!is_success(response->status())) return tl::unexpected("download status " + std::to_string(response->status()));
    if (const auto declared = response->content_length(); declared && *declared > kImageMaxBytes)
        return tl::unexpected("image too large (" + std::to_string(*declared) + " bytes, max " +
                              std::to_string(kImageMaxBytes) + ")");
    auto body = read_body_capped(*response, kImageMaxBytes);
    if (!body && body.error().kind == http::Error::Kind::TooLarge)
        return tl::unexpected("image exceeds max size (" + std::to_string(kImageMaxBytes) + " bytes)");
    if (!body) return tl::unexpected("read failed: " + body.error().display());
    return std::move(*body);
}

}  // namespace download

}  // namespace larkspin::artwork::metadata
