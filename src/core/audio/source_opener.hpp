#pragma once
// What the decoder knows of a source: an opener that turns a load's facts into a
// playback stream. The application writes one per kind of source and puts it in
// the load command; the decoder runs every such load through the same steps and
// never learns where the bytes come from.
//
// The decoder calls each method on its own thread, in this order: `stream_format`,
// `refusal`, `now_playing`, `open`, then `fallback` only when the source proved
// unplayable; `left_text` is called wherever the leaving report is logged. An
// opener is shared read-only between the command, the engine's load record, a
// re-send after an output rebuild and the leaving report, so every method is const
// and must keep no per-play state. `open` may block until the source is open; the
// others must not block for long.
#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio/engine/command.hpp"
#include "core/audio/engine/now_playing_records.hpp"
#include "core/audio/load_info.hpp"
#include "core/audio/output/stream_format.hpp"
#include "core/audio/engine/player_events.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::audio {

// Why a source did not open, in the words the user is shown.
struct SourceFailure {
    std::string message;
    PlayerErrorKind kind = PlayerErrorKind::TrackFailed;
    // A failure the user caused or expects (network reads released, a newer load
    // already waiting): the player goes idle without an error.
    bool silent = false;
    // Silent only when the user has moved on meanwhile (a command waits).
    bool silent_when_overtaken = false;
};

// The decoder's settings that shape the stream.
struct OpenSettings {
    std::uint32_t dsd_precision = 0;
    bool dop_engaged = false;  // the output carries DoP now
};

// An open source: the stream, and what must stay alive exactly as long as it (a
// live station's buffer).
struct OpenedSource {
    playback::PlaybackStream stream;
    std::any keep_alive;
};

// The leaving report of a source that writes none of its own.
inline std::string plain_left_text(std::uint64_t position_ms, std::uint64_t duration_ms, bool finished) {
    return "SourceLeft { position_ms: " + std::to_string(position_ms) +
           ", duration_ms: " + std::to_string(duration_ms) + ", finished: " + (finished ? "true" : "false") + " }";
}

class SourceOpener {
public:
    virtual ~SourceOpener() = default;

    // The command as log records show it; `intent` is the load's.
    virtual std::string log_text(const LoadInfo& info, std::uint64_t intent) const = 0;

    // The output format this source asks for when DoP is wanted; none is plain PCM.
    virtual std::optional<output::StreamFormat> stream_format(const LoadInfo&, bool /*dop_wanted*/) const {
        return std::nullopt;
    }
    // Whether an exclusive output follows the source's own rate when the player
    // is told to match it.
    virtual bool follows_source_rate() const { return false; }
    // Whether the previous source's now-playing record is cleared at the load.
    virtual bool clears_now_playing() const { return false; }

    // Logs that the decoder took this load up, before anything else is done.
    virtual void log_picked_up(const LoadInfo&) const {}
    // Logs that the output could not take this source's stream; `err` is the
    // switch's error.
    virtual void log_no_output(const LoadInfo& info, std::string_view err) const;

    // A reason not to open at all (the offline switch), checked once the output fits.
    virtual std::optional<SourceFailure> refusal(const LoadInfo&) const { return std::nullopt; }
    // The now-playing record published before the source opens; none leaves it.
    virtual std::optional<RadioMetadata> now_playing(const LoadInfo&) const { return std::nullopt; }
    // The record once the stream told a duration the load did not know; none
    // keeps the first.
    virtual std::optional<RadioMetadata> now_playing_with_duration(const LoadInfo&) const { return std::nullopt; }

    virtual tl::expected<OpenedSource, SourceFailure> open(const LoadInfo& info,
                                                           const OpenSettings& settings) const = 0;

    // The step at which a source proved unplayable.
    enum class FailedStep : std::uint8_t { Open, Decode };
    // The load that plays next when this source failed to open or to decode
    // (another way to the same track); none reports the failure. Called once per
    // failure, so an opener may discard an unplayable cached copy here.
    virtual std::optional<AudioCmd> fallback(const LoadInfo&, std::uint64_t /*intent*/, FailedStep) const {
        return std::nullopt;
    }

    // Whether the end of play is reported under the load's label.
    virtual bool reports_end() const { return true; }
    // Whether a load sent again (an output rebuild, a resume) starts where the
    // play had reached; a source that cannot seek starts from its beginning.
    virtual bool resumes_at_position() const { return true; }
    // Whether a start or seek ahead that the bytes cannot seek to is reached by
    // reading on (the packets before it read and dropped): so for a recording,
    // whose bytes ahead are there to be read; a live station's are not sent yet.
    virtual bool reads_on_to_seeks() const { return true; }
    // Whether a duration the stream tells takes the place of one the load did not
    // know; a source that answers no plays on the load's duration alone (none:
    // no gapless or crossfade preparation towards its end).
    virtual bool learns_duration() const { return true; }

    // Whether the application hears when playback leaves this source, where it
    // stopped and the length the stream told (`AnalyticsEvent::EpisodeLeft`).
    virtual bool reports_leaving() const { return false; }
    // That report as log records show it.
    virtual std::string left_text(std::uint64_t position_ms, std::uint64_t duration_ms, bool finished) const {
        return plain_left_text(position_ms, duration_ms, finished);
    }
};

}  // namespace larkspin::audio
