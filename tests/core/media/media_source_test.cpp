#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/media/media_source.hpp"

namespace larkspin::media {
namespace {

// A forward-only source that hands out at most `chunk` bytes per read, as a live
// station does, and counts the reads it was asked for.
class TrickleSource : public ReadSeek {
public:
    TrickleSource(std::size_t total, std::size_t chunk) : total_(total), chunk_(chunk) {}
    Result<std::size_t> read(std::span<std::uint8_t> buffer) override {
        ++reads;
        const std::size_t n = std::min({buffer.size(), chunk_, total_ - at_});
        for (std::size_t i = 0; i < n; ++i) buffer[i] = static_cast<std::uint8_t>((at_ + i) & 0xFF);
        at_ += n;
        return n;
    }
    Result<std::uint64_t> seek(Whence whence, std::int64_t offset) override {
        if (whence == Whence::Current && offset == 0) return at_;
        return tl::unexpected(Error::io(IoKind::Unsupported, "forward only"));
    }
    bool is_seekable() const override { return false; }
    int reads = 0;

private:
    std::size_t total_;
    std::size_t chunk_;
    std::size_t at_ = 0;
};

TEST(MediaSource, ALargeReadAnswersWithWhatTheSourceHasNow) {
    auto trickle = std::make_unique<TrickleSource>(10'000, 1'000);
    auto* source = trickle.get();
    MediaSource media(std::move(trickle));
    std::vector<std::uint8_t> out(128 * 1024);
    auto got = media.read(out);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 1'000u);
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(out[999], static_cast<std::uint8_t>(999 & 0xFF));
    EXPECT_EQ(media.position(), 1'000u);

    // Reading on collects the rest in order, and read_exact still fills completely.
    std::vector<std::uint8_t> rest(9'000);
    ASSERT_TRUE(media.read_exact(rest));
    EXPECT_EQ(rest[0], static_cast<std::uint8_t>(1'000 & 0xFF));
    EXPECT_EQ(rest.back(), static_cast<std::uint8_t>(9'999 & 0xFF));
    auto end = media.read(out);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
}

}  // namespace
}  // namespace larkspin::media
