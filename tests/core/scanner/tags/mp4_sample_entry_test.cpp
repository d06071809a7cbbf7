// The audio coding of MP4 files made by ffmpeg, read from their sample entries,
// and the bit depth the tag reader reports for them: lossy AAC has none, the
// lossless codings (ALAC at 16 and 24 bits, FLAC, PCM) have theirs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/scanner/tags/mp4_sample_entry.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "support/mp4_codings.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace fs = std::filesystem;

struct CodingCase {
    const char* file;
    std::optional<std::string> coding;       // none: no sample entry is found
    std::optional<std::uint8_t> bit_depth;   // the lossless coding's depth
};

TEST(Mp4SampleEntry, NamesTheCodingAndTheDepthOfLosslessOnesOnly) {
    const fs::path dir = test::mp4_codings();
    ASSERT_FALSE(dir.empty());
    const CodingCase cases[] = {
        {"aac.m4a", "mp4a", std::nullopt},
        {"alac16.m4a", "alac", 16},
        {"alac24.m4a", "alac", 24},
        {"flac.mp4", "fLaC", 16},
        {"pcm24.mov", "in24", 24},
        {"tone.wav", std::nullopt, std::nullopt},
        {"alac-cut-in-entry.m4a", std::nullopt, std::nullopt},
        {"alac-cut-in-header.m4a", std::nullopt, std::nullopt},
        {"no-such-file.m4a", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto entry = first_audio_entry(dir / c.file);
        ASSERT_EQ(entry.has_value(), c.coding.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->coding, *c.coding);
        EXPECT_EQ(lossless_bit_depth(*entry), c.bit_depth);
    }
}

TEST(Mp4SampleEntry, TheTagReaderGivesLossyAacNoBitDepth) {
    const fs::path dir = test::mp4_codings();
    ASSERT_FALSE(dir.empty());
    const CodingCase cases[] = {
        {"aac.m4a", "mp4a", std::nullopt},
        {"alac16.m4a", "alac", 16},
        {"alac24.m4a", "alac", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto read = read_path(dir / c.file, ReadMode::BestAttempt);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->type, FileType::Mp4);
        EXPECT_EQ(read->properties.bit_depth, c.bit_depth);
        EXPECT_EQ(read->properties.sample_rate, 44100u);
    }
}

}  // namespace
}  // namespace larkspin::scanner::tags
