#pragma once
// An episode that is not downloaded, played straight from the network as the
// readable, seekable byte source the decoder thread reads with blocking calls.
// The opening answer decides whether the stream can seek and how long it is; a
// pump on the blocking pool keeps up to 64 body chunks ahead of the reader; a
// seekable stream resumes a dropped or stalled body from its position, and a
// seek either reads forward (up to 256 KiB) or asks a new range.
//
// The decoder thread owns the stream and is the only caller of read and seek;
// every network step runs on the pool and the decoder waits for it on a condition
// variable, so stop_current_stream (any thread) frees a decoder that waits on a
// stalled server. A body the stream drops (a seek, a reconnect, the stream's end)
// is cancelled at once: its pump stops and its connection closes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "app/podcast/fetch_fetcher.hpp"
#include "app/podcast/stream_failure.hpp"
#include "core/base/thread_group.hpp"
#include "core/media/read_seek.hpp"

namespace larkspin::podcast::stream {

inline constexpr std::size_t kQueuedChunks = 64;
inline constexpr std::uint64_t kForwardSeekBytes = 262'144;
inline constexpr std::uint32_t kMaxReconnects = 3;

// Run before every opening and reconnecting request (on the pool): whether the
// episode may still stream.
using StreamGate = std::function<tl::expected<void, StreamFailure>()>;
// For an episode whose address must be asked for (on the pool).
using AddressResolver = std::function<tl::expected<std::string, StreamFailure>()>;

struct StreamAddress {
    std::variant<std::string, AddressResolver> value;
};

// Runs one job on a thread of its owner; never waits for it. A stop asked
// through the token ends the job's transfer as a closed body does.
using Spawn = std::function<void(std::function<void(std::stop_token)>)>;

struct StreamTimings {
    std::chrono::milliseconds wait{30'000};          // opening, each reconnect, each chunk
    std::chrono::milliseconds release_after{1'000};  // a stop frees only a wait this old
    std::chrono::milliseconds watch{100};            // how often a wait looks at the stop flags
};

// The stop and release flags of one stream, shared by the stream and its waits.
// The threads of every stream's requests and pumps, stopped and joined at exit.
struct StreamThreads : base::ThreadGroup {};

struct StreamControl {
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> released{false};
};

// Whether a wait that began at `start` ends released: the stream was released
// already, or a stop is asked and the wait has lasted `release_after`, which
// releases the stream for good. A wait looks at it every watch period.
bool watch_release(StreamControl& control, std::chrono::steady_clock::time_point start,
                   std::chrono::milliseconds release_after);

struct BodyChannel;

class PodcastStream final : public media::ReadSeek {
public:
    ~PodcastStream() override;
    PodcastStream(const PodcastStream&) = delete;
    PodcastStream& operator=(const PodcastStream&) = delete;

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return total_length_; }
    bool is_seekable() const override { return seekable_; }

    // The opening answer's Content-Type as received (tab and 32..126 only).
    const std::optional<std::string>& content_type() const { return content_type_; }

    struct Parts;
    explicit PodcastStream(Parts parts);

private:
    enum class Next : std::uint8_t { Chunk, End };
    tl::expected<Next, StreamFailure> next_chunk();
    tl::expected<void, StreamFailure> reconnect(std::uint64_t offset);
    void install(std::shared_ptr<BodyChannel> body);
    void drop_body();
    media::Error io_error(const StreamFailure& failure) const;

    Spawn spawn_;
    StreamTimings timings_;
    std::shared_ptr<const PodcastFetcher> fetcher_;
    StreamGate gate_;
    AddressResolver resolver_;  // empty unless opened from one
    std::shared_ptr<StreamControl> control_;
    std::optional<std::uint64_t> total_length_;
    std::string request_address_;
    std::string final_address_;
    std::optional<std::string> content_type_;
    std::shared_ptr<BodyChannel> body_;
    std::vector<std::uint8_t> chunk_;
    std::size_t chunk_offset_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t reconnects_ = 0;
    bool public_only_ = true;
    bool seekable_ = false;
};

// Opens the episode: blocks the calling thread (never a pool thread) until the
// stream is open or has failed, and registers it as the current stream first.
tl::expected<std::unique_ptr<PodcastStream>, StreamFailure> open_episode_stream(
    Spawn spawn, std::shared_ptr<const PodcastFetcher> fetcher, StreamGate gate, StreamAddress address,
    bool public_only, StreamTimings timings = {});

// The fetch settings of a stream's requests. The stream's own waits (the
// opening, each chunk, each reconnect) are the limits on them, and every way a
// stream leaves a request (a wait run out, a reconnect, a seek, its end) closes
// its body, which ends the client's wait; so the client adds no shorter wait of
// its own: a pump that is many chunks ahead of the reader would otherwise give
// up on a slow server before the reader's wait has. Six hours, the longest any
// podcast body may take, only stops a forgotten transfer.
FetcherSettings stream_fetcher_settings(FetcherSettings settings);

// The first byte of a Content-Range value and its total when the total is a
// number; none when the value is not a usable Content-Range at all.
struct RangeStart {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> total;
    bool operator==(const RangeStart&) const = default;
};
std::optional<RangeStart> content_range_total(std::string_view text);

// Asks the most recently opened stream, while it lives, to give up a wait that
// has lasted its release time. Any thread; never blocks on the network.
void stop_current_stream();

}  // namespace larkspin::podcast::stream
