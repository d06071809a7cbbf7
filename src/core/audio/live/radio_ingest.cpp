#include "core/audio/live/radio_ingest.hpp"

#include <array>
#include <optional>

#include "core/playback/http/http_source.hpp"
#include "core/audio/live/timeshift_status.hpp"
#include "core/base/exception_text.hpp"
#include "core/logging/log.hpp"

namespace larkspin::live {
namespace {

using IngestClock = std::chrono::steady_clock;
constexpr std::size_t kIngestChunkBytes = 16'384;

// Byte rate of a station that announced none: measured over a window that opens
// at the first chunk some time after the start, once the window is long enough.
class RateMeter {
public:
    RateMeter(bool known, const IngestTimings& timings) : known_(known), timings_(timings) {}

    void count(std::size_t bytes, Timeshift& buffer) {
        if (known_) return;
        const auto now = IngestClock::now();
        if (!window_start_) {
            if (now - started_ < timings_.rate_measure_after) return;
            window_start_ = now;
        }
        window_bytes_ += bytes;
        const std::chrono::duration<double> length = now - *window_start_;
        if (length < timings_.rate_window || length.count() <= 0.0) return;
        buffer.set_byte_rate(static_cast<double>(window_bytes_) / length.count());
        known_ = true;
    }

private:
    bool known_;
    const IngestTimings& timings_;
    IngestClock::time_point started_ = IngestClock::now();
    std::optional<IngestClock::time_point> window_start_;
    std::uint64_t window_bytes_ = 0;
};

// A recording served with its length, as opposed to a live station: how much of
// it the buffer holds. Its end is the end of the stream, not a drop.
struct RecordingProgress {
    std::uint64_t length = 0;
    std::uint64_t received = 0;
    bool ranges = false;

    bool complete() const { return received >= length; }
    // Where a reconnect asks the body to go on from: the first byte missing when
    // the server serves ranges, else the start (the body comes again whole).
    std::uint64_t resume_from() const { return ranges ? received : 0; }
};

// The progress of a body that starts its resource; none for a live station.
std::optional<RecordingProgress> progress_of(const StationSource& source) {
    const auto extent = source.recording();
    if (!extent || extent->start != 0) return std::nullopt;
    return RecordingProgress{extent->length, 0, extent->ranges};
}

// After a reconnect: the same recording when the body goes on where it broke,
// else whatever the new body is from its own start.
std::optional<RecordingProgress> continued(const std::optional<RecordingProgress>& before,
                                           const StationSource& source) {
    const auto extent = source.recording();
    if (before && extent && extent->start != 0 && extent->start == before->received &&
        extent->length == before->length)
        return before;
    return progress_of(source);
}

// One read of the station. An exception from the client underneath is a read
// error with its text, so it drops the stream and reconnects like any other
// instead of ending the program from this thread.
media::Result<std::size_t> read_station(StationSource& source, std::span<std::uint8_t> chunk) {
    try {
        return source.read(chunk);
    } catch (...) {
        return tl::unexpected(media::Error::io(media::IoKind::Other, base::exception_text(std::current_exception())));
    }
}

// One open of the station; an exception is that attempt's failure, with its text.
tl::expected<std::unique_ptr<StationSource>, std::string> open_station(const LiveContext& context,
                                                                      const std::string& url,
                                                                      const std::shared_ptr<Timeshift>& buffer,
                                                                      const std::stop_token& stop, std::uint64_t from) {
    if (!context.open_station) return tl::unexpected(std::string("no HTTP client"));
    try {
        return context.open_station(url, title_mark_hook(buffer), stop, from);
    } catch (...) {
        return tl::unexpected(base::exception_text(std::current_exception()));
    }
}

// Reopens the station after a drop, asking for the body from byte `from` on. The
// new connection, or none when the attempts ran out or the wait was stopped;
// `attempts` counts on across drops until data arrives.
std::unique_ptr<StationSource> reopen_station(const LiveContext& context, const std::string& url,
                                              const std::shared_ptr<Timeshift>& buffer, unsigned& attempts,
                                              const std::stop_token& stop, std::uint64_t from) {
    const std::string redacted = http_source::redact_url(url);
    while (attempts < context.timings.reconnect_waits.size()) {
        if (!wait_or_stop(context, *buffer, context.timings.reconnect_waits[attempts])) return nullptr;
        ++attempts;
        auto opened = open_station(context, url, buffer, stop, from);
        if (opened) {
            log::info(kLiveLogTarget, "radio stream reopened", {{"url", redacted}});
            return std::move(*opened);
        }
        log::debug(kLiveLogTarget, "radio reconnect failed", {{"url", redacted}, {"err", opened.error()}});
    }
    return nullptr;
}

}  // namespace

bool wait_or_stop(const LiveContext& context, Timeshift& buffer, std::chrono::milliseconds duration) {
    const auto deadline = IngestClock::now() + duration;
    for (;;) {
        if (context.is_offline()) {
            buffer.finish(TimeshiftEnd::failed(std::string(kOfflineText)));
            return false;
        }
        const auto now = IngestClock::now();
        if (now >= deadline) return !buffer.end_state();
        // The end (the player's stop, the exit) wakes this at once; the offline
        // switch has no event and is looked at once a slice.
        if (buffer.wait_for_end(std::min<IngestClock::duration>(deadline - now, context.timings.wait_slice)))
            return false;
    }
}

namespace {

void ingest_station(std::unique_ptr<StationSource> source, const std::string& url,
                    const std::shared_ptr<Timeshift>& buffer, const LiveContext& context, bool rate_known,
                    const std::stop_token& stop) {
    std::array<std::uint8_t, kIngestChunkBytes> chunk{};
    RateMeter rate(rate_known, context.timings);
    StatusGate gate;
    unsigned attempts = 0;
    auto recording = progress_of(*source);
    for (;;) {
        if (buffer->end_state()) return;
        auto got = read_station(*source, chunk);
        if (got && *got > 0) {
            buffer->push(std::span<const std::uint8_t>(chunk.data(), *got));
            if (recording) recording->received += *got;
            rate.count(*got, *buffer);
            emit_timeshift_status(gate, context, *buffer);
            attempts = 0;
            continue;
        }
        // Every byte of the announced length came: a file, played to its end.
        if (recording && recording->complete()) {
            log::info(kLiveLogTarget, "stream ended after its announced length",
                      {{"url", http_source::redact_url(url)}, {"bytes", recording->length}});
            buffer->finish(TimeshiftEnd::finished());
            return;
        }
        const std::string reason = got ? std::string(kStationClosed) : got.error().display();
        if (buffer->end_state()) return;
        log::warn(kLiveLogTarget, "radio stream dropped, reconnecting",
                  {{"url", http_source::redact_url(url)}, {"reason", reason}});
        source.reset();
        source = reopen_station(context, url, buffer, attempts, stop, recording ? recording->resume_from() : 0);
        if (!source) {
            log::warn(kLiveLogTarget, "radio stream lost", {{"url", http_source::redact_url(url)}, {"reason", reason}});
            buffer->finish(TimeshiftEnd::failed(reason));
            return;
        }
        recording = continued(recording, *source);
    }
}

}  // namespace

void run_radio_ingest(std::unique_ptr<StationSource> source, const std::string& url, std::shared_ptr<Timeshift> buffer,
                      const LiveContext& context, bool rate_known, const std::stop_token& stop) {
    // Reads and opens fail as drops and attempts; anything else that throws here
    // loses the stream, with its text as the reason, rather than ending the
    // program from this thread with the decoder left waiting on the buffer.
    try {
        ingest_station(std::move(source), url, buffer, context, rate_known, stop);
    } catch (...) {
        const std::string reason = base::exception_text(std::current_exception());
        log::warn(kLiveLogTarget, "radio stream lost", {{"url", http_source::redact_url(url)}, {"reason", reason}});
        buffer->finish(TimeshiftEnd::failed(reason));
    }
}

}  // namespace larkspin::live
