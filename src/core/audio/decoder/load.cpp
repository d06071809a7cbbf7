#include "core/audio/decoder/load.hpp"

#include <algorithm>
#include <cmath>
#include <any>
#include <filesystem>

#include "core/audio/decoder/control.hpp"
#include "core/audio/decoder/emit_state.hpp"
#include "core/audio/decoder/finish_play.hpp"
#include "core/audio/decoder/play_dop.hpp"
#include "core/audio/decoder/play_track.hpp"
#include "core/audio/decoder/support.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/audio/source_opener.hpp"
#include "core/base/strings.hpp"
#include "core/audio_format/dsd/parser.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/playback/http/http_source.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "core/base/netlib_uri.hpp"

namespace larkspin::decoder {
namespace {

using audio::PlayerErrorKind;
using audio::PlayerState;

constexpr std::string_view kOfflineMessage = "offline mode is enabled";

bool offline(const DecoderHost& host) { return host.sources && host.sources->offline(); }

void fail_to_idle(DecoderContext& ctx, std::int64_t track_id, std::string message, PlayerErrorKind kind) {
    emit_error(ctx.host, std::move(message), kind);
    emit_state(ctx.shared, ctx.host, PlayerState::Idle, track_id);
}

// The output switch for a request; the new producer is installed on success.
// Answers whether the output carries DoP now (never without an engine).
tl::expected<bool, std::string> switch_output(DecoderContext& ctx, std::optional<StreamFormat> request) {
    if (!ctx.host.output) return false;
    auto outcome = ctx.host.output->switch_for_stream(request);
    if (!outcome) return tl::unexpected(std::string(kSwitchFailedPrefix) + outcome.error());
    if (outcome->producer) control::swap_producer(ctx.producer, std::move(*outcome->producer));
    return outcome->dop_engaged;
}

// A DSF or DSDIFF file asks for DoP at its carrier rate when DoP is wanted; any
// other file, or a header that does not read, asks for plain PCM.
std::optional<StreamFormat> format_for(const std::string& path, bool dop_wanted) {
    if (!dop_wanted) return std::nullopt;
    const std::string ext = base::to_lower_ascii(std::filesystem::path(path).extension().string());
    if (ext != ".dsf" && ext != ".dff") return std::nullopt;
    auto file = media::FileSource::open(path);
    if (!file) return std::nullopt;
    auto header = ext == ".dff" ? dsd::parse_dff_header(**file) : dsd::parse_dsf_header(**file);
    if (!header) return std::nullopt;
    StreamFormat format;
    switch (header->layout) {
        case dsd::DsdLayout::Mono: format.channels = 1; break;
        case dsd::DsdLayout::Stereo: format.channels = 2; break;
        case dsd::DsdLayout::Multichannel: format.channels = header->channels; break;
    }
    format.rate = header->sample_rate / 16;
    format.dop = true;
    return format;
}

std::uint64_t network_generation(const DecoderHost& host) {
    return host.sources ? host.sources->network_generation() : 0;
}

void publish_now_playing(const DecoderHost& host, const audio::RadioMetadata& record) {
    if (host.events) host.events->publish_now_playing(record);
}

std::optional<std::int64_t> signed_ms(std::optional<std::uint64_t> ms) {
    if (!ms) return std::nullopt;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(*ms, INT64_MAX));
}

}  // namespace

void announce_load(DecoderContext& ctx, std::int64_t track_id, std::uint64_t start_ms, bool clear_radio) {
    auto& s = ctx.shared;
    s.loop_a_ms.store(0);
    s.loop_b_ms.store(0);
    if (clear_radio && ctx.host.events) ctx.host.events->clear_now_playing();
    emit_state(s, ctx.host, PlayerState::Loading, track_id);
    s.paused.store(false);
    control::flush_ring(ctx.producer, s);
    audio::ClockStart start = audio::ClockStart::at(start_ms);
    start.track_id = track_id;
    start.new_epoch = false;
    s.restart_clock(start);
}

void load_and_play(DecoderContext& ctx, const audio::AudioCmd::LoadAndPlay& cmd) {
    const std::string path = cmd.path.string();
    announce_load(ctx, cmd.track_id, cmd.start_ms, true);

    auto fitted = switch_output(ctx, format_for(path, ctx.shared.dsd_dop.load()));
    if (!fitted) {
        log::warn(kLogTarget, "no output for this track", {{"err", fitted.error()}, {"path", path}});
        fail_to_idle(ctx, cmd.track_id, fitted.error(), PlayerErrorKind::TrackFailed);
        return;
    }
    const bool dop_engaged = *fitted;

    const std::uint64_t generation = network_generation(ctx.host);
    auto opened =
        playback::PlaybackStream::open(path, std::any{}, cmd.source_type, ctx.shared.dsd_precision.load(), dop_engaged);
    if (!opened) {
        const std::string& err = opened.error().text;
        log::warn(kLogTarget, "open failed", {{"err", err}, {"path", path}});
        const bool released = (netlib_uri::is_network_uri(path) && network_generation(ctx.host) != generation) ||
                              opened.error().kind == playback::StreamError::Kind::Released;
        if (!released) {
            OpenFailure failure =
                ctx.host.sources ? ctx.host.sources->explain_open_failure(path, err) : OpenFailure{err, false};
            emit_error(ctx.host, std::move(failure.message),
                       failure.source_unreachable ? PlayerErrorKind::NetworkSourceLost : PlayerErrorKind::TrackFailed);
        }
        emit_state(ctx.shared, ctx.host, PlayerState::Idle, cmd.track_id);
        return;
    }

    if (dop_engaged) {
        TrackInfo info{cmd.track_id, cmd.duration_ms, cmd.source_type, cmd.source_id, cmd.gain, path};
        if (info.duration_ms == 0 && opened->duration_ms()) info.duration_ms = *opened->duration_ms();
        const TrackOutcome outcome = play_dop(ctx, OpenTrack{std::move(*opened), std::move(info)}, cmd.start_ms);
        finish_play(ctx, outcome, path);
        return;
    }

    if (ctx.shared.match_source_rate.load() && opened->source_rate() != 0 && ctx.host.output &&
        ctx.host.output->exclusive_engaged()) {
        StreamFormat format;
        format.rate = static_cast<std::uint32_t>(opened->source_rate());
        if (auto refitted = switch_output(ctx, format); !refitted) {
            log::warn(kLogTarget, "no output for this track", {{"err", refitted.error()}, {"path", path}});
            fail_to_idle(ctx, cmd.track_id, refitted.error(), PlayerErrorKind::TrackFailed);
            return;
        }
    }

    TrackInfo info{cmd.track_id, cmd.duration_ms, cmd.source_type, cmd.source_id, cmd.gain, path};
    if (info.duration_ms == 0 && opened->duration_ms()) info.duration_ms = *opened->duration_ms();
    const TrackOutcome outcome = play_track(ctx, OpenTrack{std::move(*opened), std::move(info)}, cmd.start_ms);
    finish_play(ctx, outcome, path);
}

// The now-playing record of a server file or stream: the command's display data,
// doubled as the station's, plus the server queue entry's artwork and id when a
// stream reads them from the queue. The callers choose which duration wins.
template <typename Load>
audio::RadioMetadata now_playing_record(const Load& cmd, const std::optional<RemoteQueueEntry>& entry) {
    audio::RadioMetadata record;
    record.track_id = cmd.track_id;
    record.title = cmd.title;
    record.artist = cmd.artist;
    record.artwork_url = cmd.artwork_url;
    record.station_url = cmd.url;
    record.station_name = cmd.title;
    record.station_artist = cmd.artist;
    record.station_artwork = cmd.artwork_url;
    if (entry) {
        record.artwork_hash = entry->artwork_hash;
        record.remote_track_id = entry->remote_track_id;
    }
    return record;
}

void load_remote_file_and_play(DecoderContext& ctx, const audio::AudioCmd::LoadRemoteFileAndPlay& cmd) {
    const std::string path = cmd.path.string();
    announce_load(ctx, cmd.track_id, cmd.start_ms, false);
    if (auto fitted = fit_output_for_pcm(ctx.host, ctx.producer); !fitted) {
        log::warn(kLogTarget, "no output for this remote track", {{"err", fitted.error()}});
        fail_to_idle(ctx, cmd.track_id, fitted.error(), PlayerErrorKind::TrackFailed);
        return;
    }
    audio::RadioMetadata record = now_playing_record(cmd, std::nullopt);
    record.artwork_hash = cmd.artwork_hash;
    record.remote_track_id = cmd.remote_track_id;
    record.duration_ms = signed_ms(cmd.duration_ms);
    record.is_remote = !cmd.is_file;
    record.is_file = cmd.is_file;
    if (cmd.is_file) record.file_path = path;
    publish_now_playing(ctx.host, record);

    // The server's stream of the same track, played next when the local copy fails.
    auto fallback = [&]() -> std::optional<audio::AudioCmd> {
        if (!cmd.url || offline(ctx.host)) return std::nullopt;
        return audio::AudioCmd{audio::AudioCmd::LoadUrlAndPlay{*cmd.url, std::nullopt, cmd.title, cmd.artist,
                                                               cmd.artwork_url, cmd.track_id, cmd.duration_ms, cmd.gain,
                                                               true, std::nullopt, cmd.intent}};
    };

    const std::string label = cmd.is_file ? "file" : "remote-local";
    auto opened = playback::PlaybackStream::open(path, std::any{}, label, ctx.shared.dsd_precision.load(), false);
    if (!opened) {
        log::warn(kLogTarget, "remote local source open failed",
                  {{"err", opened.error().text}, {"path", path}, {"has_server_fallback", cmd.url.has_value()}});
        control::drop_cached_stream(cmd.path, cmd.drop_unplayable_copy);
        if (auto next = fallback()) {
            ctx.pending = std::move(*next);
            return;
        }
        fail_to_idle(ctx, cmd.track_id, opened.error().text, PlayerErrorKind::TrackFailed);
        return;
    }
    TrackInfo info{cmd.track_id, cmd.duration_ms, label, std::nullopt, cmd.gain, path};
    if (info.duration_ms == 0 && opened->duration_ms()) info.duration_ms = *opened->duration_ms();
    const TrackOutcome outcome = play_track(ctx, OpenTrack{std::move(*opened), std::move(info)}, cmd.start_ms);
    if (outcome.kind == TrackOutcome::Kind::Failed) {
        if (auto next = fallback()) {
            log::warn(kLogTarget, "remote local decode failed; falling back to server", {{"path", path}});
            control::drop_cached_stream(cmd.path, cmd.drop_unplayable_copy);
            ctx.pending = std::move(*next);
            return;
        }
    }
    finish_play(ctx, outcome, path);
}

void load_url_and_play(DecoderContext& ctx, const audio::AudioCmd::LoadUrlAndPlay& cmd) {
    const std::string redacted = http_source::redact_url(cmd.url);
    log::info(kLogTarget, "decoder picked up LoadUrlAndPlay", {{"track_id", cmd.track_id}, {"url", redacted}});
    announce_load(ctx, cmd.track_id, 0, false);
    if (auto fitted = fit_output_for_pcm(ctx.host, ctx.producer); !fitted) {
        log::warn(kLogTarget, "no output for this stream", {{"err", fitted.error()}});
        fail_to_idle(ctx, cmd.track_id, fitted.error(), PlayerErrorKind::TrackFailed);
        return;
    }
    if (offline(ctx.host)) {
        fail_to_idle(ctx, cmd.track_id, std::string(kOfflineMessage), PlayerErrorKind::Offline);
        return;
    }
    std::optional<RemoteQueueEntry> entry;
    if (ctx.host.sources) entry = ctx.host.sources->remote_queue_entry();

    audio::RadioMetadata record = now_playing_record(cmd, entry);
    record.duration_ms = cmd.duration_ms ? signed_ms(cmd.duration_ms) : (entry ? entry->duration_ms : std::nullopt);
    record.is_remote = entry.has_value();
    publish_now_playing(ctx.host, record);

    UrlRequest request{cmd.url, cmd.track_id, cmd.title, cmd.artist, cmd.artwork_url, cmd.cache_target, false};
    request.station = !entry && !cmd.plain_stream;
    tl::expected<UrlSource, std::string> source = tl::unexpected(std::string("no HTTP source in this build"));
    if (const auto* sources = ctx.host.sources.get())
        source = entry || cmd.plain_stream || !sources->live_streams() ? sources->open_http(request)
                                                                       : sources->open_live(request);
    if (!source) {
        log::warn(kLogTarget, "url stream open failed", {{"err", source.error()}, {"url", redacted}});
        fail_to_idle(ctx, cmd.track_id, "url stream open: " + source.error(), PlayerErrorKind::StreamFailed);
        return;
    }
    // The live stream's buffer lives exactly as long as the stream that reads it.
    std::any live_handle = std::move(source->live_handle);
    const auto hint = source->format_hint ? source->format_hint : cmd.ext_hint;
    auto opened = host_impl::open_track_decoder(std::move(source->reader), hint, std::any{}, "radio");
    if (!opened) {
        log::warn(kLogTarget, "radio stream probe failed", {{"err", opened.error().text}, {"url", redacted}});
        fail_to_idle(ctx, cmd.track_id, "radio stream probe: " + opened.error().text, PlayerErrorKind::StreamFailed);
        return;
    }
    if (source->on_stream_tags) opened->set_metadata_listener(std::move(source->on_stream_tags));
    TrackInfo info{cmd.track_id, cmd.duration_ms.value_or(0), "radio", std::nullopt, cmd.gain, cmd.url};
    const TrackOutcome outcome = play_track(ctx, OpenTrack{std::move(*opened), std::move(info)}, 0);
    finish_play(ctx, outcome, redacted);
}

namespace {

constexpr float kSpeedEpsilon = 1.1920929e-7F;

void announce_speed_change(const DecoderHost& host, float before, float after) {
    if (std::fabs(after - before) > kSpeedEpsilon)
        emit_event(host, audio::kSpeedChangedEvent, audio::player_event_json(audio::SpeedChangedEvent{after}));
}

void end_episode_speed(DecoderContext& ctx) {
    const float before = ctx.shared.end_episode_speed();
    announce_speed_change(ctx.host, before, ctx.shared.speed.load());
}

// An exclusive output told to match the source's rate reopens at the rate the
// stream decodes at; a DoP stream has fixed the rate already.
tl::expected<void, std::string> follow_source_rate(DecoderContext& ctx, const audio::SourceOpener& opener,
                                                   const playback::PlaybackStream& stream, bool dop_engaged) {
    if (dop_engaged || !opener.follows_source_rate() || !ctx.shared.match_source_rate.load() ||
        stream.source_rate() == 0 || !ctx.host.output || !ctx.host.output->exclusive_engaged())
        return {};
    StreamFormat format;
    format.rate = static_cast<std::uint32_t>(stream.source_rate());
    auto refitted = switch_output(ctx, format);
    if (!refitted) return tl::unexpected(std::move(refitted.error()));
    return {};
}

// The player's speed gives way to the source's own while it plays.
bool begin_own_speed(DecoderContext& ctx, const audio::LoadInfo& info) {
    if (!info.own_speed) return false;
    const float before = ctx.shared.begin_episode_speed(*info.own_speed);
    announce_speed_change(ctx.host, before, ctx.shared.speed.load());
    return true;
}

void report_open_failure(DecoderContext& ctx, const audio::LoadInfo& info, const audio::SourceFailure& failure) {
    const bool overtaken = !ctx.commands.empty();
    if (!failure.silent && !(failure.silent_when_overtaken && overtaken))
        emit_error(ctx.host, failure.message, failure.kind);
    emit_state(ctx.shared, ctx.host, PlayerState::Idle, info.track_id);
}

// Hands the opener's other way to the track to the command loop; false when it has none.
bool take_fallback(DecoderContext& ctx, const audio::AudioCmd::Load& cmd) {
    auto next = cmd.opener->fallback(cmd.info, cmd.intent);
    if (!next) return false;
    ctx.pending = std::move(*next);
    return true;
}

void play_opened(DecoderContext& ctx, const audio::AudioCmd::Load& cmd, audio::OpenedSource opened, bool dop_engaged) {
    const audio::LoadInfo& load = cmd.info;
    const audio::SourceOpener& opener = *cmd.opener;
    TrackInfo info{load.track_id, load.duration_ms, load.source_type, load.source_id, load.gain, load.log_label};
    if (info.duration_ms == 0 && opened.stream.duration_ms()) {
        info.duration_ms = *opened.stream.duration_ms();
        audio::LoadInfo learned = load;
        learned.duration_ms = info.duration_ms;
        if (auto record = opener.now_playing_with_duration(learned)) publish_now_playing(ctx.host, *record);
    }
    const std::uint64_t duration_ms = info.duration_ms;
    // Whatever the stream reads from lives exactly as long as the play.
    const std::any keep_alive = std::move(opened.keep_alive);
    OpenTrack track{std::move(opened.stream), std::move(info)};
    const TrackOutcome outcome =
        dop_engaged ? play_dop(ctx, std::move(track), load.start_ms) : play_track(ctx, std::move(track), load.start_ms);
    if (opener.reports_leaving())
        ctx.analytics.send(audio::AnalyticsEvent::SourceLeft{cmd.opener, ctx.shared.position_ms(), duration_ms,
                                                             outcome.kind == TrackOutcome::Kind::Ended});
    if (outcome.kind == TrackOutcome::Kind::Failed && take_fallback(ctx, cmd)) {
        log::warn(kLogTarget, "decoding failed; playing the source's fallback", {{"source", load.log_label}});
        return;
    }
    finish_play(ctx, outcome, opener.reports_end() ? std::optional<std::string>(load.log_label) : std::nullopt);
}

}  // namespace

void load_and_play(DecoderContext& ctx, const audio::AudioCmd::Load& cmd) {
    if (!cmd.opener) return;
    const audio::LoadInfo& info = cmd.info;
    const audio::SourceOpener& opener = *cmd.opener;
    announce_load(ctx, info.track_id, info.start_ms, opener.clears_now_playing());

    auto fitted = switch_output(ctx, opener.stream_format(info, ctx.shared.dsd_dop.load()));
    if (!fitted) {
        log::warn(kLogTarget, "no output for this source", {{"err", fitted.error()}, {"source", info.log_label}});
        fail_to_idle(ctx, info.track_id, fitted.error(), PlayerErrorKind::TrackFailed);
        return;
    }
    if (const auto refused = opener.refusal(info)) {
        report_open_failure(ctx, info, *refused);
        return;
    }
    if (auto record = opener.now_playing(info)) publish_now_playing(ctx.host, *record);
    const bool own_speed = begin_own_speed(ctx, info);

    auto opened = opener.open(info, audio::OpenSettings{ctx.shared.dsd_precision.load(), *fitted});
    if (!opened) {
        log::warn(kLogTarget, "source open failed", {{"err", opened.error().message}, {"source", info.log_label}});
        if (!take_fallback(ctx, cmd)) report_open_failure(ctx, info, opened.error());
    } else if (auto refitted = follow_source_rate(ctx, opener, opened->stream, *fitted); !refitted) {
        log::warn(kLogTarget, "no output for this source", {{"err", refitted.error()}, {"source", info.log_label}});
        fail_to_idle(ctx, info.track_id, refitted.error(), PlayerErrorKind::TrackFailed);
    } else {
        play_opened(ctx, cmd, std::move(*opened), *fitted);
    }
    if (own_speed) end_episode_speed(ctx);
}

}  // namespace larkspin::decoder
