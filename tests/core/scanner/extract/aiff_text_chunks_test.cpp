// The text chunks of AIFF files made by ffmpeg: an edit rewrites them beside
// the ID3v2 chunk (ffprobe reads both), and a file without them gains none.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "core/scanner/extract/tag_rewrite.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;
using T = tagio::TagField;

// The output options nw=1 and nk=1 strip the section wrapper and the key, leaving the value and a
// newline. That is why the expected strings end in "\n".
std::string aiff_ffprobe_tag(const fs::path& file, const std::string& key) {
    return test::tool_output({"ffprobe", "-v", "error", "-show_entries", "format_tags=" + key, "-of",
                              "default=nw=1:nk=1", file.string()});
}

// Searches the raw bytes of the whole file, so it finds chunk ids as well as texts, in whichever
// chunk they stand.
bool aiff_holds(const fs::path& file, std::string_view text) {
    const auto bytes = test::read_file(file);
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// With "-c copy" the packets are hashed without decoding or re-encoding. The sum depends on the
// audio data and not on the tags, so an equal value before and after an edit shows that the audio
// was left alone.
std::string aiff_packets_md5(const fs::path& file) {
    return test::tool_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
}

TEST(AiffTextChunks, AnEditRewritesTheTextChunksBesideTheId3Chunk) {
    test::TempDir dir;
    const fs::path aiff = dir.path() / "song.aiff";
    // "-write_id3v2 1" makes ffmpeg write an ID3v2 chunk in addition to the text chunks, so the
    // edit has two places to keep in step.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-metadata",
                                "title=Old Title", "-metadata", "author=Old Author", "-metadata", "copyright=(c) Old",
                                "-write_id3v2", "1", aiff.string()}));
    // Makes sure the chunks are there to begin with; otherwise the later check that NAME is gone
    // could pass without proving anything.
    ASSERT_TRUE(aiff_holds(aiff, "NAME") && aiff_holds(aiff, "AUTH"));
    const std::string md5 = aiff_packets_md5(aiff);

    ASSERT_TRUE(apply_edit_to_file(aiff, tagio::FieldsEdit{{{T::Title, "New Title"}, {T::Artist, "Alice"}}, {}}));
    EXPECT_EQ(aiff_ffprobe_tag(aiff, "author"), "Alice\n") << "the AUTH chunk";
    EXPECT_EQ(aiff_ffprobe_tag(aiff, "copyright"), "(c) Old\n") << "a chunk the edit leaves alone";
    EXPECT_EQ(aiff_ffprobe_tag(aiff, "title"), "New Title\n");
    EXPECT_FALSE(aiff_holds(aiff, "Old Title")) << "neither the NAME chunk nor the ID3v2 chunk keeps the old title";
    EXPECT_EQ(aiff_packets_md5(aiff), md5);

    // An emptied title takes its chunk away; the ID3v2 chunk holds the rest.
    ASSERT_TRUE(apply_edit_to_file(aiff, tagio::FieldsEdit{{{T::Title, ""}}, {}}));
    EXPECT_FALSE(aiff_holds(aiff, "NAME"));
    EXPECT_EQ(aiff_ffprobe_tag(aiff, "author"), "Alice\n");
    EXPECT_EQ(aiff_packets_md5(aiff), md5);
}

TEST(AiffTextChunks, AFileWithoutTextChunksGainsNone) {
    test::TempDir dir;
    const fs::path aiff = dir.path() / "bare.aiff";
    // "-map_metadata -1" and "+bitexact" keep ffmpeg from adding metadata of its own, which gives
    // a file with no text chunks.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-fflags",
                                "+bitexact", "-map_metadata", "-1", aiff.string()}));
    ASSERT_FALSE(aiff_holds(aiff, "NAME"));
    ASSERT_TRUE(apply_edit_to_file(aiff, tagio::FieldsEdit{{{T::Title, "New Title"}, {T::Artist, "Alice"}}, {}}));
    EXPECT_FALSE(aiff_holds(aiff, "NAME"));
    EXPECT_FALSE(aiff_holds(aiff, "AUTH"));
    EXPECT_EQ(aiff_ffprobe_tag(aiff, "title"), "New Title\n") << "the ID3v2 chunk holds the edit";
}

}  // namespace
}  // namespace larkspin::scanner::extract
