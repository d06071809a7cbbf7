/*
 * Fetches one zip archive into memory from a list of addresses, trying them in order.
 * download_archive builds a single client with the address rules and time limits, then lets
 * download_one make one attempt per source. An attempt ends in bytes that open as a zip or in a
 * reason as text, and the first success ends the loop. The reasons are kept in order and become
 * the error once the list is exhausted.
 */
#include "app/plugins/plugin_store/archive_download.hpp"

#include <fmt/format.h>

#include <chrono>
#include <span>

#include "app/plugins/plugin_store/offline_refusal.hpp"
#include "core/archive/zip_reader.hpp"
#include "core/http/client.hpp"
#include "core/http/redirect_policies.hpp"
#include "core/logging/log.hpp"
#include "core/text/redaction.hpp"

namespace larkspin::plugin_store {

namespace {

using namespace std::chrono_literals;

constexpr auto kDownloadTimeout = 60s;
constexpr std::size_t kDownloadPiece = 256 * 1024;
constexpr std::string_view kStoreLogTarget = "larkspin_lib::commands::plugin_store";

// The archive from one address, or why this attempt failed.
tl::expected<std::vector<std::uint8_t>, std::string> download_one(const http::Client& client, const std::string& url) {
    auto response = client.send(http::Request{"GET", url, {}, {}});
    if (!response) return tl::unexpected(response.error().display());
    if (response->status() < 200 || response->status() > 299) {
        return tl::unexpected(fmt::format("HTTP {} {}", response->status(), http::reason_phrase(response->status())));
    }
    const auto declared = response->content_length();
    // Checked before the reserve below, so a false header can't claim more than 64 MiB of memory
    // up front. A declared 67,108,864 bytes passes; one more is refused.
    if (declared && *declared > kMaxArchiveBytes) {
        return tl::unexpected(fmt::format("{} bytes, more than {} \u2014 refusing", *declared, kMaxArchiveBytes));
    }
    std::vector<std::uint8_t> bytes;
    if (declared) bytes.reserve(static_cast<std::size_t>(*declared));
    auto read = response->read_capped(kMaxArchiveBytes, kDownloadPiece, [&](std::span<const std::uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    });
    if (!read) {
        if (read.error().kind == http::Error::Kind::TooLarge) {
            return tl::unexpected(fmt::format("more than {} bytes \u2014 refusing", kMaxArchiveBytes));
        }
        // A connection that closes before the declared length is a short body.
        if (!declared || bytes.size() >= *declared) return tl::unexpected(read.error().display());
    }
    // Reached after a failed read as well: 400 bytes of a declared 1000 are reported as "400 of
    // 1000 bytes, cut short" instead of the bare read error.
    if (declared && bytes.size() != *declared) {
        return tl::unexpected(fmt::format("{} of {} bytes, cut short", bytes.size(), *declared));
    }
    // The reader is dropped again; opening it only shows that the body is an archive, so an error
    // page sent with status 200 moves on to the next source.
    if (auto zip = archive::ZipReader::open_memory(bytes); !zip) {
        return tl::unexpected("not a zip archive (" + zip.error().message + ")");
    }
    return bytes;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, AppError> download_archive(const std::vector<std::string>& sources,
                                                                   const StoreSettings& settings) {
    http::ClientOptions options;
    options.total_timeout = kDownloadTimeout;
    options.wait_timeout = kDownloadTimeout;
    options.redirect_policy = http::plugin_download_redirect;
    // The address actually connected to must be public too, not only its name.
    options.public_only = true;
    auto client = http::Client::create(std::move(options));
    if (!client) return tl::unexpected(AppError::other("http client: " + client.error().display()));

    std::vector<std::string> failures;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Asked before each source, so a switch to offline mode partway stops further requests;
        // failures gathered so far are then left out of the answer.
        if (auto offline = refuse_install_offline(); !offline) return tl::unexpected(offline.error());
        auto bytes = download_one(*client, sources[i]);
        if (bytes) return std::move(*bytes);
        std::string failure = fmt::format("download {}: {}", error::redact_url(sources[i]), bytes.error());
        // The last failure is not logged here, since the caller gets it in the returned error.
        if (i + 1 < sources.size()) {
            log::warn(kStoreLogTarget, "plugin archive download failed, trying the next source", {{"error", failure}});
        }
        failures.push_back(std::move(failure));
    }
    std::string all;
    for (const std::string& failure : failures) {
        if (!all.empty()) all += "; ";
        all += failure;
    }
    return tl::unexpected(AppError::other(std::move(all)));
}

}  // namespace larkspin::plugin_store
