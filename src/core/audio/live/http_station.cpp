/*
 * Adapts the HTTP stream source to the StationSource interface and builds the function that opens
 * it. Each call of the opener fills a fresh set of options from its arguments, opens the source
 * and wraps it in an HttpStation, whose methods forward to it. The offline switch is shared by all
 * calls, while the redirect rule is made anew from each address.
 */
#include "core/audio/live/http_station.hpp"

#include "core/playback/http/http_source.hpp"
#include "core/playback/live/stream_hooks.hpp"
#include "core/text/public_url.hpp"

namespace larkspin::live {
namespace {

class HttpStation final : public StationSource {
public:
    // The source must not be null: the methods use it without a check.
    explicit HttpStation(std::unique_ptr<http_source::HttpSource> source) : source_(std::move(source)) {}

    media::Result<std::size_t> read(std::span<std::uint8_t> out) override { return source_->read(out); }
    std::optional<std::string> content_type() const override { return source_->content_type(); }
    std::optional<std::uint32_t> bitrate_kbps() const override { return source_->icy_bitrate_kbps(); }
    std::optional<RecordingExtent> recording() const override {
        // Without a known length there is no extent, whatever the source says about ranges.
        const auto length = source_->resource_length();
        if (!length) return std::nullopt;
        return RecordingExtent{source_->body_start(), *length, source_->offers_ranges()};
    }

private:
    std::unique_ptr<http_source::HttpSource> source_;
};

// The station's own address decides where its redirects may lead: a public
// station never into the local network, a local one anywhere over http(s).
http::RedirectHook station_redirects(const std::string& url) {
    // The rule is fixed from the first address when the hook is built, so a later hop cannot
    // change which rule applies.
    return [rule = redirect_policy_hook(text::is_public_http_url(url))](
               const http::RedirectAttempt& attempt) -> tl::expected<http::RedirectAction, std::string> {
        // Two attempt types and two action types meet here, one pair from live and one from http.
        // Whatever is not Follow becomes Stop, and a refusal keeps its error text.
        auto action = rule(RedirectAttempt{attempt.next, attempt.requested});
        if (!action) return tl::unexpected(std::move(action.error()));
        return *action == RedirectAction::Follow ? http::RedirectAction::Follow : http::RedirectAction::Stop;
    };
}

}  // namespace

StationOpener http_station_opener(std::function<bool()> offline) {
    return [offline = std::move(offline)](const std::string& url, TitleMarkHook on_title, std::stop_token stop,
                                          std::uint64_t from) -> tl::expected<std::unique_ptr<StationSource>, std::string> {
        http_source::SourceOptions options;
        // Copied, not moved, because the opener can be called again and needs its switch each
        // time.
        options.offline = offline;
        options.start_at = from;
        options.redirect_hook = station_redirects(url);
        // The source gets a question it can ask repeatedly instead of the token itself; the lambda
        // owns the token, so it stays valid after this call returns.
        options.cancelled = [stop = std::move(stop)] { return stop.stop_requested(); };
        auto opened = http_source::HttpSource::open(url, http_source::TitleListener(std::move(on_title)),
                                                    /*allow_seek=*/false, std::nullopt, std::move(options));
        if (!opened) return tl::unexpected(opened.error());
        return std::make_unique<HttpStation>(std::move(*opened));
    };
}

}  // namespace larkspin::live
