/*
 * Plays a server's track from a local file and, when that fails, builds the load that streams it
 * instead. server_file_load puts the file's facts and the shared URL sources into the opener. A
 * failure in open is returned as it is; the switch to the stream is decided separately in
 * fallback, which is told whether opening or decoding failed. The replacement is an ordinary URL
 * load with an opener of its own, so this opener plays no further part in it.
 */
#include "app/audio/sources/server_file.hpp"

#include <any>
#include <utility>

#include "app/audio/sources/log_target.hpp"
#include "app/audio/sources/station_record.hpp"
#include "app/audio/sources/url_stream.hpp"
#include "core/audio/decoder/control.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio {

// The same text as the server-file loads have always been logged under.
std::string ServerFileOpener::log_text(const LoadInfo& info, std::uint64_t intent) const {
    return "LoadRemoteFileAndPlay { track_id: " + std::to_string(info.track_id) +
           ", start_ms: " + std::to_string(info.start_ms) + ", intent: " + std::to_string(intent) + " }";
}

void ServerFileOpener::log_no_output(const LoadInfo&, std::string_view err) const {
    log::warn(kLoadLogTarget, "no output for this remote track", {{"err", err}});
}

std::optional<RadioMetadata> ServerFileOpener::now_playing(const LoadInfo& info) const {
    RadioMetadata record = station_record(info, file_.stream_url);
    record.artwork_hash = file_.artwork_hash;
    record.remote_track_id = file_.remote_track_id;
    // Written even when the load names no duration: 0 is then recorded as 0, whereas a URL load
    // would look to the queue entry or leave it empty.
    record.duration_ms = record_ms(info.duration_ms);
    record.is_remote = true;
    return record;
}

tl::expected<OpenedSource, SourceFailure> ServerFileOpener::open(const LoadInfo&, const OpenSettings& settings) const {
    auto opened = playback::PlaybackStream::open(file_.path.string(), std::any{}, std::string(kServerFileSource),
                                                 settings.dsd_precision, false);
    if (!opened) {
        log::warn(kLoadLogTarget, "remote local source open failed",
                  {{"err", opened.error().text},
                   {"path", file_.path.string()},
                   {"has_server_fallback", file_.stream_url.has_value()}});
        return tl::unexpected(SourceFailure{opened.error().text, PlayerErrorKind::TrackFailed});
    }
    return OpenedSource{std::move(*opened), std::any{}};
}

// The server's stream of the same track, from its beginning; none offline. A
// cached copy that does not open is deleted either way; one that opened and then
// failed to decode only when the stream takes over: offline it may be all there
// is of the track.
std::optional<AudioCmd> ServerFileOpener::fallback(const LoadInfo& info, std::uint64_t intent, FailedStep step) const {
    // Null sources_ count as online, so a stream URL alone is then enough to try the stream.
    const bool streams = file_.stream_url && !(sources_ && sources_->offline());
    // Comes before the early return so that a failed open reaches it with or without a stream to
    // turn to. The flag is passed along because the path may also be a download or a library file,
    // which must not be deleted.
    if (step == FailedStep::Open) control::drop_cached_stream(file_.path, file_.drop_unplayable_copy);
    if (!streams) return std::nullopt;
    if (step == FailedStep::Decode) {
        log::warn(kLoadLogTarget, "remote local decode failed; falling back to server", {{"path", file_.path.string()}});
        control::drop_cached_stream(file_.path, file_.drop_unplayable_copy);
    }
    // Built afresh rather than copied, so nothing that describes the local file leaks into the
    // stream's load. The start position is not carried over either: a file that fails to decode
    // after starting at 90000 ms is replaced by a stream from 0.
    LoadInfo stream_info;
    stream_info.track_id = info.track_id;
    stream_info.duration_ms = info.duration_ms;
    stream_info.gain = info.gain;
    stream_info.title = info.title;
    stream_info.artist = info.artist;
    stream_info.artwork_url = info.artwork_url;
    // The true marks a plain stream: UrlOpener then takes the HTTP source even when live streams
    // are available, and does not treat the track as a station. With no cache target, this play is
    // not recorded to disk.
    UrlStream stream{*file_.stream_url, std::nullopt, true, std::nullopt};
    return AudioCmd{url_load(std::move(stream), std::move(stream_info), sources_, intent)};
}

AudioCmd::Load server_file_load(ServerFile file, LoadInfo info, std::shared_ptr<const UrlSources> sources,
                                std::uint64_t intent) {
    info.source_type = std::string(kServerFileSource);
    info.source_id.reset();
    // Taken while `file` still owns its path; the next statement moves it away.
    info.log_label = file.path.string();
    return AudioCmd::Load{std::move(info), std::make_shared<ServerFileOpener>(std::move(file), std::move(sources)),
                          intent};
}

// Null for any other opener; otherwise valid as long as the load's opener lives.
const ServerFileOpener* server_file_of(const AudioCmd::Load& load) noexcept {
    return dynamic_cast<const ServerFileOpener*>(load.opener.get());
}

}  // namespace larkspin::audio
