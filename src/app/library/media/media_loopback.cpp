/*
 * Starts the local clip server on first need and builds the addresses through which it is reached.
 * The server and its base address live in one MediaLoopback, guarded by its mutex. The free
 * ensure_started finds that object in the managed state, and clip_url extends the base address it
 * gives for a single clip.
 */
#include "app/library/media/media_loopback.hpp"

#include <utility>

#include "app/library/media/share_clip_route.hpp"
#include "core/logging/log.hpp"
#include "core/text/percent.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_loopback/media_server.hpp"

namespace larkspin::library::media_loopback {

namespace server = ::larkspin::media_loopback;

namespace {

constexpr std::string_view kLoopbackLogTarget = "larkspin::media_loopback";

void log_start_failure(const server::StartError& error) {
    const char* message = error.stage == server::StartError::Stage::LocalAddress
                              ? "media loopback: no local address"
                              : "media loopback: bind failed, local clips will not play";
    log::warn(kLoopbackLogTarget, message, {{"err", error.message}});
}

}  // namespace

MediaLoopback::MediaLoopback(boost::asio::io_context& io, std::function<void(std::function<void()>)> blocking)
    : io_(io), blocking_(std::move(blocking)) {}

// Defined here because the header only forward-declares MediaServer, and unique_ptr needs the
// complete type to delete it.
MediaLoopback::~MediaLoopback() = default;

std::optional<std::string> MediaLoopback::ensure_started() {
    // Held during the whole start, so callers arriving together wait and then get the same
    // outcome.
    std::lock_guard lock(start_mutex_);
    if (start_tried_) return url_;
    // Set before the attempt, so after a failure later calls return the empty url_ without trying
    // again.
    start_tried_ = true;
    std::string token = server::draw_token();
    auto started = server::MediaServer::start(io_, token, serve_media, blocking_);
    if (!started) {
        log_start_failure(started.error());
        return url_;
    }
    server_ = std::move(*started);
    const auto port = server_->port();
    log::info(kLoopbackLogTarget, "media loopback listening", {{"port", port}});
    // The address already has its "?" part, which lets clip_url append with "&".
    url_ = "http://127.0.0.1:" + std::to_string(port) + std::string(server::kMediaRoute) + "?token=" + token;
    return url_;
}

std::optional<std::string> ensure_started(const framework::AppHandle& app) {
    auto loopback = app.state ? app.state->try_get<MediaLoopback>() : nullptr;
    if (!loopback) return std::nullopt;
    return loopback->ensure_started();
}

// `base` must already carry a query. Encoding keeps a "&" or "=" inside a value from splitting it:
// a locator "a&b" is sent as "a%26b".
std::string clip_url(std::string_view base, std::string_view locator, std::string_view grant_id) {
    return std::string(base) + "&locator=" + text::form_encode(locator) + "&grant=" + text::form_encode(grant_id);
}

}  // namespace larkspin::library::media_loopback
