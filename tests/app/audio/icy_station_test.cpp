// The in-band title blocks and the bit-rate header of a station as the ingest's
// connection reads them.
#include "app/audio/icy_station.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::icy {
namespace {

std::vector<std::uint8_t> block(std::string text) {
    std::vector<std::uint8_t> out(text.begin(), text.end());
    out.resize((out.size() + 15) / 16 * 16, 0);  // padded with NULs to whole 16-byte units
    return out;
}

TEST(IcyTitles, StreamTitleIsTakenFromItsBlock) {
    struct Case {
        std::string block;
        std::optional<std::string> title;
    };
    const std::vector<Case> cases{
        {"StreamTitle='Artist - Song';StreamUrl='';", "Artist - Song"},
        {"StreamTitle='A';B';", "A"},                        // the first "';" ends the value
        {"StreamTitle='  padded  ';", "padded"},
        {"StreamTitle='';", std::nullopt},                   // an empty title is no title
        {"StreamTitle='no closing quote", "no closing quote"},  // runs to the first NUL
        {"StreamUrl='http://x';", std::nullopt},
        {"StreamTitle='Caf\xE9';", "Caf\xEF\xBF\xBD"},      // Latin-1 byte, not UTF-8
        {"StreamTitle='Caf\xC3\xA9';", "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_stream_title(block(c.block)), c.title) << c.block;
}

TEST(IcyBitrate, OnlyAPlausibleAudioRateIsKept) {
    struct Case {
        const char* header;
        std::optional<std::uint32_t> kbps;
    };
    for (const Case& c : {Case{"128", 128}, Case{"128,128", 128}, Case{" +320 ", 320}, Case{"4", std::nullopt},
                          Case{"2000", std::nullopt}, Case{"+", std::nullopt}, Case{"12a", std::nullopt},
                          Case{"99999999999", std::nullopt}, Case{"8", 8}, Case{"1536", 1536}})
        EXPECT_EQ(parse_bitrate(c.header), c.kbps) << c.header;
}

}  // namespace
}  // namespace larkspin::icy
