#pragma once
// The URL sources as the tests write them: one callback per service, any of them
// left empty for a service this run does not have (never offline, no companion
// queue, no live stations, no HTTP source).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/audio/sources/url_sources.hpp"

namespace larkspin::test {

struct HookUrlSources final : audio::UrlSources {
    using Open = std::function<tl::expected<audio::UrlSource, std::string>(const audio::UrlRequest&)>;

    std::function<bool()> is_offline;
    std::function<std::optional<audio::ServerQueueEntry>()> queue_entry;
    Open http;
    Open live;

    bool offline() const override { return is_offline && is_offline(); }
    std::optional<audio::ServerQueueEntry> server_queue_entry() const override {
        return queue_entry ? queue_entry() : std::nullopt;
    }
    tl::expected<audio::UrlSource, std::string> open_http(const audio::UrlRequest& request) const override {
        if (http) return http(request);
        return tl::unexpected(std::string("no HTTP source in this build"));
    }
    bool live_streams() const override { return static_cast<bool>(live); }
    tl::expected<audio::UrlSource, std::string> open_live(const audio::UrlRequest& request) const override {
        return live(request);
    }
};

}  // namespace larkspin::test
