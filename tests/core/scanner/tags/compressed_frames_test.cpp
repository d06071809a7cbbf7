// Compressed ID3v2 frames in front of TagLib, in tags written byte by byte
// before real MP3 and FLAC audio, into a WAV or AIFF file's ID3 chunk or a DSF
// file's block: frames that inflate within the tag's budget
// are read, a bomb is hidden from TagLib (and logged) while the frames around it
// are read as usual, whether it lies about its size, sits in an unsynchronised
// tag or inside a chapter frame; the tag writers refuse such a file untouched.
#include "core/scanner/tags/compressed_frames.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/media/file_source.hpp"
#include "core/scanner/extract/rating_tags.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "core/scanner/tags/tag_reader.hpp"
#include "support/byte_files.hpp"
#include "support/id3v2_tags.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/zlib_stream.hpp"

namespace larkspin::scanner::tags {
namespace {

namespace fs = std::filesystem;
using test::id3v2::Bytes;
using namespace test::id3v2;

// One second of audio made by ffmpeg, without tags of its own.
Bytes untagged_audio(const fs::path& dir, const std::string& extension) {
    const fs::path out = dir / ("plain." + extension);
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-map_metadata", "-1"};
    // The MP3 muxer writes tags unless told not to; the AIFF muxer only when asked.
    if (extension == "mp3") argv.insert(argv.end(), {"-id3v2_version", "0", "-write_id3v1", "0"});
    argv.push_back(out.string());
    test::tool_output(argv);
    return test::read_file(out);
}

void put_chunk_size(Bytes& bytes, std::size_t at, std::uint32_t size, bool little_endian) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(size >> (little_endian ? 8 * i : 24 - 8 * i));
}

// A WAV (little-endian chunk sizes) or AIFF file with `tag` as an "id3 " chunk
// at its end, its outer size grown to match.
Bytes with_id3_chunk(const Bytes& audio, const Bytes& tag, bool little_endian) {
    Bytes out = audio;
    const Bytes name{'i', 'd', '3', ' '};
    out.insert(out.end(), name.begin(), name.end());
    out.resize(out.size() + 4);
    put_chunk_size(out, out.size() - 4, static_cast<std::uint32_t>(tag.size()), little_endian);
    out.insert(out.end(), tag.begin(), tag.end());
    if (tag.size() % 2 == 1) out.push_back(0);
    put_chunk_size(out, 4, static_cast<std::uint32_t>(out.size() - 8), little_endian);
    return out;
}

// A DSF file (made by the scanner tests' mutagen script) with `tag` as its
// metadata block at its end, the header's total size and pointer set to match.
Bytes dsf_with_tag(const fs::path& dir, const Bytes& tag) {
    const fs::path plain = dir / "plain.dsf";
    test::mutagen_script::make_dsf(plain);
    Bytes out = test::read_file(plain);
    if (out.size() < 28) return {};
    const std::uint64_t pointer = out.size();
    out.insert(out.end(), tag.begin(), tag.end());
    for (int i = 0; i < 8; ++i) {
        out[12 + i] = static_cast<std::uint8_t>(std::uint64_t{out.size()} >> (8 * i));
        out[20 + i] = static_cast<std::uint8_t>(pointer >> (8 * i));
    }
    return out;
}

std::string id3_text(const FileTags& file, ItemField field) {
    for (const Tag& tag : file.tags) {
        if (tag.kind != TagKind::Id3v2) continue;
        if (auto text = tag.text(field)) return std::string(*text);
    }
    return "<none>";
}

// Long texts (a bomb that got through) as their length, so a failure stays readable.
std::string shown(const std::string& text) {
    return text.size() > 200 ? "<" + std::to_string(text.size()) + " bytes>" : text;
}

std::vector<std::string> skipped_ids(const fs::path& file) {
    auto source = media::FileSource::open(file.string());
    EXPECT_TRUE(source);
    if (!source) return {};
    auto guard = guard_compressed_frames(**source);
    EXPECT_TRUE(guard);
    std::vector<std::string> ids;
    if (guard) {
        for (const SkippedFrame& frame : guard->skipped) ids.push_back(frame.id);
    }
    return ids;
}

TEST(CompressedFrames, ABombIsHiddenFromTagLibAndTheFramesAroundItAreRead) {
    test::TempDir dir;
    const Bytes mp3 = untagged_audio(dir.path(), "mp3");
    const Bytes flac = untagged_audio(dir.path(), "flac");
    const Bytes wav = untagged_audio(dir.path(), "wav");
    const Bytes aiff = untagged_audio(dir.path(), "aiff");
    ASSERT_FALSE(mp3.empty() || flac.empty() || wav.empty() || aiff.empty());
    // 32 MiB of text in about 32 KiB: twice the tag's budget.
    const Bytes bomb = test::zlib_of("b'\\x00' + b'A' * (32 << 20)");
    const Bytes ten_mib = test::zlib_of("b'\\x00' + b'B' * (10 << 20)");
    const Bytes album = test::zlib_of("b'\\x00Compressed album'");
    ASSERT_LT(bomb.size(), 100'000U);
    constexpr std::uint32_t kBombSize = (32U << 20) + 1;

    auto plain_frames = [&](unsigned v, const Bytes& middle) {
        return concat({frame(v, "TIT2", text_content("Title")), compressed_frame(v, "TALB", 17, album), middle,
                       frame(v, "TCON", text_content("Jazz"))});
    };
    struct Case {
        std::string what;
        const Bytes* audio;
        Bytes tag;
        std::vector<std::string> skipped;
        std::string artist;
        std::size_t album_size = 16;  // "Compressed album"
    };
    const Bytes bomb_tag = tag(3, 0, plain_frames(3, compressed_frame(3, "TPE1", kBombSize, bomb)));
    const Bytes bomb_wav = with_id3_chunk(wav, bomb_tag, true);
    const Bytes bomb_aiff = with_id3_chunk(aiff, bomb_tag, false);
    const Bytes bomb_dsf = dsf_with_tag(dir.path(), bomb_tag);
    ASSERT_FALSE(bomb_dsf.empty());
    // TagLib looks for an MP3's tag past leading junk too; there the stream
    // TagLib reads through hides the frame (the file-level guard knows no tag).
    Bytes junk_then_bomb(64, 0);
    junk_then_bomb = concat({junk_then_bomb, bomb_tag, mp3});
    const std::vector<Case> cases = {
        {"in a DSF file's block", &bomb_dsf, {}, {"TPE1"}, "<none>"},
        {"after leading junk in an MP3", &junk_then_bomb, {}, {}, "<none>"},
        {"in a WAV file's chunk", &bomb_wav, {}, {"TPE1"}, "<none>"},
        {"in an AIFF file's chunk", &bomb_aiff, {}, {"TPE1"}, "<none>"},
        {"2.3", &mp3, tag(3, 0, plain_frames(3, compressed_frame(3, "TPE1", kBombSize, bomb))), {"TPE1"}, "<none>"},
        {"2.4", &mp3, tag(4, 0, plain_frames(4, compressed_frame(4, "TPE1", kBombSize, bomb))), {"TPE1"}, "<none>"},
        {"in front of a FLAC", &flac, tag(3, 0, plain_frames(3, compressed_frame(3, "TPE1", kBombSize, bomb))),
         {"TPE1"}, "<none>"},
        {"a size that lies", &mp3, tag(4, 0, plain_frames(4, compressed_frame(4, "TPE1", 6, bomb))), {"TPE1"}, "<none>"},
        {"an unsynchronised 2.3 tag", &mp3,
         tag(3, 0x80, unsynchronise(plain_frames(3, compressed_frame(3, "TPE1", kBombSize, bomb)))), {"TPE1"}, "<none>"},
        {"inside a chapter", &mp3,
         tag(3, 0, plain_frames(3, frame(3, "CHAP", chapter_content("c1", {frame(3, "TIT2", text_content("Part")),
                                                                           compressed_frame(3, "TPE1", kBombSize, bomb)})))),
         {"CHAP"}, "<none>"},
        {"two frames within the budget alone but not together", &mp3,
         tag(4, 0, concat({frame(4, "TIT2", text_content("Title")), compressed_frame(4, "TALB", (10U << 20) + 1, ten_mib),
                           compressed_frame(4, "TPE1", (10U << 20) + 1, ten_mib), frame(4, "TCON", text_content("Jazz"))})),
         {"TPE1"}, "<none>", 10U << 20},
        {"a small compressed artist", &mp3,
         tag(3, 0, plain_frames(3, compressed_frame(3, "TPE1", 6, test::zlib_of("b'\\x00Alice'")))), {}, "Alice"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string extension = c.audio == &flac       ? ".flac"
                                      : c.audio == &bomb_wav  ? ".wav"
                                      : c.audio == &bomb_aiff ? ".aiff"
                                      : c.audio == &bomb_dsf  ? ".dsf"
                                                              : ".mp3";
        const fs::path file = dir.path() / ("bomb-" + std::to_string(n++) + extension);
        test::write_file(file, concat({c.tag, *c.audio}));
        EXPECT_EQ(skipped_ids(file), c.skipped);
        auto read = read_path(file, ReadMode::BestAttempt);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(id3_text(*read, ItemField::TrackTitle), "Title");
        EXPECT_EQ(id3_text(*read, ItemField::AlbumTitle).size(), c.album_size);
        EXPECT_EQ(id3_text(*read, ItemField::Genre), "Jazz");
        EXPECT_EQ(shown(id3_text(*read, ItemField::TrackArtist)), c.artist);
        EXPECT_TRUE(read->properties.sample_rate.has_value());
    }
}

TEST(CompressedFrames, WritersAndPathReadersRefuseABombAndLeaveTheFileAlone) {
    test::TempDir dir;
    const Bytes mp3 = untagged_audio(dir.path(), "mp3");
    ASSERT_FALSE(mp3.empty());
    const Bytes bomb = test::zlib_of("b'\\x00' + b'A' * (32 << 20)");
    const fs::path file = dir.path() / "bomb.mp3";
    const Bytes original = concat({tag(4, 0, concat({frame(4, "TIT2", text_content("Title")),
                                                     compressed_frame(4, "TPE1", (32U << 20) + 1, bomb)})),
                                   mp3});
    test::write_file(file, original);
    const std::string refusal =
        "the ID3v2 tag holds a compressed TPE1 frame that is left alone: it inflates past the 16777216 bytes that a "
        "tag's compressed frames may inflate to";

    const auto written = extract::write_rating(file, std::uint8_t{196});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), refusal);
    const auto read = extract::read_rating(file);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), refusal);
    EXPECT_EQ(test::read_file(file), original);

    // TagLib finds an MP3's tag after leading junk too, so the writers look where
    // it looks: behind junk the same tag is refused the same way.
    const Bytes junk(700, 'J');
    const fs::path behind_junk = dir.path() / "junk-bomb.mp3";
    const Bytes junk_original = concat({junk, original});
    test::write_file(behind_junk, junk_original);
    const auto junk_written = extract::write_rating(behind_junk, std::uint8_t{196});
    ASSERT_FALSE(junk_written);
    EXPECT_EQ(junk_written.error(), refusal);
    EXPECT_EQ(test::read_file(behind_junk), junk_original);

    const fs::path clean = dir.path() / "clean.mp3";
    test::write_file(clean, concat({tag(4, 0, frame(4, "TIT2", text_content("Title"))), mp3}));
    EXPECT_TRUE(refuse_compressed_frame_bombs(clean));
    EXPECT_TRUE(extract::write_rating(clean, std::uint8_t{196}));
    const fs::path clean_behind_junk = dir.path() / "junk-clean.mp3";
    test::write_file(clean_behind_junk, concat({junk, tag(4, 0, frame(4, "TIT2", text_content("Title"))), mp3}));
    EXPECT_TRUE(refuse_compressed_frame_bombs(clean_behind_junk));
}

}  // namespace
}  // namespace larkspin::scanner::tags
