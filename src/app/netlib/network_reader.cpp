#include "app/netlib/network_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/netlib/timed_calls.hpp"

namespace larkspin::netlib {

NetworkReader::NetworkReader(std::shared_ptr<LiveNetworkSource> source, std::string path, std::uint64_t size)
    : source_(std::move(source)), path_(std::move(path)), size_(size) {}

NetResult<std::vector<std::uint8_t>> NetworkReader::fetch(std::uint64_t offset, std::uint64_t count) const {
    return read_range(source_, path_, offset, count);
}

void NetworkReader::keep_range(std::uint64_t offset, std::vector<std::uint8_t> bytes) {
    if (bytes.empty()) return;
    ranges_[offset] = std::move(bytes);
}

NetResult<void> NetworkReader::prefetch(std::uint64_t offset, std::uint64_t count) {
    auto bytes = fetch(offset, count);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    keep_range(offset, std::move(*bytes));
    return {};
}

const std::pair<const std::uint64_t, std::vector<std::uint8_t>>* NetworkReader::range_at(
    std::uint64_t position) const {
    auto after = ranges_.upper_bound(position);
    if (after == ranges_.begin()) return nullptr;
    const auto& range = *std::prev(after);
    if (position >= range.first + range.second.size()) return nullptr;
    return &range;
}

media::Result<std::size_t> NetworkReader::read(std::span<std::uint8_t> buffer) {
    if (buffer.empty() || position_ >= size_) return std::size_t{0};
    const auto* range = range_at(position_);
    if (range == nullptr) {
        // Up to the next kept range, so the same bytes are never asked for twice.
        std::uint64_t end = std::min(size_, position_ + std::max<std::uint64_t>(buffer.size(), kReaderMinFetch));
        if (auto next = ranges_.upper_bound(position_); next != ranges_.end()) end = std::min(end, next->first);
        auto fetched = fetch(position_, end - position_);
        if (!fetched) return tl::unexpected(media::Error::io(media::IoKind::Other, fetched.error().display()));
        if (fetched->empty()) return std::size_t{0};
        keep_range(position_, std::move(*fetched));
        range = range_at(position_);
        if (range == nullptr) return std::size_t{0};
    }
    const std::uint64_t within = position_ - range->first;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), range->second.size() - within));
    std::memcpy(buffer.data(), range->second.data() + within, count);
    position_ += count;
    return count;
}

media::Result<std::uint64_t> NetworkReader::seek(media::Whence whence, std::int64_t offset) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::int64_t base = 0;
    if (whence == media::Whence::Current) base = static_cast<std::int64_t>(std::min(position_, kMax));
    if (whence == media::Whence::End) base = static_cast<std::int64_t>(std::min(size_, kMax));
    auto target = media::seek_target(base, offset);
    if (!target) return target;
    position_ = *target;
    return position_;
}

}  // namespace larkspin::netlib

namespace larkspin::netlib {

NetResult<std::unique_ptr<NetworkReader>> open_prefetched(std::shared_ptr<LiveNetworkSource> source,
                                                          std::string path, std::uint64_t size) {
    auto reader = std::make_unique<NetworkReader>(std::move(source), std::move(path), size);
    if (size > kPrefetchWholeLimit) {
        if (auto head = reader->prefetch(0, kPrefetchPart); !head) return tl::unexpected(std::move(head.error()));
        if (auto tail = reader->prefetch(size - kPrefetchPart, kPrefetchPart); !tail)
            return tl::unexpected(std::move(tail.error()));
    } else if (size != 0) {
        if (auto whole = reader->prefetch(0, size); !whole) return tl::unexpected(std::move(whole.error()));
    }
    return reader;
}

}  // namespace larkspin::netlib
