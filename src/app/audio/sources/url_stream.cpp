#include "app/audio/sources/url_stream.hpp"

#include <any>
#include <utility>

#include "app/audio/sources/log_target.hpp"
#include "app/audio/sources/station_record.hpp"
#include "core/logging/log.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/playback/stream/open_track_decoder.hpp"

namespace larkspin::audio {
namespace {

constexpr std::string_view kUrlOfflineMessage = "offline mode is enabled";
constexpr std::string_view kNoHttpSource = "no HTTP source in this build";

SourceFailure stream_failure(std::string message) {
    return SourceFailure{std::move(message), PlayerErrorKind::StreamFailed};
}

}  // namespace

// The same text as the URL loads have always been logged under.
std::string UrlOpener::log_text(const LoadInfo& info, std::uint64_t intent) const {
    return "LoadUrlAndPlay { track_id: " + std::to_string(info.track_id) +
           ", url: " + http_source::redact_url(stream_.url) + ", intent: " + std::to_string(intent) + " }";
}

// Logged first, so that a load refused offline or without an output is seen too.
void UrlOpener::log_picked_up(const LoadInfo& info) const {
    log::info(kLoadLogTarget, "decoder picked up LoadUrlAndPlay", {{"track_id", info.track_id}, {"url", info.log_label}});
}

void UrlOpener::log_no_output(const LoadInfo&, std::string_view err) const {
    log::warn(kLoadLogTarget, "no output for this stream", {{"err", err}});
}

std::optional<SourceFailure> UrlOpener::refusal(const LoadInfo&) const {
    if (!sources_ || !sources_->offline()) return std::nullopt;
    return SourceFailure{std::string(kUrlOfflineMessage), PlayerErrorKind::Offline};
}

// While the companion server's queue plays, its entry lends the cover key, the id
// and, when the load has none, the duration.
std::optional<RadioMetadata> UrlOpener::now_playing(const LoadInfo& info) const {
    const auto entry = sources_ ? sources_->server_queue_entry() : std::nullopt;
    RadioMetadata record = station_record(info, stream_.url);
    if (entry) {
        record.artwork_hash = entry->artwork_hash;
        record.remote_track_id = entry->remote_track_id;
    }
    record.duration_ms = info.duration_ms != 0 ? std::optional<std::int64_t>(record_ms(info.duration_ms))
                                               : (entry ? entry->duration_ms : std::nullopt);
    record.is_remote = entry.has_value();
    return record;
}

// A station plays live when this run can (its in-stream titles then come from the
// live path); the companion queue's streams and plain files take the HTTP source.
tl::expected<OpenedSource, SourceFailure> UrlOpener::open(const LoadInfo& info, const OpenSettings&) const {
    if (!sources_) return tl::unexpected(stream_failure("url stream open: " + std::string(kNoHttpSource)));
    const bool server_queue = sources_->server_queue_entry().has_value();
    UrlRequest request{stream_.url, info.track_id, info.title, info.artist, info.artwork_url, stream_.cache_target,
                       false};
    request.station = !server_queue && !stream_.plain_stream;
    auto source = server_queue || stream_.plain_stream || !sources_->live_streams() ? sources_->open_http(request)
                                                                                    : sources_->open_live(request);
    if (!source) {
        log::warn(kLoadLogTarget, "url stream open failed", {{"err", source.error()}, {"url", info.log_label}});
        return tl::unexpected(stream_failure("url stream open: " + source.error()));
    }
    // The live stream's buffer lives exactly as long as the stream that reads it.
    std::any live_handle = std::move(source->live_handle);
    const auto hint = source->format_hint ? source->format_hint : stream_.ext_hint;
    auto opened = host_impl::open_track_decoder(std::move(source->reader), hint, std::any{}, std::string(kUrlSource));
    if (!opened) {
        log::warn(kLoadLogTarget, "radio stream probe failed", {{"err", opened.error().text}, {"url", info.log_label}});
        return tl::unexpected(stream_failure("radio stream probe: " + opened.error().text));
    }
    if (source->on_stream_tags) opened->set_metadata_listener(std::move(source->on_stream_tags));
    return OpenedSource{std::move(*opened), std::move(live_handle)};
}

AudioCmd::Load url_load(UrlStream stream, LoadInfo info, std::shared_ptr<const UrlSources> sources,
                        std::uint64_t intent) {
    info.source_type = std::string(kUrlSource);
    info.source_id.reset();
    info.start_ms = 0;
    info.log_label = http_source::redact_url(stream.url);
    return AudioCmd::Load{std::move(info), std::make_shared<UrlOpener>(std::move(stream), std::move(sources)),
                          intent};
}

const UrlOpener* url_stream_of(const AudioCmd::Load& load) noexcept {
    return dynamic_cast<const UrlOpener*>(load.opener.get());
}

}  // namespace larkspin::audio
