/*
 * Runs write_lyrics_to_tags() on real files of several containers and checks which lyrics items
 * remain, which formats are skipped and which files are refused. Tests work on copies in a
 * temporary folder and read the result back through mutagen, so the writer is not checked by its
 * own reader. The answers are Written, Skipped or an error; for the last two, file bytes are also
 * compared before and after the call.
 */
#include "app/lyrics/tag_lyrics_write.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/lyrics/tag_lyrics_files.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "core/scanner/tagged_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::lyrics::save {
namespace {

namespace fs = std::filesystem;

// A line stamp followed by word stamps in angle brackets; the Format::Lrc cases below carry the
// line stamp alone.
constexpr const char* kLrc = "[00:01.00]<00:01.00>one <00:01.50>two";
constexpr const char* kTagTtml = "<tt xmlns=\"http://www.w3.org/ns/ttml\"><body><div><p>hi</p></div></body></tt>";

class TagLyricsWrite : public ::testing::Test {
protected:
    // The cached folder is shared between tests, so only copies may be changed. copy_file throws
    // when the target exists, so one test can call this once per name.
    fs::path copy(const char* name) {
        const fs::path target = tmp.path() / name;
        fs::copy_file(test::tag_lyrics_files() / name, target);
        return target;
    }
    // The frame uses the spelling with a blank, which a write has to remove, and the title "Kept"
    // is there to show that other frames survive.
    fs::path dsf_with_stale_synced_frame() {
        const fs::path dsf = tmp.path() / "song.dsf";
        test::mutagen_script::make_dsf(dsf);
        test::mutagen_script::tag(dsf, {{"TXXX:SYNCED LYRICS", {"[00:01.00]stale"}}, {"TIT2", {"Kept"}}});
        return dsf;
    }
    test::TempDir tmp;
};

// A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Starts at the highest byte, at + 7, and shifts down to at: bytes 10 02 followed by six zeros
// give 0x0210, or 528. Nothing checks the range, so at + 8 must not exceed the size.
std::uint64_t le64_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

TEST_F(TagLyricsWrite, EachContainerGetsItsKeysAndLosesStaleSyncedOnes) {
    struct Case {
        const char* file;
        std::string content;
        Format format;
        std::string items;
    };
    const std::string enhanced = kLrc;
    // Timed text goes into a synced and an unsynced item, plain text into the unsynced one alone,
    // and the stale synced items must vanish either way. In Ogg, TTML replaces both old keys with
    // a single LYRICS. Content of white space only removes the lyrics items and still counts as
    // Written.
    const std::vector<Case> cases = {
        {"old.flac", enhanced, Format::EnhancedLrc,
         "SYNCEDLYRICS=" + enhanced + "|UNSYNCEDLYRICS=" + enhanced},
        {"old.mp3", "plain words", Format::Plain, "USLT=plain words"},
        {"old.mp3", "[00:01.00]timed", Format::Lrc, "TXXX:SYNCEDLYRICS=[00:01.00]timed|USLT=[00:01.00]timed"},
        {"old.aac", "[00:01.00]timed", Format::Lrc, "TXXX:SYNCEDLYRICS=[00:01.00]timed|USLT=[00:01.00]timed"},
        {"old.aac", "plain words", Format::Plain, "USLT=plain words"},
        {"old.ogg", kTagTtml, Format::Ttml, std::string("LYRICS=") + kTagTtml},
        {"old.flac", " \n\t ", Format::Plain, ""},
        {"old.mp3", "  \r\n", Format::Lrc, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.content);
        const fs::path file = tmp.path() / c.file;
        // File names repeat in the table, so the earlier copy has to go before copy_file; removing
        // a file that is not there is no error.
        fs::remove(file);
        fs::copy_file(test::tag_lyrics_files() / c.file, file);
        auto written = write_lyrics_to_tags(file, c.content, c.format);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, TagWriteOutcome::Written);
        EXPECT_EQ(test::lyrics_items(file), c.items);
    }
}

TEST_F(TagLyricsWrite, Mp4HoldsPlainTextThenTtmlInOneItem) {
    const fs::path m4a = copy("song.m4a");
    ASSERT_TRUE(write_lyrics_to_tags(m4a, "plain words", Format::Plain));
    EXPECT_EQ(test::lyrics_items(m4a), "\u00a9lyr=plain words");
    ASSERT_TRUE(write_lyrics_to_tags(m4a, kTagTtml, Format::Ttml));
    EXPECT_EQ(test::lyrics_items(m4a), std::string("\u00a9lyr=") + kTagTtml);
}

TEST_F(TagLyricsWrite, TtmlIsSkippedWhereNoTagHoldsItAndTheFileIsUntouched) {
    std::vector<fs::path> files = {copy("old.mp3"), copy("old.aac"), copy("song.wav"), copy("song.aiff"),
                                   dsf_with_stale_synced_frame()};
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const auto before = file_bytes(file);
        // The time is compared as well as the bytes, so a rewrite with identical content would
        // also show.
        const auto mtime = fs::last_write_time(file);
        auto written = write_lyrics_to_tags(file, kTagTtml, Format::Ttml);
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(*written, TagWriteOutcome::Skipped);
        EXPECT_EQ(file_bytes(file), before);
        EXPECT_EQ(fs::last_write_time(file), mtime);
    }
}

TEST_F(TagLyricsWrite, DsfBlockGetsTheLyricsAndItsHeaderTheNewSizes) {
    const fs::path dsf = dsf_with_stale_synced_frame();
    ASSERT_TRUE(write_lyrics_to_tags(dsf, "plain words", Format::Plain));
    EXPECT_EQ(test::lyrics_items(dsf), "USLT=plain words");
    // The second write meets a tag block the first one left and needs more room, so the sizes in
    // the header must follow again.
    ASSERT_TRUE(write_lyrics_to_tags(dsf, "[00:01.00]timed", Format::Lrc));
    EXPECT_EQ(test::lyrics_items(dsf), "TXXX:SYNCEDLYRICS=[00:01.00]timed|USLT=[00:01.00]timed");
    const auto bytes = file_bytes(dsf);
    // A DSF header holds the total file size at byte 12 and the offset of the ID3v2 block at byte
    // 20, both as little-endian 64-bit numbers.
    EXPECT_EQ(le64_at(bytes, 12), bytes.size()) << "total size";
    const auto block = le64_at(bytes, 20);
    ASSERT_GT(block, 0u);
    // Stops the test before the three bytes at the offset are read from outside the vector.
    ASSERT_LT(block + 3, bytes.size());
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(block),
                          bytes.begin() + static_cast<std::ptrdiff_t>(block) + 3),
              "ID3");
    EXPECT_NE(wire::to_json(test::mutagen_script::dump(dsf)).find("Kept"), std::string::npos) << "other frames stay";
}

TEST_F(TagLyricsWrite, ReadOnlyFileIsWrittenAndStaysReadOnly) {
    const fs::path mp3 = copy("old.mp3");
    fs::permissions(mp3, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(write_lyrics_to_tags(mp3, "[00:01.00]timed", Format::Lrc));
    EXPECT_EQ(test::lyrics_items(mp3), "TXXX:SYNCEDLYRICS=[00:01.00]timed|USLT=[00:01.00]timed");
    // The mask leaves just the owner's write bit, which must still be clear after the write.
    EXPECT_EQ(fs::status(mp3).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(TagLyricsWrite, UnwritableContainersAreRefusedWithTheirTexts) {
    const fs::path nested = tmp.path() / "nested.mp3";
    fs::copy_file(scanner::fixtures::tagged_fixtures() / "nested.mp3", nested);
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {copy("song.dff"), "DFF files have no writable tag block in this build"},
        {copy("song.mpc"), "Mpc files are not editable in this build"},
        {nested, "refusing to read the ID3v2 tags: their chapter frames nest, or they could not be looked through"},
    };
    // The whole error text is compared, so a change of wording in the writer has to be made here
    // too.
    for (const auto& [file, text] : cases) {
        const auto before = file_bytes(file);
        auto written = write_lyrics_to_tags(file, "words", Format::Plain);
        ASSERT_FALSE(written) << file;
        EXPECT_EQ(written.error(), text);
        EXPECT_EQ(file_bytes(file), before);
    }
    // TTML for a container that holds none is skipped before any check.
    EXPECT_EQ(write_lyrics_to_tags(tmp.path() / "song.mpc", kTagTtml, Format::Ttml).value(), TagWriteOutcome::Skipped);
}

}  // namespace
}  // namespace larkspin::lyrics::save
