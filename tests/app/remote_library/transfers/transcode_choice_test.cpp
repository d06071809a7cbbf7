// The transcoding settings as texts a user or an older version may leave: only
// the exact words select a format, and any bitrate text falls back or clamps.
#include "app/remote_library/transfers/transcode_choice.hpp"

#include <gtest/gtest.h>

#include "app/remote_library/transfers/downloads.hpp"
#include "app/remote_library/transfers/file_names.hpp"
#include "core/wire/codec.hpp"
#include "support/active_profile.hpp"

namespace larkspin::remote_library::transfers {
namespace {

// White space around the word is trimmed before the comparison, which is then case-sensitive:
// "MP3" and "Opus" select nothing, and "mp3 x" fails because only the ends are trimmed.
TEST(TranscodeSettings, FormatWordsAreExact) {
    EXPECT_EQ(parse_transcode_format(" opus\t"), TranscodeFormat::Opus);
    // U+00A0 and U+2003 are the no-break space and the em space, so trimming has to know Unicode
    // white space and not just ASCII blanks.
    EXPECT_EQ(parse_transcode_format("\u00a0mp3\u2003"), TranscodeFormat::Mp3);
    for (const char* other : {"MP3", "Opus", "flac", "", "mp3 x"}) EXPECT_FALSE(parse_transcode_format(other)) << other;
}

TEST(TranscodeSettings, BitrateTextsFallBackOrClamp) {
    struct Case {
        std::optional<std::string_view> text;
        std::uint32_t mp3;
        std::uint32_t opus;
    };
    // A text that parses is clamped to 32..512, so "0" gives 32 and "1000" gives 512. A text that
    // does not parse takes the format's default, 192 for MP3 and 128 for Opus. 4294967296 is 2^32,
    // one past the 32-bit range, and so counts as unparsable instead of being clamped to 512.
    const Case cases[] = {
        {"+256", 256, 256}, {" 96 ", 96, 96}, {"1000", 512, 512}, {"0", 32, 32}, {"12", 32, 32},
        {"abc", 192, 128},  {"", 192, 128},   {"-5", 192, 128},   {"4294967296", 192, 128},
        {"++5", 192, 128},  {"5x", 192, 128}, {std::nullopt, 192, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.value_or("<none>")));
        EXPECT_EQ(parse_transcode_bitrate(c.text, TranscodeFormat::Mp3), c.mp3);
        EXPECT_EQ(parse_transcode_bitrate(c.text, TranscodeFormat::Opus), c.opus);
    }
}

class TranscodeChoiceTest : public test::ActiveProfileTest {
protected:
    // Replaces the value when the key is set a second time, which lets one test walk through
    // several settings.
    void setting(const std::string& key, const std::string& value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'string', 0)",
            key, value);
    }
    std::optional<TranscodeChoice> choice() { return transcode_choice(**state->profile_pool()); }
};

// The format decides whether there is a choice at all; a bitrate alone gives none.
TEST_F(TranscodeChoiceTest, ReadFromTheProfilesSettings) {
    EXPECT_FALSE(choice());
    setting("remote.transcode.bitrate", "96");
    EXPECT_FALSE(choice());
    setting("remote.transcode.format", "opus");
    EXPECT_EQ(choice(), (TranscodeChoice{TranscodeFormat::Opus, 96}));
    // An unknown word ends the choice: the "opus" it replaced does not linger.
    setting("remote.transcode.format", "MP3");
    EXPECT_FALSE(choice());
    setting("remote.transcode.format", "mp3");
    setting("remote.transcode.bitrate", "lots");
    EXPECT_EQ(choice(), (TranscodeChoice{TranscodeFormat::Mp3, 192}));
}

TEST(DownloadsInfoRecord, BytesThenTracks) {
    EXPECT_EQ(wire::to_json(DownloadsInfo{}), R"({"bytes":0,"tracks":0})");
    // 2^64 - 1 must come out digit for digit, which a signed or floating-point detour would spoil.
    EXPECT_EQ(wire::to_json(DownloadsInfo{18446744073709551615ULL, 2}),
              R"({"bytes":18446744073709551615,"tracks":2})");
}

// Suffixes are lower-cased, lose characters such as ';', are cut to eight characters and become
// "bin" when empty.
TEST(TransferFileNames, NamesComeFromDigestsAndCleanedSuffixes) {
    // b3sum of the key texts.
    EXPECT_EQ(stream_cache_name("t1", "opus", 96, "opus"),
              "58c5294cd122376e697e2383286fc2cd066954bf1c2cbca472708a302747b5ec.opus");
    EXPECT_EQ(stream_cache_name("t1", "raw", 0, "FLAC"),
              "7500da8dc2db0e15384e1051e61de6ddecabe08fc0d756fc52555c2c8245bb49.flac");
    EXPECT_EQ(file_name_for("t1", "FLAC"), "dcbe3f9d9712a1f796e36f8f9f8fd116d3bfadd4a2f193366c3363788ba0b10c.flac");
    EXPECT_TRUE(stream_cache_name("t1", "raw", 0, "m4a;x").ends_with(".m4ax"));
    EXPECT_TRUE(stream_cache_name("t1", "raw", 0, "abcdefghijkl").ends_with(".abcdefgh"));
    EXPECT_TRUE(stream_cache_name("t1", "raw", 0, "").ends_with(".bin"));
    EXPECT_TRUE(file_name_for("t1", "").ends_with(".bin"));
    const auto partial = in_flight_name("x.flac");
    EXPECT_TRUE(partial.starts_with("x.flac.") && partial.ends_with(".in-flight")) << partial;
    // The part between the two fixed ends is held to its length of 16 characters only.
    EXPECT_EQ(partial.size(), std::string("x.flac.").size() + 16 + std::string(".in-flight").size());
}

}  // namespace
}  // namespace larkspin::remote_library::transfers
