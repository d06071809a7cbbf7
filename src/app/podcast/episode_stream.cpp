/*
 * Plays an episode over HTTP: each request runs as a job on the pool while the reader pulls its
 * bytes. spawn_request posts the answer's head to a BodyChannel and pumps the body into its
 * bounded queue; read takes chunks from there through next_chunk. open_episode_stream checks the
 * first answer, and on a seekable stream reconnect swaps in a new channel when the body breaks off
 * early or a seek needs another offset. A StreamControl shared with stop_current_stream lets
 * another thread release a reader stuck in a wait. Dropping a body closes its channel, which is
 * what ends the job behind it.
 */
#include "app/podcast/episode_stream.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "core/base/strings.hpp"
#include "core/http/content_range.hpp"
#include "core/playback/http/http_source.hpp"

namespace larkspin::podcast::stream {

// What the reader learns of an answer before its body.
struct AnswerHead {
    int status = 0;
    std::string final_url;
    std::optional<std::string> content_type;
    std::optional<std::string> content_range;
    std::optional<std::string> accept_ranges;
    std::optional<std::uint64_t> content_length;
    std::optional<std::string> fresh_address;  // a resolver's new address that answered
};

// One body chunk, or the marker of a broken body.
struct BodyItem {
    std::vector<std::uint8_t> bytes;
    bool failure = false;
};

// Between one request job on the pool and the reader: the answer's head once it
// is known, then the queued chunks. The reader closes it when it drops the body;
// the job's HTTP waits ask `closed` and end, so the connection goes with it.
struct BodyChannel {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<tl::expected<AnswerHead, StreamFailure>> head;  // under mutex
    std::deque<BodyItem> items;                                   // under mutex
    bool ended = false;                                           // under mutex: the pump stopped
    std::atomic<bool> closed{false};

    void close() {
        // Taking the mutex after setting the flag closes a gap: a waiter that has just found
        // `closed` false still holds the lock until it sleeps, so the notification cannot slip in
        // between and be lost.
        closed.store(true);
        { std::lock_guard lock(mutex); }
        cv.notify_all();
    }
    void post_head(tl::expected<AnswerHead, StreamFailure> answer) {
        {
            std::lock_guard lock(mutex);
            head = std::move(answer);
        }
        cv.notify_all();
    }
    void finish(std::optional<BodyItem> last = std::nullopt) {
        {
            std::lock_guard lock(mutex);
            // The last item skips the queue limit, so finishing never waits for the reader. Chunks
            // queued before `ended` is set can still be read.
            if (last) items.push_back(std::move(*last));
            ended = true;
        }
        cv.notify_all();
    }
    // Waits while the queue is full; false once the reader has closed it.
    bool push(std::vector<std::uint8_t> bytes) {
        std::unique_lock lock(mutex);
        // The limit makes the pump wait for a slow reader instead of buffering the whole episode.
        // Closing has to end this wait too, or a job whose reader has left would stay here for
        // good.
        cv.wait(lock, [&] { return items.size() < kQueuedChunks || closed.load(); });
        if (closed.load()) return false;
        items.push_back(BodyItem{std::move(bytes), false});
        lock.unlock();
        cv.notify_all();
        return true;
    }
};

// Carries everything open_episode_stream has settled into the constructor, so a PodcastStream
// exists only for an answer that was accepted.
struct PodcastStream::Parts {
    Spawn spawn;
    StreamTimings timings;
    std::shared_ptr<const PodcastFetcher> fetcher;
    StreamGate gate;
    AddressResolver resolver;
    std::shared_ptr<StreamControl> control;
    std::shared_ptr<BodyChannel> body;
    AnswerHead head;
    std::string request_address;
    std::optional<std::uint64_t> total_length;
    bool seekable = false;
    bool public_only = true;
};

namespace {

// The most one read puts in a chunk; together with kQueuedChunks it bounds the memory a channel's
// queue can hold.
constexpr std::size_t kPumpPiece = 65'536;
constexpr std::string_view kNotSeekable = "podcast: not_seekable";

std::mutex g_current_mutex;
// Weak, so the registration does not keep a finished stream's control alive. Only the latest
// opening is held here.
std::weak_ptr<StreamControl> CURRENT_STREAM;  // under g_current_mutex

using Clock = std::chrono::steady_clock;

enum class WaitEnd : std::uint8_t { Ready, TimedOut, Released };

// Waits for `ready` (checked under the channel's lock) for at most the wait time,
// looking at the stop flags every watch period: a stop asked once the wait has
// lasted its release time releases the stream for good.
template <class Ready>
WaitEnd wait_for(BodyChannel& channel, StreamControl& control, const StreamTimings& timings, Ready&& ready) {
    const auto start = Clock::now();
    std::unique_lock lock(channel.mutex);
    for (;;) {
        // Readiness is tested first, so data that has already arrived wins over a pending stop or
        // an expired wait.
        if (ready()) return WaitEnd::Ready;
        if (watch_release(control, start, timings.release_after)) return WaitEnd::Released;
        const auto elapsed = Clock::now() - start;
        if (elapsed >= timings.wait) return WaitEnd::TimedOut;
        const auto left = std::chrono::duration_cast<Clock::duration>(timings.wait) - elapsed;
        // A stop only sets a flag and does not notify this condition variable, so the sleep is cut
        // into watch periods. With a release time of 2000 ms, a stop asked 500 ms into the wait
        // takes effect at the first look after 2000 ms.
        channel.cv.wait_for(lock, std::min<Clock::duration>(left, timings.watch));
    }
}

std::vector<http::Header> stream_request_headers(std::uint64_t offset) {
    std::vector<http::Header> headers;
    for (auto& [name, value] : http_source::stream_headers(offset)) headers.push_back({name, value});
    return headers;
}

AnswerHead head_of(const http::Response& response) {
    AnswerHead head;
    head.status = response.status();
    head.final_url = response.final_url();
    head.content_type = header_text(response, "Content-Type");
    head.content_range = header_text(response, "Content-Range");
    head.accept_ranges = header_text(response, "Accept-Ranges");
    head.content_length = response.content_length();
    return head;
}

// The body of an answer into the channel until it ends, breaks, goes offline or
// the reader closes the channel.
void pump_body(http::Response& response, BodyChannel& channel, const PodcastFetcher& fetcher) {
    std::vector<std::uint8_t> piece(kPumpPiece);
    for (;;) {
        // Each way out calls finish; without it the reader would learn of the end only when its
        // wait timed out. A broken read or going offline leaves a failure marker, which next_chunk
        // tells apart from a body that simply ended.
        if (channel.closed.load()) return channel.finish();
        if (fetcher.is_offline()) return channel.finish(BodyItem{{}, true});
        auto got = response.read(piece);
        if (!got) return channel.finish(BodyItem{{}, true});
        if (*got == 0) return channel.finish();
        // Only the bytes just read are copied out, so `piece` can be reused for the next read.
        if (!channel.push(std::vector<std::uint8_t>(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got))))
            return channel.finish();
    }
}

using Answer = tl::expected<http::Response, FetchError>;

// Runs `request` on the pool: its head goes to the channel, then its body.
template <class Request>
void spawn_request(const Spawn& spawn, const std::shared_ptr<BodyChannel>& channel,
                   const std::shared_ptr<const PodcastFetcher>& fetcher, Request request) {
    spawn([channel, fetcher, request = std::move(request)](std::stop_token stop) mutable {
        // Set before the request starts, so a pool that is shutting down closes the channel and
        // the request's cancel check sees it. If the stop was asked earlier, the callback runs
        // right here.
        const std::stop_callback on_stop(stop, [channel] { channel->close(); });
        std::optional<std::string> fresh;
        tl::expected<http::Response, StreamFailure> answer = request(fresh);
        // The failure travels as the head, since that is what the reader waits for first.
        if (!answer) return channel->post_head(tl::unexpected(answer.error())), channel->finish();
        AnswerHead head = head_of(*answer);
        head.fresh_address = std::move(fresh);
        channel->post_head(std::move(head));
        pump_body(*answer, *channel, *fetcher);
    });
}

std::function<bool()> cancel_of(const std::shared_ptr<BodyChannel>& channel) {
    // A weak reference keeps the check from extending the channel's life; a channel that is gone
    // counts as cancelled.
    return [weak = std::weak_ptr<BodyChannel>(channel)] {
        const auto c = weak.lock();
        return !c || c->closed.load();
    };
}

bool offline_refusal(const Answer& answer) {
    return !answer && std::holds_alternative<FetchOffline>(answer.error());
}

bool is_http_404(const Answer& answer) {
    if (answer) return false;
    const auto* failure = std::get_if<FetchFailure>(&answer.error());
    return failure && failure->kind == FetchFailure::Kind::Http && failure->status == 404;
}

// The head of a wait that ended: the answer, or why there is none.
tl::expected<AnswerHead, StreamFailure> awaited_head(BodyChannel& channel, StreamControl& control,
                                                     const StreamTimings& timings) {
    const WaitEnd end = wait_for(channel, control, timings, [&] { return channel.head.has_value(); });
    // Released and timed out stay separate: the first becomes an aborted connection in io_error,
    // the second an ordinary unreached failure.
    if (end == WaitEnd::Released) return tl::unexpected(StreamFailure::of(StreamFailure::Code::Released));
    if (end == WaitEnd::TimedOut) return tl::unexpected(StreamFailure::of(FetchFailure::Kind::Unreached));
    std::lock_guard lock(channel.mutex);
    // A copy taken under the lock; the head stays in the channel.
    return *channel.head;
}

std::shared_ptr<StreamControl> register_stream() {
    auto control = std::make_shared<StreamControl>();
    std::lock_guard lock(g_current_mutex);
    // Replaces the earlier stream's registration, so from here on stop_current_stream reaches only
    // this one.
    CURRENT_STREAM = control;
    return control;
}

bool offers_ranges(const AnswerHead& head) {
    // Header case does not matter: "Bytes" counts as an offer, while "none" or a missing header
    // does not.
    return head.accept_ranges && base::to_lower_ascii(*head.accept_ranges).find("bytes") != std::string::npos;
}

}  // namespace

FetcherSettings stream_fetcher_settings(FetcherSettings settings) {
    // The reader's own waits are bounded by StreamTimings in wait_for, and a job ends through its
    // channel's `closed` flag. The settings are a copy, so the caller's stay unchanged.
    settings.answer_wait = std::chrono::hours(6);
    return settings;
}

std::optional<RangeStart> content_range_total(std::string_view text) {
    const auto span = http::parse_content_range_span(text);
    if (!span) return std::nullopt;
    // "bytes 500-999/1000" gives a start of 500 and a total of 1000. The total stays empty when
    // the server does not state it.
    return RangeStart{span->first, span->total};
}

bool watch_release(StreamControl& control, std::chrono::steady_clock::time_point start,
                   std::chrono::milliseconds release_after) {
    if (control.released.load()) return true;
    // The time counts from the start of the wait, not from the stop request. A stop during a short
    // wait therefore has no effect, and one asked late in a long wait acts at the next look.
    if (!control.stop_requested.load() || std::chrono::steady_clock::now() - start < release_after) return false;
    // Latched: once released, later waits that find nothing ready end at once.
    control.released.store(true);
    return true;
}

void stop_current_stream() {
    std::shared_ptr<StreamControl> control;
    {
        std::lock_guard lock(g_current_mutex);
        control = CURRENT_STREAM.lock();
    }
    // The flag is set outside the registry lock; the shared pointer keeps the control alive
    // meanwhile. The waiting reader notices at its next watch period.
    if (control) control->stop_requested.store(true);
}

tl::expected<std::unique_ptr<PodcastStream>, StreamFailure> open_episode_stream(
    Spawn spawn, std::shared_ptr<const PodcastFetcher> fetcher, StreamGate gate, StreamAddress address,
    bool public_only, StreamTimings timings) {
    // Registered before the request goes out, so a stop can also reach an opening that hangs.
    auto control = register_stream();
    auto channel = std::make_shared<BodyChannel>();
    AddressResolver resolver;
    // Kept for reconnect, which asks it for a new address after a 404. A fixed address leaves it
    // empty, and that step is then skipped.
    if (const auto* r = std::get_if<AddressResolver>(&address.value)) resolver = *r;
    // Shared because the job writes the address on a pool thread while the opening reads it here
    // once the head has arrived.
    auto requested = std::make_shared<std::string>();
    spawn_request(spawn, channel, fetcher,
                  [gate, address, public_only, fetcher, requested, cancel = cancel_of(channel)](
                      std::optional<std::string>&) -> tl::expected<http::Response, StreamFailure> {
                      if (gate) {
                          if (auto allowed = gate(); !allowed) return tl::unexpected(allowed.error());
                      }
                      if (const auto* fixed = std::get_if<std::string>(&address.value)) {
                          *requested = *fixed;
                      } else {
                          auto resolved = std::get<AddressResolver>(address.value)();
                          if (!resolved) return tl::unexpected(resolved.error());
                          *requested = std::move(*resolved);
                      }
                      auto answer = fetcher->get(*requested, stream_request_headers(0), public_only, cancel);
                      if (!answer) return tl::unexpected(StreamFailure::from_fetch(answer.error()));
                      return std::move(*answer);
                  });
    auto head = awaited_head(*channel, *control, timings);
    // The end of the previous source is signalled after the next command has
    // gone out, so a stop meant for that source can land on this opening: it is
    // let go once the opening is over.
    control->stop_requested.store(false);
    if (!head) {
        // Closing tells a job that is still connecting to give up, since nobody will read its
        // answer.
        channel->close();
        return tl::unexpected(head.error());
    }
    auto refuse = [&](StreamFailure failure) {
        channel->close();
        return tl::unexpected(failure);
    };
    // Catches a web page served in place of the audio, such as "text/html". An answer without a
    // content type is let through.
    if (head->content_type) {
        const std::string type = base::to_lower_ascii(base::trim_start(*head->content_type));
        if (type.starts_with("text/")) return refuse(StreamFailure::of(FetchFailure::Kind::NotAudio));
    }
    PodcastStream::Parts parts;
    if (head->status == 206) {
        const auto range = head->content_range ? content_range_total(*head->content_range) : std::nullopt;
        // A partial answer has to begin at byte 0, or the episode would start somewhere in its
        // middle. One without a known total still plays but cannot seek.
        if (!range || range->first != 0) return refuse(StreamFailure::of(FetchFailure{FetchFailure::Kind::Http, 206}));
        parts.seekable = range->total.has_value();
        parts.total_length = range->total;
    } else {
        // A full answer is seekable only when ranges are offered and the length is known.
        // Otherwise the total stays unset, and the end of the body is taken as the end of the
        // episode.
        parts.seekable = offers_ranges(*head) && head->content_length.has_value();
        if (parts.seekable) parts.total_length = head->content_length;
    }
    {
        std::lock_guard lock(channel->mutex);
        // The address that was asked for, as opposed to the final one after redirects; reconnect
        // falls back to it when the final one no longer answers.
        parts.request_address = *requested;  // written by the job before its head
    }
    parts.spawn = std::move(spawn);
    parts.timings = timings;
    parts.fetcher = std::move(fetcher);
    parts.gate = std::move(gate);
    parts.resolver = std::move(resolver);
    parts.control = std::move(control);
    parts.body = std::move(channel);
    parts.head = std::move(*head);
    parts.public_only = public_only;
    return std::make_unique<PodcastStream>(std::move(parts));
}

PodcastStream::PodcastStream(Parts parts)
    : spawn_(std::move(parts.spawn)),
      timings_(parts.timings),
      fetcher_(std::move(parts.fetcher)),
      gate_(std::move(parts.gate)),
      resolver_(std::move(parts.resolver)),
      control_(std::move(parts.control)),
      total_length_(parts.total_length),
      request_address_(std::move(parts.request_address)),
      final_address_(std::move(parts.head.final_url)),
      content_type_(std::move(parts.head.content_type)),
      body_(std::move(parts.body)),
      public_only_(parts.public_only),
      seekable_(parts.seekable) {}

PodcastStream::~PodcastStream() { drop_body(); }

void PodcastStream::drop_body() {
    // Letting go of the pointer is not enough: the job holds the channel too and could wait in
    // push forever. Closing it ends that wait and the connection.
    if (body_) body_->close();
    body_.reset();
}

void PodcastStream::install(std::shared_ptr<BodyChannel> body) {
    // The old job is ended before the new body takes over, and the rest of the old chunk is
    // discarded because it belongs to the former offset.
    drop_body();
    body_ = std::move(body);
    chunk_.clear();
    chunk_offset_ = 0;
}

media::Error PodcastStream::io_error(const StreamFailure& failure) const {
    // Only the release watcher releases a stream: a failure that ends a wait
    // sooner than the release time is told as itself, even with a stop pending.
    const auto kind =
        failure.is(StreamFailure::Code::Released) ? media::IoKind::ConnectionAborted : media::IoKind::Other;
    return media::Error::io(kind, failure.message());
}

tl::expected<PodcastStream::Next, StreamFailure> PodcastStream::next_chunk() {
    for (;;) {
        bool resume = true;
        bool body_failed = false;
        // After a seek to the end there is no body, so this loop is skipped and the position test
        // below reports the end.
        while (body_ && !body_failed) {
            BodyChannel& channel = *body_;
            const WaitEnd end =
                wait_for(channel, *control_, timings_, [&] { return !channel.items.empty() || channel.ended; });
            // A stop is meant for the wait it finds: one that ends sooner than the
            // release time forgets it, so a stop that landed while chunks still
            // flowed does not cut the next stall or resume short.
            control_->stop_requested.store(false);
            if (end == WaitEnd::Released) return tl::unexpected(StreamFailure::of(StreamFailure::Code::Released));
            if (end == WaitEnd::TimedOut) {
                // A stalled body is handled like a broken one: on a seekable stream a new request
                // goes on from the current position.
                body_failed = true;
                break;
            }
            std::unique_lock lock(channel.mutex);
            // The wait ended with nothing queued, so `ended` is set. Queued chunks are thus used
            // up before the end counts.
            if (channel.items.empty()) break;  // the body ended
            BodyItem item = std::move(channel.items.front());
            channel.items.pop_front();
            lock.unlock();
            channel.cv.notify_all();
            if (item.failure) {
                body_failed = true;
                break;
            }
            // An empty chunk must not reach read, which would return 0 and so signal the end of
            // the episode.
            if (item.bytes.empty()) continue;
            chunk_ = std::move(item.bytes);
            chunk_offset_ = 0;
            // Counts attempts since the last data, not over the whole episode: each chunk that
            // arrives restores the full allowance.
            reconnects_ = 0;
            return Next::Chunk;
        }
        if (body_failed) {
            resume = seekable_;
        } else if (!seekable_ || (total_length_ && position_ >= *total_length_)) {
            return Next::End;
        }
        if (!resume || reconnects_ >= kMaxReconnects)
            return tl::unexpected(StreamFailure::of(FetchFailure::Kind::Unreached));
        ++reconnects_;
        // An attempt that fails outright ends the read; the retry allowance covers bodies that
        // open and then break off without data.
        if (auto again = reconnect(position_); !again) return tl::unexpected(again.error());
    }
}

tl::expected<void, StreamFailure> PodcastStream::reconnect(std::uint64_t offset) {
    auto channel = std::make_shared<BodyChannel>();
    spawn_request(spawn_, channel, fetcher_,
                  [gate = gate_, resolver = resolver_, final_address = final_address_,
                   request_address = request_address_, public_only = public_only_, fetcher = fetcher_, offset,
                   cancel = cancel_of(channel)](
                      std::optional<std::string>& fresh) -> tl::expected<http::Response, StreamFailure> {
                      if (gate) {
                          if (auto allowed = gate(); !allowed) return tl::unexpected(allowed.error());
                      }
                      const auto headers = stream_request_headers(offset);
                      Answer answer = fetcher->get(final_address, headers, public_only, cancel);
                      if (answer) return std::move(*answer);
                      // Being offline ends the attempt at once, since the other addresses would
                      // fail for the same reason.
                      if (offline_refusal(answer)) return tl::unexpected(StreamFailure::of(StreamFailure::Code::Offline));
                      // The final address may have been a short-lived redirect target, so the
                      // original is asked again. When both are the same, a second request would
                      // gain nothing.
                      if (final_address != request_address) {
                          answer = fetcher->get(request_address, headers, public_only, cancel);
                          if (answer) return std::move(*answer);
                          if (offline_refusal(answer))
                              return tl::unexpected(StreamFailure::of(StreamFailure::Code::Offline));
                      }
                      // Judged on the last answer only: 403 from the final address and then 404
                      // from the original asks the resolver, while 404 followed by 500 does not.
                      if (is_http_404(answer) && resolver) {
                          auto address = resolver();
                          if (!address) return tl::unexpected(address.error());
                          answer = fetcher->get(*address, headers, public_only, cancel);
                          if (answer) {
                              // Handed back through the head, so this pool thread never writes to
                              // the stream's own members.
                              fresh = std::move(*address);
                              return std::move(*answer);
                          }
                          if (offline_refusal(answer))
                              return tl::unexpected(StreamFailure::of(StreamFailure::Code::Offline));
                      }
                      return tl::unexpected(StreamFailure::from_fetch(answer.error()));
                  });
    auto head = awaited_head(*channel, *control_, timings_);
    if (!head) {
        channel->close();
        return tl::unexpected(head.error());
    }
    // The resolver's address replaces the stale one, so the next reconnect does not have to run
    // into the 404 again.
    if (head->fresh_address) request_address_ = *head->fresh_address;
    // A 200 would send the episode from byte 0, and its start would be played as if it were the
    // data at `offset`.
    if (head->status != 206) {
        channel->close();
        return tl::unexpected(StreamFailure::of(FetchFailure{FetchFailure::Kind::Http, static_cast<std::uint16_t>(head->status)}));
    }
    const auto range = head->content_range ? content_range_total(*head->content_range) : std::nullopt;
    // The range has to begin exactly at the requested byte, otherwise position_ would no longer
    // match the data.
    if (!range || range->first != offset) {
        channel->close();
        return tl::unexpected(StreamFailure::of(FetchFailure{FetchFailure::Kind::Http, 206}));
    }
    // The stream's body, chunk and position change only from here on, once the answer has passed
    // every check; a failed attempt leaves them as they were.
    final_address_ = head->final_url;
    install(std::move(channel));
    position_ = offset;
    return {};
}

media::Result<std::size_t> PodcastStream::read(std::span<std::uint8_t> buffer) {
    // Answered without waiting, so an empty buffer cannot block or trigger a reconnect.
    if (buffer.empty()) return 0;
    if (chunk_offset_ >= chunk_.size()) {
        auto next = next_chunk();
        if (!next) return tl::unexpected(io_error(next.error()));
        if (*next == Next::End) return 0;
    }
    // At most one chunk is served per call, so reads may be short: with 100 bytes left in the
    // chunk and a buffer of 4096, the call returns 100.
    const std::size_t n = std::min(buffer.size(), chunk_.size() - chunk_offset_);
    std::memcpy(buffer.data(), chunk_.data() + chunk_offset_, n);
    chunk_offset_ += n;
    position_ += n;
    return n;
}

media::Result<std::uint64_t> PodcastStream::seek(media::Whence whence, std::int64_t offset) {
    if (!seekable_) return tl::unexpected(media::Error::io(media::IoKind::Unsupported, std::string(kNotSeekable)));
    // open_episode_stream marks a stream seekable only together with a known total, so the 0 is
    // merely a fallback.
    const std::uint64_t total = total_length_.value_or(0);
    // Positions and lengths are unsigned 64-bit: only a target outside that range is refused.
    std::uint64_t base = 0;
    if (whence == media::Whence::Current) base = position_;
    if (whence == media::Whence::End) base = total;
    auto target = media::seek_from(base, offset);
    if (!target) return tl::unexpected(target.error());
    if (*target == position_) return position_;
    // Going to the end or past it needs no request: the body is dropped and the next read reports
    // the end. Seeking back later finds no body and therefore reconnects.
    if (*target >= total) {
        drop_body();
        chunk_.clear();
        chunk_offset_ = 0;
        position_ = *target;
        return position_;
    }
    // A short jump forward reads on and throws bytes away, which avoids a new request. Going back
    // takes a new request, since used data is not kept.
    if (*target > position_ && *target - position_ <= kForwardSeekBytes && body_) {
        while (position_ < *target) {
            if (chunk_offset_ >= chunk_.size()) {
                auto next = next_chunk();
                if (!next) return tl::unexpected(io_error(next.error()));
                // The body ended before the target, so the position actually reached is returned.
                if (*next == Next::End) return position_;
            }
            // With 100 bytes left in the chunk and the target 250 ahead, the first pass skips 100
            // and the next takes up to 150 from the following chunk. position_ moves with each
            // step, so a reconnect inside next_chunk resumes at the right byte.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(chunk_.size() - chunk_offset_, *target - position_));
            chunk_offset_ += n;
            position_ += n;
        }
        return position_;
    }
    if (auto moved = reconnect(*target); !moved) return tl::unexpected(io_error(moved.error()));
    return position_;
}

}  // namespace larkspin::podcast::stream
