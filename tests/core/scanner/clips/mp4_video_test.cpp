/*
 * Checks the walk through an MP4's boxes that decides whether the file has a video track. Real
 * ffmpeg files go through the path overload, while trees assembled in memory go through a
 * ByteCursor, so that sizes, order and box counts can be set exactly. Damaged or foreign input is
 * expected to answer false. The last test pins the limit on how many box headers one walk may
 * read.
 */
#include "core/scanner/clips/mp4_video.hpp"

#include <gtest/gtest.h>

#include "core/scanner/clips/clip_fixtures.hpp"
#include "core/tagio/byte_cursor.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scanner::clips {
namespace {

namespace cf = test::clip_fixtures;

// video.mkv does hold a video stream; it answers false because Matroska is not built from MP4
// boxes. A path that does not exist is also a plain false.
TEST(Mp4HasVideo, FilesMadeByFfmpeg) {
    const auto folder = cf::made_files();
    EXPECT_TRUE(has_video_track(folder / "video.mp4"));
    EXPECT_FALSE(has_video_track(folder / "audio.mp4"));
    EXPECT_TRUE(has_video_track(folder / "audio_then_video.mp4"));
    EXPECT_FALSE(has_video_track(folder / "video.mkv"));
    EXPECT_FALSE(has_video_track(folder / "missing.mp4"));
}

// A track counts as video when its handler is "vide" and its sample format is a known video one;
// the "jpeg" and "text" rows each break one half of that. A size of 0 means the box reaches to the
// end of the file, so the moov's children follow its 8-byte header directly. A size of 4 is
// smaller than that header, so no next box can be located from it.
TEST(Mp4HasVideo, BoxShapes) {
    using cf::box;
    using cf::trak;
    const cf::Bytes mdat = box("mdat", {cf::Bytes(32, 0x55)});
    struct Case {
        const char* what;
        cf::Bytes file;
        bool video;
    };
    const std::vector<Case> cases = {
        {"one H.264 track", test::cat({cf::ftyp(), box("moov", {trak("vide", "avc1")}), mdat}), true},
        {"audio then HEVC", test::cat({cf::ftyp(), box("moov", {trak("soun", "mp4a"), trak("vide", "hvc1")})}), true},
        {"audio only", test::cat({cf::ftyp(), box("moov", {trak("soun", "mp4a")})}), false},
        {"a video handler with an unknown format", test::cat({box("moov", {trak("vide", "jpeg")})}), false},
        {"a known video format under a text handler", test::cat({box("moov", {trak("text", "avc1")})}), false},
        {"handler after the media information", test::cat({box("moov", {trak("vide", "vp09", true)})}), true},
        {"moov after a 64-bit mdat", test::cat({cf::ftyp(), cf::large_box("mdat", cf::Bytes(40, 1)),
                                               box("moov", {trak("vide", "av01")})}),
         true},
        {"moov as the last box with size 0",
         test::cat({cf::ftyp(), cf::Bytes{0, 0, 0, 0, 'm', 'o', 'o', 'v'}, trak("vide", "avc1")}), true},
        {"a box running past the file ends the walk",
         test::cat({cf::ftyp(), cf::be32_bytes(4000), cf::text_bytes("free"), box("moov", {trak("vide", "avc1")})}),
         false},
        {"a size below the header ends the walk",
         test::cat({cf::be32_bytes(4), cf::text_bytes("free"), box("moov", {trak("vide", "avc1")})}), false},
        {"truncated inside the sample description",
         [&] {
             // The sample description box is last in this tree and takes 40 bytes: an 8-byte
             // header, 8 bytes of fields and a 24-byte format box. Cutting 30 leaves its header
             // and 2 bytes, so the format is lost, and the moov's stated size now reaches 30 bytes
             // past the end.
             cf::Bytes whole = test::cat({box("moov", {trak("vide", "avc1")})});
             whole.resize(whole.size() - 30);
             return whole;
         }(),
         false},
        {"only the first moov is searched",
         test::cat({box("moov", {trak("soun", "mp4a")}), box("moov", {trak("vide", "avc1")})}), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        // A new cursor for each case starts the walk at the first byte.
        tagio::ByteCursor source(c.file);
        EXPECT_EQ(has_video_track(source), c.video) << c.what;
    }
}

TEST(Mp4HasVideo, BoxBudgetIsSharedByAllLevels) {
    // 4,100 empty boxes before the moov: the budget runs out before it is reached.
    cf::Bytes many;
    for (int i = 0; i < 4100; ++i) {
        const cf::Bytes free_box = cf::box("free", {});
        many.insert(many.end(), free_box.begin(), free_box.end());
    }
    tagio::ByteCursor over(test::cat({many, cf::box("moov", {cf::trak("vide", "avc1")})}));
    EXPECT_FALSE(has_video_track(over));
    // An empty box is 8 bytes, so this cut falls on a box boundary and leaves 4,000 whole boxes.
    // 96 headers of the 4,096 remain, more than the moov needs.
    many.resize(8 * 4000);
    tagio::ByteCursor within(test::cat({many, cf::box("moov", {cf::trak("vide", "avc1")})}));
    EXPECT_TRUE(has_video_track(within));

    // All 4,096 headers of the budget are read. The video of this track needs 11
    // of them (moov, trak, tkhd, mdia, mdhd and hdlr twice, minf, stbl, stsd):
    // 4,085 boxes before it leave room for them, 4,086 do not.
    for (const auto& [before, video] : {std::pair{4085, true}, std::pair{4086, false}}) {
        cf::Bytes frees;
        for (int i = 0; i < before; ++i) {
            const cf::Bytes free_box = cf::box("free", {});
            frees.insert(frees.end(), free_box.begin(), free_box.end());
        }
        tagio::ByteCursor edge(test::cat({frees, cf::box("moov", {cf::trak("vide", "avc1")})}));
        EXPECT_EQ(has_video_track(edge), video) << before << " boxes before the moov";
    }
}

}  // namespace
}  // namespace larkspin::scanner::clips
