// A read of a length the bytes claim: what the source has arrives whole and in
// order, a claim past its end costs what it has rather than what it claims, and
// the source's error comes back with the bytes before it kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/base/claimed_read.hpp"

namespace larkspin::base {
namespace {

// A source of `total` numbered bytes handing out at most `chunk` per read, that
// fails once `fail_at` bytes are out.
struct NumberedSource {
    std::uint64_t total = 0;
    std::size_t chunk = 4096;
    std::uint64_t fail_at = UINT64_MAX;
    std::uint64_t at = 0;
    std::uint64_t offered = 0;  // the bytes of every span handed to a read

    tl::expected<std::size_t, std::string> operator()(std::span<std::uint8_t> out) {
        offered += out.size();
        if (at >= fail_at) return tl::unexpected(std::string("broken"));
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>({out.size(), chunk, total - at}));
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((at + i) % 251);
        at += n;
        return n;
    }
};

bool numbered_from(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] != (i - from) % 251) return false;
    return true;
}

TEST(ClaimedRead, AppendsWhatTheSourceHoldsUpToTheClaim) {
    struct Case {
        const char* name;
        std::uint64_t total;
        std::size_t chunk;
        std::uint64_t count;
        std::uint64_t appended;
    };
    const Case cases[] = {
        {"nothing claimed", 1000, 4096, 0, 0},
        {"less than the source", 1000, 4096, 700, 700},
        {"exactly the source", 300'000, 4096, 300'000, 300'000},
        {"one read per byte", 100, 1, 100, 100},
        {"past the end", 300'000, 65'536, 1'000'000, 300'000},
        {"an empty source", 0, 4096, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes{0xAA, 0xBB};
        NumberedSource source{c.total, c.chunk};
        auto got = append_claimed(bytes, c.count, source);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(*got, c.appended);
        ASSERT_EQ(bytes.size(), 2 + c.appended);
        EXPECT_EQ(bytes[0], 0xAA);
        EXPECT_EQ(bytes[1], 0xBB);
        EXPECT_TRUE(numbered_from(bytes, 2));
    }
}

TEST(ClaimedRead, AClaimFarPastTheEndHoldsAboutWhatTheSourceHas) {
    std::vector<std::uint8_t> bytes;
    NumberedSource source{240'000, 65'536};
    auto got = append_claimed(bytes, std::uint64_t{256} << 20, source);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 240'000u);
    EXPECT_LT(bytes.capacity(), std::size_t{1} << 20);
}

// Every byte offered to a read was made ready (zero-filled) for it: a long claim
// from a source that hands out a few KiB per read, as a buffered media source
// does, must not make the whole rest of the claim ready again for each read. A
// damaged tag's size far into a 32 MiB file once cost a scan 15 s.
TEST(ClaimedRead, ALongClaimReadInSmallPiecesCostsItsBytes) {
    std::vector<std::uint8_t> bytes;
    NumberedSource source{std::uint64_t{4} << 20, 4096};
    auto got = append_claimed(bytes, std::uint64_t{8} << 20, source);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::uint64_t{4} << 20);
    EXPECT_TRUE(numbered_from(bytes, 0));
    EXPECT_LT(source.offered, 20 * source.total);
}

TEST(ClaimedRead, ASourceErrorComesBackWithTheBytesBeforeItKept) {
    std::vector<std::uint8_t> bytes;
    NumberedSource source{1'000'000, 4096, 50 * 4096};
    auto got = append_claimed(bytes, 500'000, source);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "broken");
    EXPECT_EQ(bytes.size(), 50u * 4096);
    EXPECT_TRUE(numbered_from(bytes, 0));
}

}  // namespace
}  // namespace larkspin::base
