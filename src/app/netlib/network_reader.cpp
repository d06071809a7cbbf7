/*
 * Presents a remote file as a byte stream by turning reads into range requests on a network
 * source. One reader keeps fetched ranges in memory and seeks freely; given a read slot, its
 * fetches can be cut short when playback moves on, and without one they are plain blocking reads.
 * The other reader goes strictly forward in growing requests and copies what it delivers to an
 * optional cache writer. Both measure their position against the size given at construction and
 * treat an empty answer before that end as an error.
 */
#include "app/netlib/network_reader.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include "app/netlib/live_source.hpp"
#include "app/netlib/media_release.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "core/base/clock.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::chrono::milliseconds kPlaybackReadBudget{15000};

using Bytes = std::vector<std::uint8_t>;

// Used when a request below the listed size brings no bytes. Returning 0 instead would look like a
// normal end of file and silently cut the track short.
larkspin::media::Error shorter_than_listed() { return larkspin::media::Error::io(larkspin::media::IoKind::UnexpectedEof, kShorterThanListed); }

// Clears the slot's in-flight start and its release request however the fetch ends.
class InFlight {
public:
    // The start is written under the slot's lock because a generation bump reads it there. A fetch
    // 1000 ms old or more is released by the bump at once; one 400 ms old only gets a release
    // request.
    explicit InFlight(ReadSlot& slot) : slot_(slot) {
        std::lock_guard guard(slot_.lock);
        slot_.in_flight_since_ms = clock::monotonic_ms();
    }
    ~InFlight() {
        {
            std::lock_guard guard(slot_.lock);
            slot_.in_flight_since_ms.reset();
        }
        // A request left set would end the next fetch at its first tick. The released flag is
        // deliberately not touched, since it applies to later fetches too.
        slot_.release_requested.store(false);
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    ReadSlot& slot_;
};

}  // namespace

namespace reader {

// Released maps to ConnectionAborted, so the caller can tell a read that playback gave up from a
// failing share, which comes out as Other.
larkspin::media::Error to_io_error(const NetError& error) {
    larkspin::media::IoKind kind = larkspin::media::IoKind::Other;
    if (error.kind == NetError::Kind::NotFound) kind = larkspin::media::IoKind::NotFound;
    if (error.kind == NetError::Kind::Released) kind = larkspin::media::IoKind::ConnectionAborted;
    return larkspin::media::Error::io(kind, error.display());
}

// Runs one range read under the watched wait. A bump ends it only if the slot was marked released;
// a younger fetch ends at its next tick, which turns the request into a lasting release, so later
// fetches on the slot fail without reaching the network. The checks may refer to the slot because
// they run on this thread, while the call owns copies because it can outlive this function.
NetResult<Bytes> fetch_watched(const std::shared_ptr<LiveNetworkSource>& source, const std::string& path,
                               ReadSlot& slot, std::uint64_t offset, std::uint64_t count) {
    const InFlight in_flight(slot);
    media::ReleaseChecks checks;
    checks.on_bump = [&slot] { return slot.released.load(); };
    checks.on_tick = [&slot] {
        if (!slot.release_requested.load()) return false;
        slot.released.store(true);
        return true;
    };
    // A read that playback let go of is dropped: it records no health when it ends.
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    auto outcome = media::watched<Bytes>(
        [source, path, offset, count, abandoned] {
            return retry_call(
                source, kPlaybackReadBudget,
                [path, offset, count](NetworkBackend& b) { return b.read_range(path, offset, count); }, abandoned);
        },
        checks);
    if (!outcome && outcome.error().kind == NetError::Kind::Released) abandoned->store(true);
    return outcome;
}

}  // namespace reader

// --- NetworkReader ---------------------------------------------------------------

NetworkReader::NetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path, std::uint64_t size,
                             std::shared_ptr<ReadSlot> slot)
    : source_(std::move(source)), path_(std::move(path)), size_(size), slot_(std::move(slot)) {}

// A range covers its offset up to, but not including, offset plus length: 500 bytes at 1000 serve
// 1000 to 1499, and at 1500 the difference 500 is not below 500. Subtracting after the first test
// avoids overflow in the sum. The pointer holds only until the next keep_range.
const FetchedRange* NetworkReader::range_at(std::uint64_t position) const {
    for (const auto& range : ranges_)
        if (range.offset <= position && position - range.offset < range.bytes.size()) return &range;
    return nullptr;
}

// Serves from a single range, so a read may be shorter than the buffer: with 500 bytes kept at
// 1000, position 1400 and a 4096-byte buffer, 100 bytes are returned and the next read starts at
// 1500.
larkspin::media::Result<std::size_t> NetworkReader::read(std::span<std::uint8_t> buffer) {
    // This test also keeps size_ - position_ from wrapping below when the position lies past the
    // end.
    if (buffer.empty() || position_ >= size_) return 0;
    const FetchedRange* range = range_at(position_);
    if (!range) {
        auto fetched = fetch(position_, std::min(size_ - position_, kReadChunk));
        if (!fetched) return tl::unexpected(fetched.error());
        if (fetched->empty()) return tl::unexpected(shorter_than_listed());
        keep_range(position_, std::move(*fetched));
        range = &ranges_.back();
    }
    const auto n = static_cast<std::size_t>(
        std::min<std::uint64_t>(buffer.size(), range->offset + range->bytes.size() - position_));
    std::memcpy(buffer.data(), range->bytes.data() + (position_ - range->offset), n);
    position_ += n;
    return n;
}

// Only moves the position, without touching the network or the kept ranges, so going back into a
// kept range costs no fetch. A failed seek leaves the position as it was.
larkspin::media::Result<std::uint64_t> NetworkReader::seek(larkspin::media::Whence whence, std::int64_t offset) {
    std::uint64_t base = 0;
    if (whence == larkspin::media::Whence::Current) base = position_;
    if (whence == larkspin::media::Whence::End) base = size_;
    auto target = larkspin::media::seek_from(base, offset);
    if (target) position_ = *target;
    return target;
}

larkspin::media::Result<Bytes> NetworkReader::fetch(std::uint64_t offset, std::uint64_t length) {
    if (!slot_) {
        auto bytes = read_range_blocking(source_, path_, offset, length);
        if (!bytes) return tl::unexpected(reader::to_io_error(bytes.error()));
        return std::move(*bytes);
    }
    // Refuses before any request is sent, so a source known to be down does not cost the decoder a
    // wait.
    if (offline::is_offline() || !is_usable(source_->state()))
        return tl::unexpected(reader::to_io_error(NetError::unreachable(std::string(kSourceUnreachable))));
    if (slot_->released.load()) return tl::unexpected(reader::to_io_error(NetError::released()));
    auto bytes = reader::fetch_watched(source_, path_, *slot_, offset, length);
    if (!bytes) return tl::unexpected(reader::to_io_error(bytes.error()));
    return std::move(*bytes);
}

// Eviction follows the order of arrival, not of use: a range that is read often still goes once it
// is the oldest.
void NetworkReader::keep_range(std::uint64_t offset, Bytes bytes) {
    if (ranges_.size() >= kMaxKeptRanges) ranges_.erase(ranges_.begin());
    ranges_.push_back(FetchedRange{offset, std::move(bytes)});
}

// Fills the kept ranges without moving the position, and goes through the blocking read even when
// the reader has a slot. An empty answer counts as success but is not kept, so a later read there
// fetches again.
NetResult<void> NetworkReader::prefetch(std::uint64_t offset, std::uint64_t count) {
    auto bytes = read_range_blocking(source_, path_, offset, count);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    if (!bytes->empty()) keep_range(offset, std::move(*bytes));
    return {};
}

// --- CachingNetworkReader ----------------------------------------------------------

CachingNetworkReader::CachingNetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path,
                                           std::uint64_t size, std::optional<cache::CacheWriter> writer)
    : source_(std::move(source)), path_(std::move(path)), size_(size), writer_(std::move(writer)) {}

larkspin::media::Result<std::size_t> CachingNetworkReader::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty() || position_ >= size_) return 0;
    const std::uint64_t asked = std::min({static_cast<std::uint64_t>(buffer.size()), chunk_, size_ - position_});
    // Grows before the request is made, so a failed read raises it too. From a chunk_ of 100, with
    // 1000-byte buffers and 700 bytes left, full answers give requests of 100, 200 and 400, unless
    // the cap is met first.
    chunk_ = std::min(2 * chunk_, kMaxCachingChunk);
    auto bytes = retry_call(source_, kPlaybackReadBudget, [path = path_, offset = position_, asked](NetworkBackend& b) {
        return b.read_range(path, offset, asked);
    });
    if (!bytes) return tl::unexpected(larkspin::media::Error::io(larkspin::media::IoKind::Other, bytes.error().display()));
    if (bytes->empty()) return tl::unexpected(shorter_than_listed());
    // Bounds the copy by the buffer, in case the backend returns more than was asked.
    const auto n = std::min(bytes->size(), buffer.size());
    std::memcpy(buffer.data(), bytes->data(), n);
    // Must come before the position advances, so that the bytes land in the cache at their own
    // file offset.
    if (writer_) writer_->write_at(position_, std::span<const std::uint8_t>(bytes->data(), n));
    position_ += n;
    return n;
}

larkspin::media::Result<std::uint64_t> CachingNetworkReader::seek(larkspin::media::Whence whence, std::int64_t offset) {
    std::uint64_t base = 0;
    if (whence == larkspin::media::Whence::Current) base = position_;
    if (whence == larkspin::media::Whence::End) base = size_;
    auto target = larkspin::media::seek_from(base, offset);
    if (!target) return target;
    // Only a seek that lands on the current position succeeds, such as Current with offset 0 to
    // ask where the reader stands. Even a jump ahead is refused, as it would leave a gap in what
    // the writer receives.
    if (*target != position_) return tl::unexpected(larkspin::media::Error::seek(larkspin::media::SeekCause::ForwardOnly));
    return target;
}

}  // namespace larkspin::netlib

namespace larkspin::netlib {

// Builds a reader whose first reads can be answered from memory: both ends of a large file, the
// whole of a smaller one, nothing for an empty one. If any prefetch fails, the reader is discarded
// and the error returned.
NetResult<std::unique_ptr<NetworkReader>> open_prefetched(std::shared_ptr<LiveNetworkSource> source,
                                                          std::string path, std::uint64_t size) {
    auto reader = std::make_unique<NetworkReader>(std::move(source), std::move(path), size);
    if (size > kPrefetchWholeLimit) {
        if (auto head = reader->prefetch(0, kPrefetchPart); !head) return tl::unexpected(std::move(head.error()));
        // The subtraction relies on kPrefetchWholeLimit being no smaller than kPrefetchPart;
        // otherwise the offset could wrap around.
        if (auto tail = reader->prefetch(size - kPrefetchPart, kPrefetchPart); !tail)
            return tl::unexpected(std::move(tail.error()));
    } else if (size != 0) {
        if (auto whole = reader->prefetch(0, size); !whole) return tl::unexpected(std::move(whole.error()));
    }
    return reader;
}

}  // namespace larkspin::netlib
