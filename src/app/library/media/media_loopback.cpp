#include "app/library/media/media_loopback.hpp"

#include <algorithm>
#include <utility>

#include "core/logging/log.hpp"
#include "core/text/percent.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/media_loopback/media_server.hpp"

namespace larkspin::library::media_loopback {

namespace server = ::larkspin::media_loopback;

namespace {

constexpr std::string_view kLoopbackLogTarget = "larkspin::media_loopback";

// Serving granted clips from their network shares comes with the network
// library; until then a request that passed the token check is refused either way.
server::MediaRoute grant_checking_route(std::shared_ptr<Grants> grants) {
    return [grants = std::move(grants)](const server::MediaRequest& request) {
        (void)grants->holds(request.locator, request.grant);
        return server::MediaAnswer{403, "", ""};
    };
}

void log_start_failure(const server::StartError& error) {
    const char* message = error.stage == server::StartError::Stage::LocalAddress
                              ? "media loopback: no local address"
                              : "media loopback: bind failed, local clips will not play";
    log::warn(kLoopbackLogTarget, message, {{"err", error.message}});
}

}  // namespace

void Grants::add(Grant grant) {
    std::lock_guard lock(mutex_);
    if (grants_.size() >= kCapacity) grants_.pop_front();
    grants_.push_back(std::move(grant));
}

bool Grants::holds(std::string_view locator, std::string_view grant_id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(grants_.begin(), grants_.end(),
                       [&](const Grant& g) { return g.id == grant_id && g.locator == locator; });
}

void Grants::clear() {
    std::lock_guard lock(mutex_);
    grants_.clear();
}

MediaLoopback::MediaLoopback() : grants_(std::make_shared<Grants>()) {}

MediaLoopback::~MediaLoopback() = default;

std::optional<std::string> MediaLoopback::base_url() {
    std::lock_guard lock(start_mutex_);
    if (start_tried_) return url_;
    start_tried_ = true;
    std::string token = server::draw_token();
    auto started = server::MediaServer::start(token, grant_checking_route(grants_));
    if (!started) {
        log_start_failure(started.error());
        return url_;
    }
    server_ = std::move(*started);
    const auto port = server_->port();
    log::info(kLoopbackLogTarget, "media loopback listening", {{"port", port}});
    url_ = "http://127.0.0.1:" + std::to_string(port) + std::string(server::kMediaRoute) + "?token=" + token;
    return url_;
}

std::optional<std::string> base_url(const framework::AppHandle& app) {
    auto loopback = app.state ? app.state->try_get<MediaLoopback>() : nullptr;
    if (!loopback) return std::nullopt;
    return loopback->base_url();
}

std::string clip_url(std::string_view base, std::string_view locator, std::string_view grant_id) {
    return std::string(base) + "&locator=" + text::form_encode(locator) + "&grant=" + text::form_encode(grant_id);
}

}  // namespace larkspin::library::media_loopback
