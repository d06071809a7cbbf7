/*
 * Edits tags in small generated audio files and reads them back with independent tools (mutagen,
 * metaflac, ffprobe) or from the raw bytes. A typical test makes a file, notes its audio digest,
 * applies an edit through apply_edit_to_file, write_rating or rewrite_synced_lyrics, then checks
 * the new values, the unchanged digest and that no temporary copy is left. Others look at the
 * route taken, in place or through a copy, by comparing sizes, inodes and padding, or check that a
 * refused edit leaves the file as it was. The DSF tests build and parse ID3v2 blocks byte by byte,
 * so the stored layout is checked apart from the code that writes it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <thread>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/scanner/extract/dsf_id3.hpp"
#include "core/scanner/extract/rating_tags.hpp"
#include "core/scanner/extract/synced_lyrics_tags.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "core/tagio/flac_guard.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;
namespace ms = test::mutagen_script;
using T = tagio::TagField;

std::string audio_md5(const fs::path& file) {
    // Hashes the decoded audio, so the digest does not depend on where the audio sits in the file
    // or on how large the tags are. Digests taken before and after an edit can be compared
    // directly.
    return test::tool_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"});
}

std::string ffprobe_tags(const fs::path& file) {
    // Asks for the tags of both the container and its streams, because formats differ in where
    // ffprobe reports them: Ogg comments belong to the stream, ID3v2 tags to the file.
    return test::tool_output({"ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags", file.string()});
}

bool has_temp_copies(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ls-tmp") return true;
    return false;
}

// The values mutagen reads for any key, joined.
std::string mutagen_text(const fs::path& file) { return wire::to_json(ms::dump(file)); }

// Every PADDING length that metaflac lists.
std::vector<int> padding_lengths(const fs::path& flac) {
    // The list keeps the order of the blocks in the file. An empty result means that there is no
    // padding block at all, which differs from one of length 0.
    const std::string list = test::tool_output({"metaflac", "--list", "--block-type=PADDING", flac.string()});
    std::vector<int> out;
    const std::regex length(R"(length: (\d+))");
    for (std::sregex_iterator it(list.begin(), list.end(), length), end; it != end; ++it)
        out.push_back(std::stoi((*it)[1]));
    return out;
}

tagio::FieldsEdit sample_edit() {
    // One edit shared by many tests. The genre holds two names in one text, so a test can check
    // that both arrive however the format stores several values.
    return tagio::FieldsEdit{{{T::Title, "Edited Title"},
                              {T::Artist, "Alice"},
                              {T::Album, "The Album"},
                              {T::TrackNumber, "3"},
                              {T::Genre, "Rock; Pop"}},
                             {}};
}

// One generated file: its name, which also picks the container, and the ffmpeg options for its
// codec. With via_wavpack, ffmpeg only makes a WAV file and the wavpack tool encodes that.
struct FormatCase {
    const char* name;
    std::vector<std::string> ffmpeg_args;
    bool via_wavpack = false;
};

// Every format starts with the title "Old Title", so the test sees both that new values arrive and
// that the old one is replaced instead of kept beside the new.
TEST(TagRewrite, FieldEditsOnEveryContainerKeepTheAudio) {
    const std::vector<FormatCase> cases = {
        {"song.mp3", {"-c:a", "libmp3lame"}},
        {"song.flac", {}},
        {"song.m4a", {"-c:a", "aac"}},
        {"song.ogg", {"-c:a", "libvorbis"}},
        {"song.opus", {"-c:a", "libopus"}},
        {"song.wav", {}},
        {"song.aiff", {}},
        {"song.wv", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.path() / c.name;
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.3"};
        argv.insert(argv.end(), c.ffmpeg_args.begin(), c.ffmpeg_args.end());
        argv.insert(argv.end(), {"-metadata", "title=Old Title"});
        // The output path has to come last, behind the codec and metadata options, because ffmpeg
        // applies options to the output that follows them.
        argv.push_back(c.via_wavpack ? (dir.path() / "plain.wav").string() : file.string());
        ASSERT_TRUE(test::run_tool(argv));
        if (c.via_wavpack) {
            ASSERT_TRUE(test::run_tool({"wavpack", "-q", "-y", (dir.path() / "plain.wav").string(), "-o", file.string()}));
        }
        const std::string md5 = audio_md5(file);
        // An empty digest would mean that ffmpeg failed to read the file. The comparison after the
        // edit could then pass with two empty texts and prove nothing.
        ASSERT_FALSE(md5.empty());

        ASSERT_TRUE(apply_edit_to_file(file, sample_edit())) << c.name;

        const std::string seen = mutagen_text(file);
        for (const char* value : {"Edited Title", "Alice", "The Album", "Rock", "Pop"})
            EXPECT_NE(seen.find(value), std::string::npos) << value << " in " << seen;
        EXPECT_EQ(seen.find("Old Title"), std::string::npos) << seen;
        EXPECT_NE(ffprobe_tags(file).find("Edited Title"), std::string::npos);
        EXPECT_EQ(audio_md5(file), md5);
        EXPECT_FALSE(has_temp_copies(dir.path()));
    }
}

// An MP3 whose first 4096 bytes are an ID3v2 tag with room to spare.
void prepend_id3_tag(const fs::path& mp3, std::size_t total) {
    // A TIT2 frame: the 10-byte header gives a size of 4, which counts the encoding byte 3 (UTF-8)
    // and the three letters of "Old".
    std::vector<std::uint8_t> frame = {'T', 'I', 'T', '2', 0, 0, 0, 4, 0, 0, 3, 'O', 'l', 'd'};
    std::vector<std::uint8_t> tag = {'I', 'D', '3', 4, 0, 0};
    // The size field leaves out the 10-byte header and carries 7 bits per byte. A total of 4096
    // gives a body of 4086, stored as 0, 0, 31, 118, since 31 * 128 + 118 = 4086.
    const std::size_t body = total - 10;
    tag.insert(tag.end(), {std::uint8_t((body >> 21) & 0x7F), std::uint8_t((body >> 14) & 0x7F),
                           std::uint8_t((body >> 7) & 0x7F), std::uint8_t(body & 0x7F)});
    tag.insert(tag.end(), frame.begin(), frame.end());
    // Fills the rest of the tag with zeros, which ID3v2 reads as padding. This is the spare room
    // that lets a larger set of frames fit. The total must be at least 24, the header plus this
    // one frame, or the resize would cut the frame off.
    tag.resize(total, 0);
    test::write_file(mp3, test::cat({tag, test::read_file(mp3)}));
}

TEST(TagRewrite, AnId3TagThatFitsIsWrittenInPlaceAtItsOldSize) {
    test::TempDir dir;
    const fs::path mp3 = dir.path() / "a.mp3";
    // ffmpeg is told to write neither an ID3v2 tag nor a Xing header, so the tag put in front next
    // is the only one and the audio begins exactly at byte 4096.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame",
                                "-id3v2_version", "0", "-write_xing", "0", mp3.string()}));
    prepend_id3_tag(mp3, 4096);
    const auto before = test::read_file(mp3);
    const std::string md5 = audio_md5(mp3);
    struct stat st_before {};
    ::stat(mp3.c_str(), &st_before);

    ASSERT_TRUE(apply_edit_to_file(mp3, sample_edit()));

    const auto after = test::read_file(mp3);
    ASSERT_EQ(after.size(), before.size());
    // Together with the equal file size this shows that no audio byte moved or changed. The tag
    // still fills the first 4096 bytes, with less padding than before.
    EXPECT_TRUE(std::equal(after.begin() + 4096, after.end(), before.begin() + 4096)) << "the audio stays where it was";
    EXPECT_TRUE(std::equal(after.begin() + 6, after.begin() + 10, before.begin() + 6)) << "the tag keeps its size";
    struct stat st_after {};
    ::stat(mp3.c_str(), &st_after);
    EXPECT_EQ(st_after.st_ino, st_before.st_ino) << "written in place, not replaced";
    EXPECT_NE(mutagen_text(mp3).find("Edited Title"), std::string::npos);
    EXPECT_EQ(audio_md5(mp3), md5);

    // A tag that no longer fits goes through the copy; the audio still matches.
    tagio::FieldsEdit big{{{T::Album, std::string(5000, 'x')}}, {}};
    // Keeps the state after the first edit, because the next call has to decline without changing
    // a single byte of it.
    const auto fitted = test::read_file(mp3);
    // An album of 5000 characters cannot fit a 4096-byte tag. The writer reports success with
    // false inside: no failure, but nothing written either. The call to apply_edit_to_file that
    // follows has to make the file larger.
    auto too_big = write_mpeg_id3v2(mp3, big);
    ASSERT_TRUE(too_big) << too_big.error();
    EXPECT_FALSE(*too_big) << "the in-place writer leaves a tag that does not fit to the rewrite";
    EXPECT_EQ(test::read_file(mp3), fitted);
    ASSERT_TRUE(apply_edit_to_file(mp3, big));
    EXPECT_GT(fs::file_size(mp3), before.size());
    EXPECT_EQ(audio_md5(mp3), md5);
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

// A FLAC file without padding whose title is `title`.
fs::path flac_without_padding(const fs::path& dir, const std::string& title) {
    // Uses EXPECT and not ASSERT because the function returns a value, and a fatal assertion may
    // only stand in a function returning void. A failed tool is therefore reported and the calling
    // test still runs on.
    const fs::path flac = dir / "a.flac";
    EXPECT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    EXPECT_TRUE(test::run_tool({"metaflac", "--remove-all-tags", "--set-tag=TITLE=" + title, flac.string()}));
    // Without --dont-use-padding metaflac may turn the freed space into new padding instead of
    // shortening the file, and the gap sizes that the tests work out would no longer hold.
    EXPECT_TRUE(test::run_tool({"metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding", flac.string()}));
    EXPECT_TRUE(padding_lengths(flac).empty());
    return flac;
}

TEST(TagRewrite, FlacCommentsFillTheOldRegionOrGrowItBy8192BytesOfPadding) {
    {
        SCOPED_TRACE("a 20-byte gap");
        test::TempDir dir;
        const fs::path flac = flac_without_padding(dir.path(), std::string(22, 'a'));
        const auto size = fs::file_size(flac);
        const std::string md5 = audio_md5(flac);
        // The title shrinks from 22 characters to 2, which frees 20 bytes. A padding block needs a
        // 4-byte header, so it holds 20 - 4 = 16 bytes and the file keeps its size exactly.
        ASSERT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Title, "ab"}}, {}}));
        EXPECT_EQ(padding_lengths(flac), std::vector<int>{16});
        EXPECT_EQ(fs::file_size(flac), size);
        EXPECT_EQ(audio_md5(flac), md5);
        EXPECT_NE(mutagen_text(flac).find("\"ab\""), std::string::npos);
    }
    {
        SCOPED_TRACE("a 2-byte gap");
        test::TempDir dir;
        const fs::path flac = flac_without_padding(dir.path(), std::string(22, 'a'));
        const auto size = fs::file_size(flac);
        const std::string md5 = audio_md5(flac);
        // Going from 22 characters to 20 frees only 2 bytes, too few for the 4-byte header of a
        // padding block. The gap cannot be filled, so the file is written anew with 8192 bytes of
        // padding.
        ASSERT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Title, std::string(20, 'b')}}, {}}));
        EXPECT_EQ(padding_lengths(flac), std::vector<int>{8192});
        // The comments lose 2 bytes, and the new padding block adds its 4-byte header and 8192
        // bytes of content. The sum works only if nothing else in the metadata changes length.
        EXPECT_EQ(fs::file_size(flac), size - 2 + 4 + 8192);
        EXPECT_EQ(audio_md5(flac), md5);
        EXPECT_FALSE(has_temp_copies(dir.path()));
    }
}

TEST(TagRewrite, ATamperedFlacCopyLeavesTheOriginalAsItWas) {
    test::TempDir dir;
    const fs::path flac = dir.path() / "a.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    const auto before = test::read_file(flac);
    // The hook gets the path of the finished copy and damages its last byte, far behind the
    // metadata. The check of the copy has to notice this before the copy takes the original's
    // place.
    RewriteHooks flip_last_byte{[](const fs::path& copy) {
        auto bytes = test::read_file(copy);
        bytes.back() ^= 0xFF;
        test::write_file(copy, bytes);
    }};
    const auto result = rewrite_via_temp_copy(flac, tags::Container::Flac, sample_edit(), flip_last_byte);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the rewrite would have changed the audio, so the original was left as it was");
    // The original must be the same byte for byte, and the rejected copy must be gone as well.
    EXPECT_EQ(test::read_file(flac), before);
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

TEST(TagRewrite, CoversReplaceTheFrontPictureAndAnOversizedOneIsRefusedFirst) {
    test::TempDir dir;
    const fs::path flac = dir.path() / "a.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
    const std::string md5 = audio_md5(flac);
    ASSERT_TRUE(apply_edit_to_file(flac, tagio::CoverEdit{png, "image/png"}));
    // The same cover is set a second time on purpose: the second edit has to replace the first
    // picture, not add another one.
    ASSERT_TRUE(apply_edit_to_file(flac, tagio::CoverEdit{png, "image/png"}));
    const std::string pictures = test::tool_output({"metaflac", "--list", "--block-type=PICTURE", flac.string()});
    EXPECT_NE(pictures.find("MIME type: image/png"), std::string::npos);
    EXPECT_EQ(pictures.find("METADATA block #3"), std::string::npos) << "one front cover, not two:\n" << pictures;
    EXPECT_EQ(audio_md5(flac), md5);

    const auto before = test::read_file(flac);
    // 17 MiB is more than a FLAC metadata block can hold, as its length field has 24 bits and ends
    // at 16,777,215 bytes. The edit has to be refused before the file is touched, so its bytes are
    // compared afterwards.
    const auto refused = apply_edit_to_file(flac, tagio::CoverEdit{std::vector<std::uint8_t>(17 * 1024 * 1024, 1), "image/jpeg"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), tagio::kCoverTooLarge);
    EXPECT_EQ(test::read_file(flac), before);
}

// Plants APE cover items of type other, front and back with mutagen, or lists
// the cover items left.
constexpr std::string_view kApeCoversScript = R"(import sys
from mutagen.apev2 import APEv2, APEValue, BINARY
path, mode = sys.argv[1], sys.argv[2]
if mode == 'plant':
    t = APEv2()
    for kind in ('Other', 'Front', 'Back'): t['Cover Art (%s)' % kind] = APEValue(b'c.png\0' + kind.encode(), BINARY)
    t.save(path)
else: print(sorted(k for k in APEv2(path).keys() if k.lower().startswith('cover art')))
)";

// A new front cover replaces both the old front cover and a picture of type
// other and keeps the rest, also in an APE tag, whose pictures are items named
// by their type.
TEST(TagRewrite, ANewFrontCoverReplacesTheApeFrontAndOtherPicturesAndKeepsTheBack) {
    test::TempDir dir;
    const fs::path wv = dir.path() / "song.wv";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "wavpack",
                                wv.string()}));
    // The script takes its mode as the second argument: "plant" stores the three pictures, "list"
    // prints the names of the cover items that are there. Each planted value is a file name, a
    // zero byte and the data, the layout of an APE cover item.
    const std::string script(kApeCoversScript);
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c", script, wv.string(), "plant"}));
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
    ASSERT_TRUE(apply_edit_to_file(wv, tagio::CoverEdit{png, "image/png"}));
    // Three pictures went in and two remain. Front is the new cover, Other is gone because the new
    // cover replaces that type too, and Back was not touched.
    EXPECT_EQ(test::tool_output({"/usr/bin/python3", "-c", script, wv.string(), "list"}),
              "['Cover Art (Back)', 'Cover Art (Front)']\n");
}

TEST(TagRewrite, ANewFlacCoverCarriesThePicturesSizeAndColours) {
    test::TempDir dir;
    const fs::path flac = dir.path() / "a.flac";
    const fs::path png = dir.path() / "cover.png";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=48x32", "-frames:v", "1",
                                "-pix_fmt", "rgb24", png.string()}));
    // A real 48 by 32 image is needed here: the picture block records width, height and colour
    // depth, which have to be read out of the image data. The colour count stays 0 because an RGB
    // image has no palette.
    ASSERT_TRUE(apply_edit_to_file(flac, tagio::TagEditRequest::FrontCover{test::read_file(png), "image/png"}));
    const std::string pictures = test::tool_output({"metaflac", "--list", "--block-type=PICTURE", flac.string()});
    for (const char* line : {"width: 48", "height: 32", "depth: 24", "colors: 0"})
        EXPECT_NE(pictures.find(line), std::string::npos) << line << " in\n" << pictures;
}

TEST(TagRewrite, TheSyncedLyricsSweepOfAFlacFileNeedsItsVorbisComments) {
    test::TempDir dir;
    const fs::path flac = dir.path() / "a.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    ASSERT_TRUE(test::run_tool({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", flac.string()}));
    // The file now has no comment block at all. The sweep has to report success and still leave
    // these bytes alone, because a missing block counts as nothing to do and not as a failure.
    const auto bare = test::read_file(flac);
    ASSERT_TRUE(rewrite_synced_lyrics(flac, tags::Container::Flac, "[00:01.00]la"));
    EXPECT_EQ(test::read_file(flac), bare) << "no comments are made for the timed copy";

    // The old text is stored under a different spelling of the key, with a space. The sweep has to
    // write the new text under SYNCEDLYRICS and take this spelling out, or two versions of the
    // lyrics would stay in the file.
    ASSERT_TRUE(test::run_tool({"metaflac", "--set-tag=SYNCED LYRICS=[00:02.00]old", "--set-tag=TITLE=T", flac.string()}));
    ASSERT_TRUE(rewrite_synced_lyrics(flac, tags::Container::Flac, "[00:01.00]la"));
    const std::string comments = test::tool_output({"metaflac", "--export-tags-to=-", flac.string()});
    EXPECT_EQ(comments, "SYNCEDLYRICS=[00:01.00]la\nTITLE=T\n") << "the stale key is gone";
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

TEST(TagRewrite, TheSyncedLyricsSweepOfAnMp3NeedsItsId3Tag) {
    test::TempDir dir;
    const fs::path mp3 = dir.path() / "a.mp3";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libmp3lame",
                                "-id3v2_version", "0", "-write_xing", "0", mp3.string()}));
    const auto bare = test::read_file(mp3);
    // Without an ID3v2 tag the call succeeds and changes nothing.
    ASSERT_TRUE(rewrite_synced_lyrics(mp3, tags::Container::Mpeg, "[00:01.00]la"));
    EXPECT_EQ(test::read_file(mp3), bare) << "no ID3v2 tag is made for the timed copy";

    // The same file now gets a tag with room to spare, and the same call has to store the text.
    // The tag is the only difference between the two halves of the test.
    prepend_id3_tag(mp3, 1024);
    ASSERT_TRUE(rewrite_synced_lyrics(mp3, tags::Container::Mpeg, "[00:01.00]la"));
    EXPECT_NE(mutagen_text(mp3).find("[00:01.00]la"), std::string::npos) << mutagen_text(mp3);
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

// The Vorbis comments of an Ogg file, keys upper-cased (they compare in any case).
std::map<std::string, std::vector<std::string>> ogg_comments(const fs::path& ogg) {
    // Keys that differ only in case are gathered under one upper-case key, their values appended
    // one after another. A dump that is not an object gives an empty map, which a test sees as
    // missing comments.
    std::map<std::string, std::vector<std::string>> out;
    const auto dumped = ms::dump(ogg);
    const auto* object = dumped.if_object();
    if (object == nullptr) return out;
    for (const auto& [key, values] : *object) {
        std::string upper = key;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a byte above 0x7F can be when char is signed.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (const auto* list = values.if_array())
            for (const auto& v : *list)
                if (const auto* text = v.if_string()) out[upper].push_back(*text);
    }
    return out;
}

TEST(TagRewrite, TheOggSyncedLyricsSweepLeavesOneKey) {
    test::TempDir dir;
    const fs::path ogg = dir.path() / "a.ogg";
    ms::make_audio(ogg, "libvorbis");
    // Two alternative spellings with different texts are planted together, so the sweep has to
    // remove both and not just the first it meets.
    ms::tag(ogg, {{"SYNCED LYRICS", {"[00:01.00]a"}}, {"LYRICS_SYNCED", {"[00:02.00]b"}}, {"TITLE", {"T"}}});
    ASSERT_TRUE(rewrite_synced_lyrics(ogg, tags::Container::Vorbis, "[00:03.00]c"));
    auto comments = ogg_comments(ogg);
    // The first entry of kSyncedLyricsKeys is the one key that is written. The loop below skips it
    // and requires every other spelling to be gone.
    EXPECT_EQ(comments[std::string(kSyncedLyricsKeys[0])], std::vector<std::string>{"[00:03.00]c"});
    for (const auto key : kSyncedLyricsKeys) {
        if (key == kSyncedLyricsKeys[0]) continue;
        EXPECT_FALSE(comments.contains(std::string(key))) << key;
    }
    ASSERT_TRUE(rewrite_synced_lyrics(ogg, tags::Container::Vorbis, std::nullopt));
    // The map has to be read anew, not only to see the change: looking a key up with [] above adds
    // it when it is missing, which would spoil the contains checks that follow.
    comments = ogg_comments(ogg);
    for (const auto key : kSyncedLyricsKeys) EXPECT_FALSE(comments.contains(std::string(key))) << key;
    EXPECT_EQ(comments["TITLE"], std::vector<std::string>{"T"});
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

TEST(TagRewrite, RatingTextsAndAnOggTitleEditKeepsVendorEncodersAndRatings) {
    // The cases fit 100 * byte / 255 cut to a whole number, with 6 as the lowest result. Byte 17
    // gives 6.67 and becomes 6, byte 18 gives 7.06 and becomes 7, and bytes 0 and 1 are raised to
    // 6, so even the lowest rating stays above zero.
    const std::vector<std::pair<std::uint8_t, std::string>> texts = {
        {0, "6"}, {1, "6"}, {17, "6"}, {18, "7"}, {128, "50"}, {255, "100"}};
    for (const auto& [byte, text] : texts) EXPECT_EQ(rating_percent(byte), text) << int(byte);

    test::TempDir dir;
    const fs::path ogg = dir.path() / "a.ogg";
    ms::make_audio(ogg, "libvorbis");
    // Two ENCODER values and two rating keys in different case are planted to show that a title
    // edit passes on comments it does not concern, with repeated keys and their order kept.
    ms::tag(ogg, {{"TITLE", {"Old"}}, {"ENCODER", {"E1", "E2"}}, {"RATING:user", {"40"}}, {"rating", {"60"}}});
    // The vendor string follows the comment packet's "\x03vorbis" and its length.
    const auto vendor = [&] {
        const auto bytes = test::read_file(ogg);
        const std::string text(bytes.begin(), bytes.end());
        const auto at = text.find("\x03vorbis");
        // The marker takes 7 bytes and the length 4, so the vendor text begins 11 bytes after the
        // start of the marker. If there is no room for that, the result is empty, which the
        // assertion below reports.
        if (at == std::string::npos || at + 11 > text.size()) return std::string();
        std::uint32_t length = 0;
        // The length is little-endian: the byte at offset 7 is the lowest. The cast keeps a byte
        // above 0x7F from being extended with its sign and setting all the higher bits.
        for (int i = 0; i < 4; ++i) length |= std::uint32_t(static_cast<unsigned char>(text[at + 7 + i])) << (8 * i);
        return text.substr(at + 11, length);
    };
    const std::string before = vendor();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(apply_edit_to_file(ogg, tagio::FieldsEdit{{{T::Title, "New"}}, {}}));
    auto comments = ogg_comments(ogg);
    EXPECT_EQ(comments["TITLE"], std::vector<std::string>{"New"});
    EXPECT_EQ(comments["ENCODER"], (std::vector<std::string>{"E1", "E2"}));
    EXPECT_EQ(comments["RATING:USER"], std::vector<std::string>{"40"});
    EXPECT_EQ(comments["RATING"], std::vector<std::string>{"60"});
    EXPECT_EQ(vendor(), before);

    // Clearing the rating takes every rating comment, whatever its case or user.
    ASSERT_TRUE(apply_edit_to_file(ogg, tagio::RatingEdit{std::nullopt}));
    // An edit with no rating is a request to remove it, not an edit that leaves the rating as it
    // is.
    comments = ogg_comments(ogg);
    EXPECT_FALSE(comments.contains("RATING"));
    EXPECT_FALSE(comments.contains("RATING:USER"));
    EXPECT_EQ(comments["ENCODER"], (std::vector<std::string>{"E1", "E2"}));
}

TEST(TagRewrite, ALyricsRemovalWritesNoTextAndARatingOfZeroIsStillARating) {
    test::TempDir dir;
    const fs::path flac = flac_without_padding(dir.path(), "a");
    using Edit = tagio::TagEditRequest;
    ASSERT_TRUE(apply_edit_to_file(flac, Edit::Lyrics{tagio::LyricsTagValue::Text, "la la"}));
    ASSERT_NE(mutagen_text(flac).find("la la"), std::string::npos);
    // The removal carries a text on purpose. The mode alone decides, so neither the old lyrics nor
    // this text may be in the file afterwards.
    ASSERT_TRUE(apply_edit_to_file(flac, Edit::Lyrics{tagio::LyricsTagValue::Remove, "not written"}));
    EXPECT_EQ(mutagen_text(flac).find("la la"), std::string::npos);
    EXPECT_EQ(mutagen_text(flac).find("not written"), std::string::npos);

    // The byte 0 and the absence of a byte are different requests: 0 stores a rating that reads
    // back as present, while nullopt removes it. Code that tested the byte for truth would mix the
    // two up.
    ASSERT_TRUE(apply_edit_to_file(flac, Edit::Rating{std::uint8_t{0}}));
    EXPECT_TRUE(read_rating(flac).value().has_value()) << "present with the byte 0: written, on the comments' scale";
    ASSERT_TRUE(apply_edit_to_file(flac, Edit::Rating{std::nullopt}));
    EXPECT_EQ(read_rating(flac).value(), std::optional<std::uint8_t>());
}

TEST(TagRewrite, AReadOnlyFileIsRewrittenAndReadOnlyAgain) {
    test::TempDir dir;
    const fs::path flac = flac_without_padding(dir.path(), "a");
    ::chmod(flac.c_str(), 0444);
    // The title grows from 1 character to 40 in a file without padding, so it cannot be written
    // over the old comments. The file that takes the original's place has to get the read-only
    // mode again.
    ASSERT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Title, std::string(40, 'c')}}, {}}));
    EXPECT_EQ(fs::status(flac).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read |
                                                                    fs::perms::others_read);
    EXPECT_NE(mutagen_text(flac).find(std::string(40, 'c')), std::string::npos);
}

// The genre frame of a version 2.3 block: the names as one text joined by "; ",
// never as numeric genre references.
TEST(TagRewrite, DsfVersion23BlocksKeepTheirGenreNamesAsOneText) {
    test::TempDir dir;
    const fs::path dsf = dir.path() / "old.dsf";
    ms::make_dsf(dsf);
    // Saved with v2_version=3, because the block has to begin as version 2.3 for the test to see
    // whether the edit keeps it.
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c",
                                "import sys\nfrom mutagen import id3, dsf\nf = dsf.DSF(sys.argv[1])\nf.add_tags()\n"
                                "f.tags.add(id3.TCON(encoding=1, text=['Jazz']))\nf.save(v2_version=3)\n",
                                dsf.string()}));
    const auto block_of = [&] {
        const auto bytes = test::read_file(dsf);
        std::uint64_t offset = 0;
        // The DSF header holds the position of the tag block as an 8-byte little-endian number at
        // byte 20. The loop starts at the highest byte, and the block runs from that position to
        // the end of the file.
        for (int i = 7; i >= 0; --i) offset = (offset << 8) | bytes[20 + i];
        return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
    };
    struct Case {
        const char* genre;
        const char* stored;
    };
    for (const Case& c : {Case{"Rock; rock \\ Pop", "Rock; Pop"}, Case{"Rock", "Rock"}}) {
        SCOPED_TRACE(c.genre);
        ASSERT_TRUE(apply_edit_to_file(dsf, tagio::FieldsEdit{{{T::Genre, c.genre}}, {}}));
        const std::string block = block_of();
        EXPECT_EQ(block[3], 3) << "the block stays version 2.3";
        const auto tcon = block.find("TCON");
        ASSERT_NE(tcon, std::string::npos);
        // The text begins 11 bytes after the frame id: 10 bytes of frame header and 1 encoding
        // byte. Comparing it directly with the plain name works because these names are stored
        // with one byte per character.
        EXPECT_EQ(block.substr(tcon + 11, std::string_view(c.stored).size()), c.stored);
        // Version 2.3 can store a genre as a number in brackets, and 17 stands for Rock. The name
        // itself has to be written instead.
        EXPECT_EQ(block.find("(17)"), std::string::npos);
    }
}

// A DSF file holding the ID3v2 block `block` after a little audio.
void write_dsf_with_block(const fs::path& path, std::vector<std::uint8_t> block) {
    // The block is taken by value and moved into the file description, so a caller can pass a
    // fresh one for each case. An older file at the same path is replaced by the write.
    test::dsd_files::Dsf file;
    file.data.assign(8192, 0x69);
    file.id3 = std::move(block);
    test::write_file(path, test::dsd_files::build(file));
}

// An ID3v2 block of version 2.`major` holding `frames`, each an id and a
// Latin-1 text body (values separated by NUL).
std::vector<std::uint8_t> id3_block(std::uint8_t major, const std::vector<std::pair<std::string, std::string>>& frames) {
    std::vector<std::uint8_t> body;
    for (const auto& [id, text] : frames) {
        // The stored size counts the encoding byte along with the text: "1999" gives 5.
        const std::size_t size = text.size() + 1;
        body.insert(body.end(), id.begin(), id.end());
        // Version 2.2 has a three-byte size, the others four bytes. The size is written with 8
        // bits per byte, which agrees with the 7-bit form of version 2.4 only below 128, so a
        // version 2.4 frame given here has to be short.
        for (int shift = major == 2 ? 16 : 24; shift >= 0; shift -= 8) body.push_back(std::uint8_t(size >> shift));
        // The two flag bytes exist from version 2.3 on; a version 2.2 frame header ends after the
        // size.
        if (major != 2) body.insert(body.end(), {0, 0});
        body.push_back(0);
        body.insert(body.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> block{'I', 'D', '3', major, 0, 0};
    // The size of the whole block uses 7 bits per byte in every version, unlike the frame sizes
    // above.
    for (int shift = 21; shift >= 0; shift -= 7) block.push_back(std::uint8_t((body.size() >> shift) & 0x7f));
    block.insert(block.end(), body.begin(), body.end());
    return block;
}

// A text frame's values as UTF-8: Latin-1 (0), UTF-16 with a byte-order mark
// (1) or UTF-8 (3); "?" marks another encoding byte.
std::string frame_text(std::string_view body) {
    if (body.empty()) return "?";
    const auto encoding = static_cast<std::uint8_t>(body[0]);
    body.remove_prefix(1);
    std::string out;
    if (encoding == 0) {
        for (const unsigned char c : body) {
            // A Latin-1 byte from 0x80 up becomes two UTF-8 bytes. For 0xC5 the first is 0xC0 | 3
            // = 0xC3 and the second 0x80 | 5 = 0x85.
            if (c < 0x80) out += static_cast<char>(c);
            else out += {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
        }
    } else if (encoding == 3) {
        out = body;
    } else if (encoding == 1) {
        // Little-endian is assumed until a byte-order mark says otherwise. Reading in steps of two
        // leaves out a single odd byte at the end.
        bool little = true;
        for (std::size_t at = 0; at + 1 < body.size(); at += 2) {
            const auto lo = static_cast<unsigned char>(body[at]), hi = static_cast<unsigned char>(body[at + 1]);
            const unsigned unit = little ? lo | (hi << 8) : (lo << 8) | hi;
            // Read in the right order the mark is 0xFEFF and is only skipped. If it comes out as
            // 0xFFFE the order is wrong and gets swapped. The test is made for every unit because
            // each value after a zero can bring its own mark.
            if (unit == 0xfeff || unit == 0xfffe) {
                if (unit == 0xfffe) little = !little;
                continue;
            }
            // The zero between two values is kept, so a frame with several values looks different
            // from a joined text; only zeros at the end are dropped below. Each unit is converted
            // by itself, which is right for characters up to U+FFFF and covers the titles used
            // here.
            if (unit == 0) out += '\0';
            else if (unit < 0x80) out += static_cast<char>(unit);
            else if (unit < 0x800) out += {static_cast<char>(0xc0 | (unit >> 6)), static_cast<char>(0x80 | (unit & 0x3f))};
            else out += {static_cast<char>(0xe0 | (unit >> 12)), static_cast<char>(0x80 | ((unit >> 6) & 0x3f)),
                         static_cast<char>(0x80 | (unit & 0x3f))};
        }
    } else {
        return "?";
    }
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// What stored_block finds in the file. A major of 0 with no frames means that there is no block,
// so comparing the version also catches a lost tag.
struct StoredBlock {
    int major = 0;
    std::vector<std::pair<std::string, std::string>> frames;  // id and decoded text, sorted
    bool legal_encodings = true;                               // version 2.3: Latin-1 or UTF-16 only
};

// The DSF file's block as stored: its version and its frames, read from the bytes.
StoredBlock stored_block(const fs::path& path) {
    const auto bytes = test::read_file(path);
    std::uint64_t offset = 0;
    for (int i = 7; i >= 0; --i) offset = (offset << 8) | bytes[20 + i];
    StoredBlock out;
    // Position 0 is how a DSF file says that it has no tag block, and a position without room for
    // the 10-byte header is treated alike. Both return the empty result instead of reading past
    // the bytes.
    if (offset == 0 || offset + 10 > bytes.size()) return out;
    const std::uint8_t* tag = bytes.data() + offset;
    out.major = tag[3];
    // The end is counted from the start of the tag: the 10 header bytes plus the size, which
    // leaves them out.
    const std::size_t end = 10 + ((std::size_t{tag[6]} << 21) | (std::size_t{tag[7]} << 14) | (std::size_t{tag[8]} << 7) | tag[9]);
    // Version 2.2 frames have a three-character id and a three-byte size, no flags.
    const std::size_t id_size = out.major == 2 ? 3 : 4;
    const std::size_t header_size = out.major == 2 ? 6 : 10;
    // Stops at the first zero where a frame id should begin, as that is padding, or when no
    // complete frame header fits before the end.
    for (std::size_t at = 10; at + header_size <= end && tag[at] != 0;) {
        std::size_t size = 0;
        // The size follows the id and has as many bytes as the id: three in version 2.2, four
        // otherwise. Version 2.4 uses 7 bits per byte, so the bytes 1, 0 at the end mean 128 there
        // but 256 in version 2.3.
        for (std::size_t i = id_size; i < 2 * id_size; ++i)
            size = out.major == 4 ? (size << 7) | tag[at + i] : (size << 8) | tag[at + i];
        const std::string body(reinterpret_cast<const char*>(tag) + at + header_size, size);
        // The first body byte of a text frame names its encoding. Versions 2.2 and 2.3 know only 0
        // and 1; UTF-8, number 3, came with version 2.4, so finding it in an older block means the
        // frame was written for the wrong version.
        if (out.major <= 3 && !body.empty() && body[0] != 0 && body[0] != 1) out.legal_encodings = false;
        const std::string id(reinterpret_cast<const char*>(tag) + at, id_size);
        // A picture by its image format and type.
        out.frames.emplace_back(id, id == "PIC" ? body.substr(1, 4) : frame_text(body));
        at += header_size + size;
    }
    // Sorted by id and then text, so the order in which the writer stores frames does not matter.
    // Expected lists have to be in sorted order as well.
    std::sort(out.frames.begin(), out.frames.end());
    return out;
}

using FrameTexts = std::vector<std::pair<std::string, std::string>>;

// Year edits keep the block's version and its real date frame: a version 2.3
// block keeps TDRC and sets TYER beside it only for an edit that carries a
// year; a version 2.2 block stays version 2.2 and keeps only its year frame.
TEST(TagRewrite, DsfYearEditsKeepTheBlockVersionAndItsDateFrames) {
    test::TempDir dir;
    const fs::path dsf = dir.path() / "year.dsf";
    // Contains characters outside Latin-1, so a version 2.2 or 2.3 block can store it legally only
    // as UTF-16.
    const std::string title = "\xc3\x85ngstr\xc3\xb6m \xe2\x80\x94 \xe6\x9d\xb1\xe4\xba\xac";  // Ångström — 東京
    struct Case {
        const char* name;
        std::uint8_t major;
        FrameTexts before;
        tagio::FieldMap edit;
        int stored_major;
        FrameTexts after;
    };
    // Each case gives the block's version and frames, the edit, and the version and frames
    // expected after it. The explicit length in std::string("Rock\0Pop", 8) is needed: without it
    // the text would end at the zero and hold just one genre. Both genre cases edit only the title
    // and still expect the genres joined.
    const std::vector<Case> cases = {
        {"2.3, the same year: no frame changes", 3,
         {{"TIT2", "Old"}, {"TDRC", "1999"}, {"TYER", "1999"}}, {{T::Year, "1999"}}, 3,
         {{"TDRC", "1999"}, {"TIT2", "Old"}, {"TYER", "1999"}}},
        {"2.3, a full date of the same year stays", 3,
         {{"TDRC", "1999-05-01"}}, {{T::Year, "1999"}}, 3,
         {{"TDRC", "1999-05-01"}, {"TYER", "1999"}}},
        {"2.3, a new year: TDRC and TYER both", 3,
         {{"TIT2", "Old"}, {"TDRC", "1999"}, {"TYER", "1999"}}, {{T::Year, "2001"}}, 3,
         {{"TDRC", "2001"}, {"TIT2", "Old"}, {"TYER", "2001"}}},
        {"2.3, a year where only TYER was", 3,
         {{"TYER", "1999"}}, {{T::Year, "2001"}}, 3,
         {{"TDRC", "2001"}, {"TYER", "2001"}}},
        {"2.3, no year: the date frames and other frames stay, several genres joined", 3,
         {{"TDRC", "1999"}, {"TYER", "1999"}, {"TDAT", "0105"}, {"TCON", std::string("Rock\0Pop", 8)}},
         {{T::Title, title}}, 3,
         {{"TCON", "Rock; Pop"}, {"TDAT", "0105"}, {"TDRC", "1999"}, {"TIT2", title}, {"TYER", "1999"}}},
        {"2.3, a blank year removes both", 3,
         {{"TIT2", "Old"}, {"TDRC", "1999"}, {"TYER", "1999"}}, {{T::Year, ""}}, 3, {{"TIT2", "Old"}}},
        {"2.4 stays 2.4 without TYER", 4,
         {{"TDRC", "1999"}}, {{T::Year, "2001"}}, 4, {{"TDRC", "2001"}}},
        {"2.2 stays 2.2 and keeps only TYE", 2,
         {{"TT2", "Old"}, {"TYE", "1999"}}, {{T::Year, "2001"}}, 2, {{"TT2", "Old"}, {"TYE", "2001"}}},
        {"2.2 without a year edit keeps its year", 2,
         {{"TT2", "Old"}, {"TYE", "1999"}, {"TCO", std::string("Rock\0Pop", 8)}}, {{T::Title, title}}, 2,
         {{"TCO", "Rock; Pop"}, {"TT2", title}, {"TYE", "1999"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the whole file afresh, so no case depends on the block that the one
        // before it left behind.
        write_dsf_with_block(dsf, id3_block(c.major, c.before));
        ASSERT_TRUE(apply_edit_to_file(dsf, tagio::FieldsEdit{c.edit, {}}));
        const StoredBlock block = stored_block(dsf);
        EXPECT_EQ(block.major, c.stored_major);
        EXPECT_EQ(block.frames, c.after);
        EXPECT_TRUE(block.legal_encodings) << "version 2.2 and 2.3 text is Latin-1 or UTF-16";
        // Checks with the scanner's own reader what stored_block has decoded independently. The
        // title is looked up as TIT2 even in a version 2.2 block, where the stored id is TT2.
        if (c.edit.contains(T::Title)) {
            // The scanner reads the non-Latin-1 title back.
            const auto frames = dsf_id3_frames(dsf);
            ASSERT_TRUE(frames);
            EXPECT_EQ(id3::text_frame_text(*frames, "TIT2"), std::optional<std::string>(title));
        }
    }
}

// A version 2.2 block keeps its layout for every kind of edit: a cover becomes
// a PIC frame with its three-letter image format, and a rating a POP frame.
TEST(TagRewrite, DsfVersion22BlockStaysVersion22ForCoverAndRating) {
    test::TempDir dir;
    const fs::path dsf = dir.path() / "old.dsf";
    write_dsf_with_block(dsf, id3_block(2, {{"TT2", "Old"}}));
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
    ASSERT_TRUE(apply_edit_to_file(dsf, tagio::CoverEdit{png, "image/png"}));
    // The rating edit follows the cover edit, so it also has to carry the new picture frame along
    // in the version 2.2 layout.
    ASSERT_TRUE(apply_edit_to_file(dsf, tagio::RatingEdit{std::uint8_t{196}}));
    const StoredBlock block = stored_block(dsf);
    EXPECT_EQ(block.major, 2);
    EXPECT_TRUE(block.legal_encodings) << "version 2.2 text is Latin-1 or UTF-16";
    ASSERT_EQ(block.frames.size(), 3U);
    // stored_block skips the encoding byte of the picture frame and keeps the next four: the three
    // letters of the format and the picture type, where 3 is the front cover.
    EXPECT_EQ(block.frames[0], (std::pair<std::string, std::string>{"PIC", "PNG\x03"}));
    EXPECT_EQ(block.frames[1].first, "POP");
    EXPECT_EQ(block.frames[2], (std::pair<std::string, std::string>{"TT2", "Old"}));
    const auto frames = dsf_id3_frames(dsf);
    ASSERT_TRUE(frames);
    EXPECT_EQ(id3::text_frame_text(*frames, "TIT2"), std::optional<std::string>("Old"));
}

// A number or total below 1 removes it, as a blank one does, rather than
// storing "0".
TEST(TagRewrite, DsfNumbersBelowOneRemoveTheirPart) {
    test::TempDir dir;
    const fs::path dsf = dir.path() / "numbers.dsf";
    struct Case {
        const char* name;
        tagio::FieldMap edit;
        FrameTexts after;
    };
    // A number and its total share one frame as "3/12", so an edit of one part has to keep the
    // other. Without its number the frame goes as a whole, total included; without its total only
    // the number stays. The value " 0 " shows that blanks around a number do not hide that it is
    // below 1.
    const std::vector<Case> cases = {
        {"track number 0 removes TRCK", {{T::TrackNumber, "0"}}, {{"TPOS", "1/2"}}},
        {"track total 0 keeps the number", {{T::TrackTotal, "0"}}, {{"TPOS", "1/2"}, {"TRCK", "3"}}},
        {"disc number -1 removes TPOS", {{T::DiscNumber, "-1"}}, {{"TRCK", "3/12"}}},
        {"disc total 0 keeps the number", {{T::DiscTotal, " 0 "}}, {{"TPOS", "1"}, {"TRCK", "3/12"}}},
        {"a number of 1 and up is set", {{T::TrackNumber, "4"}, {T::DiscTotal, "3"}},
         {{"TPOS", "1/3"}, {"TRCK", "4/12"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_dsf_with_block(dsf, id3_block(4, {{"TRCK", "3/12"}, {"TPOS", "1/2"}}));
        ASSERT_TRUE(apply_edit_to_file(dsf, tagio::FieldsEdit{c.edit, {}}));
        EXPECT_EQ(stored_block(dsf).frames, c.after);
    }
}

TEST(TagRewrite, DsfBlocksAreWrittenAfterTheAudioAndCutToTheirLength) {
    test::TempDir dir;
    const fs::path dsf = dir.path() / "a.dsf";
    ms::make_dsf(dsf);
    // The size of the file without a tag is also the position at which the block has to begin, as
    // it comes right behind the audio.
    const auto bare = fs::file_size(dsf);
    ASSERT_TRUE(apply_edit_to_file(dsf, sample_edit()));
    const std::string seen = mutagen_text(dsf);
    EXPECT_NE(seen.find("Edited Title"), std::string::npos) << seen;
    auto bytes = test::read_file(dsf);
    ASSERT_GT(bytes.size(), bare);
    EXPECT_EQ(bytes[bare], 'I') << "the block starts right after the data chunk";
    std::uint64_t total = 0, offset = 0;
    // The DSF header keeps two little-endian numbers side by side: the size of the file at byte 12
    // and the position of the tag block at byte 20. Both have to be updated together with the
    // block, or a reader would look in the wrong place.
    for (int i = 7; i >= 0; --i) total = (total << 8) | bytes[12 + i], offset = (offset << 8) | bytes[20 + i];
    EXPECT_EQ(total, bytes.size());
    EXPECT_EQ(offset, bare);

    // Blank values take out three fields, so the new block is shorter than the old one. Without
    // cutting the file, leftover bytes of the old block would stay behind the new end.
    ASSERT_TRUE(apply_edit_to_file(dsf, tagio::FieldsEdit{{{T::Album, ""}, {T::Genre, ""}, {T::Artist, ""}}, {}}));
    EXPECT_LT(fs::file_size(dsf), bytes.size()) << "a smaller block cuts the file";
    EXPECT_NE(mutagen_text(dsf).find("Edited Title"), std::string::npos);

    ASSERT_TRUE(write_rating(dsf, std::uint8_t{128}));
    // The ID3v2 block keeps the rating as a byte, so 128 comes back exactly and not by way of a
    // percentage.
    EXPECT_EQ(read_rating(dsf).value(), std::optional<std::uint8_t>(128)) << "read back from the block";

    const fs::path dff = dir.path() / "a.dff";
    // The content is not a DFF stream at all, and still the answer is the sentence about the
    // format, not a complaint about damaged data.
    test::write_file(dff, {1, 2, 3});
    EXPECT_EQ(apply_edit_to_file(dff, sample_edit()).error(), "DFF files have no writable tag block in this build");
}

TEST(TagRewrite, RatingsAndOtherEditsKeepEachOther) {
    test::TempDir dir;
    const fs::path ogg = dir.path() / "a.ogg";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "libvorbis",
                                "-metadata", "encoder=Enc 1", ogg.string()}));
    // A rating byte of 1 is stored in the comments as the text "6", the lowest step of
    // rating_percent. The field edit that follows has to leave it there.
    ASSERT_TRUE(apply_edit_to_file(ogg, tagio::RatingEdit{1}));
    ASSERT_TRUE(apply_edit_to_file(ogg, sample_edit()));
    const auto tags = ms::dump(ogg);
    const std::string seen = wire::to_json(tags);
    EXPECT_NE(seen.find("\"rating\":[\"6\"]"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Edited Title"), std::string::npos) << seen;

    const fs::path mp3 = dir.path() / "a.mp3";
    ms::make_audio(mp3);
    // The MP3 half goes the other way: the rating is already in the file, written by mutagen, and
    // has to survive a field edit with its byte unchanged.
    ms::tag(mp3, {{"TIT2", {"Old"}}, {"POPM:", {"196"}}});
    ASSERT_TRUE(apply_edit_to_file(mp3, sample_edit()));
    EXPECT_NE(mutagen_text(mp3).find("\"POPM:\":[\"196\"]"), std::string::npos) << mutagen_text(mp3);
}

// An atom tree whose reading would overflow TagLib's stack is refused by the
// writers and the rating reader with its reason, and the file stays as it was.
TEST(TagRewrite, AnMp4FileNestedTooDeepIsRefusedAndLeftAlone) {
    test::TempDir dir;
    const fs::path deep = dir.path() / "deep.m4a";
    // A tree of 100,000 nested atoms is far beyond the limit of 32 that the error names. The bytes
    // are kept so the file can be compared after both refusals.
    const auto bytes = test::mp4_atom_tree(100'000);
    test::write_file(deep, bytes);
    const std::string reason = "the file's MP4 atoms are nested more than 32 deep";
    const auto edited = apply_edit_to_file(deep, sample_edit());
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error(), reason);
    // Reading is refused as well, not just writing, since a reader would have to go down the same
    // tree.
    const auto rated = read_rating(deep);
    ASSERT_FALSE(rated);
    EXPECT_EQ(rated.error(), reason);
    EXPECT_EQ(test::read_file(deep), bytes);
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

TEST(TagRewrite, TwoWritersOfOneFileBothLand) {
    test::TempDir dir;
    const fs::path flac = flac_without_padding(dir.path(), "a");
    // Both edits grow the comments, so both take the copy path.
    std::thread other([&] { EXPECT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Album, std::string(300, 'x')}}, {}})); });
    // Each edit reads the tags, changes its own field and puts back the whole file. If the two ran
    // through each other, the later one would write over the field of the earlier one, so finding
    // both values shows that they took turns.
    EXPECT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Composer, std::string(300, 'y')}}, {}}));
    other.join();
    const std::string seen = mutagen_text(flac);
    EXPECT_NE(seen.find(std::string(300, 'x')), std::string::npos);
    EXPECT_NE(seen.find(std::string(300, 'y')), std::string::npos);
    EXPECT_FALSE(has_temp_copies(dir.path()));
}

TEST(TagRewrite, AFlacFileWithOnlyAnId3TagGainsCommentsFromIt) {
    test::TempDir dir;
    const fs::path flac = dir.path() / "a.flac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
    ASSERT_TRUE(test::run_tool({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", flac.string()}));
    // The comment block has been removed, so the only title in the file is "Old" in this ID3v2
    // tag. It has to turn up in the new comments next to the album from the edit.
    prepend_id3_tag(flac, 1024);
    const std::string md5 = audio_md5(flac);
    ASSERT_TRUE(apply_edit_to_file(flac, tagio::FieldsEdit{{{T::Album, "The Album"}}, {}}));
    const std::string comments = test::tool_output({"metaflac", "--export-tags-to=-", flac.string()});
    EXPECT_NE(comments.find("TITLE=Old"), std::string::npos) << comments;
    EXPECT_NE(comments.find("ALBUM=The Album"), std::string::npos) << comments;
    EXPECT_EQ(audio_md5(flac), md5);
}

// A FLAC file that begins with an ID3v2 tag, as mutagen writes one in front of
// any file.
void prepend_id3_with_mutagen(const fs::path& flac, const std::string& title) {
    // The path and title are passed as arguments, not pasted into the script, so no quoting is
    // needed. A failed assertion here ends only this helper; the calling test goes on.
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c",
                                "import sys\nfrom mutagen.id3 import ID3, TIT2\n"
                                "t = ID3()\nt.add(TIT2(encoding=3, text=[sys.argv[2]]))\nt.save(sys.argv[1])",
                                flac.string(), title}));
    const auto bytes = test::read_file(flac);
    ASSERT_TRUE(bytes.size() > 3 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3');
}

// A FLAC stream begins with the four letters "fLaC". Anything in front of them, such as an ID3v2
// tag, makes this false.
bool starts_with_flac_marker(const fs::path& flac) {
    const auto bytes = test::read_file(flac);
    return bytes.size() > 4 && std::string(bytes.begin(), bytes.begin() + 4) == "fLaC";
}

TEST(TagRewrite, AFlacFileLosesItsLeadingId3TagOnEveryRewrite) {
    struct Case {
        const char* name;
        bool with_comments;
        tagio::TagEdit edit;
    };
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3, 4};
    // Crosses two kinds of edit with files that do or do not have comments of their own, because
    // the title has to come from a different place in each: from the comments, or from the ID3v2
    // tag that is about to go.
    const std::vector<Case> cases = {
        {"fields, with comments", true, tagio::FieldsEdit{{{T::Title, "New"}}, {}}},
        {"fields, ID3v2 only", false, tagio::FieldsEdit{{{T::Title, "New"}}, {}}},
        {"cover, with comments", true, tagio::CoverEdit{png, "image/png"}},
        {"cover, ID3v2 only", false, tagio::CoverEdit{png, "image/png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path flac = dir.path() / "a.flac";
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
        if (c.with_comments)
            ASSERT_TRUE(test::run_tool({"metaflac", "--remove-all-tags", "--set-tag=TITLE=Old", flac.string()}));
        else
            ASSERT_TRUE(test::run_tool({"metaflac", "--remove", "--block-type=VORBIS_COMMENT", flac.string()}));
        prepend_id3_with_mutagen(flac, "Old");
        // Taken with the ID3v2 tag already in place, so the digest covers the file just as the
        // edit finds it.
        const std::string md5 = audio_md5(flac);

        const auto result = apply_edit_to_file(flac, c.edit);
        ASSERT_TRUE(result) << result.error();

        EXPECT_TRUE(starts_with_flac_marker(flac)) << "no stale ID3v2 copy stays in front of the stream";
        const std::string comments = test::tool_output({"metaflac", "--export-tags-to=-", flac.string()});
        const bool fields = std::holds_alternative<tagio::FieldsEdit>(c.edit);
        // A field edit replaces the title. A cover edit does not mention it, so "Old" has to be
        // there still, even when it was stored only in the ID3v2 tag.
        EXPECT_NE(comments.find(fields ? "TITLE=New" : "TITLE=Old"), std::string::npos) << comments;
        EXPECT_EQ(audio_md5(flac), md5);
        EXPECT_FALSE(has_temp_copies(dir.path()));
    }
}

TEST(TagRewrite, TheFlacCommentCheckComparesTheBlockInOrderByteForByte) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> tags;  // as metaflac sets them, in order
        Pairs written;
        bool holds;
    };
    // The pairs count as kept only with the same keys in the same case, the same values and the
    // same order. A comment with an empty value is left out of the comparison, so an extra
    // "COMMENT=" does no harm.
    const std::vector<Case> cases = {
        {"same pairs in order", {"TITLE=a", "ARTIST=b"}, {{"TITLE", "a"}, {"ARTIST", "b"}}, true},
        {"reordered", {"TITLE=a", "ARTIST=b"}, {{"ARTIST", "b"}, {"TITLE", "a"}}, false},
        {"re-cased key", {"title=a"}, {{"TITLE", "a"}}, false},
        {"one value missing", {"TITLE=a"}, {{"TITLE", "a"}, {"TITLE", "b"}}, false},
        {"an empty value does not count", {"TITLE=a", "COMMENT="}, {{"TITLE", "a"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path flac = dir.path() / "a.flac";
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", flac.string()}));
        // Clearing all tags first removes the ones ffmpeg writes by itself. Any of them left over
        // would be an extra pair and make every case fail.
        std::vector<std::string> argv{"metaflac", "--remove-all-tags"};
        for (const auto& tag : c.tags) argv.push_back("--set-tag=" + tag);
        argv.push_back(flac.string());
        ASSERT_TRUE(test::run_tool(argv));
        const auto checked = flac_guard::verify_comments(flac, c.written);
        EXPECT_EQ(static_cast<bool>(checked), c.holds);
        // The error exists only when the check has failed, so it is read only then. A check that
        // passes by mistake is already reported by the comparison above.
        if (!c.holds && !checked) {
            EXPECT_EQ(checked.error(), kCommentsNotKept);
        }
    }
}

}  // namespace
}  // namespace larkspin::scanner::extract
