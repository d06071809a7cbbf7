/*
 * Checks the HLS playlist functions on playlists written by ffmpeg and on short texts that each
 * try a few rules. parse_playlist gives an error, a Media with segments or a Master with variants;
 * media_of and master_of unwrap the kind a test wants and record a failure for the other. A
 * Master, parsed or built by hand, then goes to pick_variant, while attribute_value and
 * is_audio_variant are called directly.
 */
#include "core/playback/hls/playlist.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "hls_fixtures.hpp"

namespace larkspin::hls {
namespace {

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// string, which parse_playlist refuses as not HLS.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ASSERT macros cannot be used in a function that returns a value, so a wrong kind adds a failure
// and returns an empty Media. The test then goes on, which is why callers assert the number of
// segments before they index them.
Media media_of(std::string_view text) {
    auto parsed = parse_playlist(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    if (!parsed || !std::holds_alternative<Media>(*parsed)) {
        ADD_FAILURE() << "not a media playlist: " << text;
        return {};
    }
    return std::get<Media>(*parsed);
}

Master master_of(std::string_view text) {
    auto parsed = parse_playlist(text);
    if (!parsed || !std::holds_alternative<Master>(*parsed)) {
        ADD_FAILURE() << "not a multivariant playlist: " << text;
        return {};
    }
    return std::get<Master>(*parsed);
}

TEST(HlsPlaylist, FfmpegMediaPlaylistGivesItsSegmentsInOrder) {
    const auto folder = test::hls_fixtures();
    const Media media = media_of(read_text(folder / "aac.m3u8"));
    EXPECT_DOUBLE_EQ(media.target_duration, 6.0);
    EXPECT_TRUE(media.ended);
    ASSERT_EQ(media.segments.size(), 3u);
    double total = 0.0;
    for (std::size_t i = 0; i < media.segments.size(); ++i) {
        // The %d in the recipe's segment names counts from 0, and here the sequence numbers do
        // too.
        EXPECT_EQ(media.segments[i].uri, "aac_" + std::to_string(i) + ".ts");
        EXPECT_EQ(media.segments[i].sequence, i);
        EXPECT_TRUE(std::filesystem::exists(folder / media.segments[i].uri));
        total += media.segments[i].duration;
    }
    // The encoder works in whole audio frames, so cuts need not fall exactly on multiples of 6 s
    // and the sum gets some slack.
    EXPECT_NEAR(total, 14.0, 0.1);
}

TEST(HlsPlaylist, FfmpegMultivariantPlaylistPicksTheRicherAudioRendition) {
    const auto folder = test::hls_fixtures();
    const Master master = master_of(read_text(folder / "master.m3u8"));
    ASSERT_EQ(master.variants.size(), 2u);
    EXPECT_EQ(master.variants[0].uri, "v0.m3u8");
    EXPECT_EQ(master.variants[0].codecs, "mp4a.40.2");
    // Both bandwidths must be present before the next line dereferences them. They are only put in
    // order, 64k before 128k, because the exact figures are ffmpeg's own.
    ASSERT_TRUE(master.variants[0].bandwidth && master.variants[1].bandwidth);
    EXPECT_LT(*master.variants[0].bandwidth, *master.variants[1].bandwidth);
    EXPECT_EQ(pick_variant(master), "v1.m3u8");
    EXPECT_TRUE(is_hls_playlist(read_text(folder / "master.m3u8")));
}

TEST(HlsPlaylist, RefusalsAndTheirTexts) {
    struct Case {
        const char* text;
        HlsError error;
        std::string_view shown;
    };
    // The second row shows that even another tag ahead of #EXTM3U is refused, and the fourth that
    // an #EXT-X- line does not make up for a missing header. A key line with a URI but no METHOD
    // counts as encrypted. Nothing to play covers both an ended list without segments and a stream
    // line with no URI after it.
    const Case cases[] = {
        {"#EXTM3U\nhttp://a/b.mp3\n", HlsError::NotHls, "not an HLS playlist"},
        {"  #EXT-X-VERSION:3\n#EXTM3U\n", HlsError::NotHls, "not an HLS playlist"},
        {"", HlsError::NotHls, "not an HLS playlist"},
        {"[playlist]\nFile1=http://a/\n#EXT-X-\n", HlsError::NotHls, "not an HLS playlist"},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:6,\na.ts\n", HlsError::Encrypted,
         "the segments are encrypted"},
        {"#EXTM3U\n#EXT-X-KEY:URI=\"k\"\na.ts\n", HlsError::Encrypted, "the segments are encrypted"},
        {"#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\na.m4s\n", HlsError::FragmentedMp4, "the segments are fragmented MP4"},
        {"#EXTM3U\n#EXT-X-BYTERANGE:1000@0\na.aac\n", HlsError::ByteRanges,
         "the segments are byte ranges of one file"},
        {"#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-ENDLIST\n", HlsError::NothingToPlay,
         "the playlist names nothing to play"},
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", HlsError::NothingToPlay, "the playlist names nothing to play"},
        // A key line is judged before anything after it is read.
        {"#EXTM3U\na.ts\n#EXT-X-KEY:METHOD=SAMPLE-AES\n#EXT-X-MAP:URI=\"i\"\n", HlsError::Encrypted,
         "the segments are encrypted"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_playlist(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
        EXPECT_EQ(error_text(parsed.error()), c.shown);
    }
}

TEST(HlsPlaylist, MediaPlaylistNumbersAndDurations) {
    // The byte order marks, the blank and the empty line ahead of #EXTM3U are passed over. Neither
    // METHOD=NONE nor a key line without attributes makes the segments encrypted.
    const Media media = media_of(
        "\xEF\xBB\xBF\xEF\xBB\xBF \r\n\n#EXTM3U\r\n#EXT-X-TARGETDURATION:10\r\n#EXT-X-MEDIA-SEQUENCE:41\r\n"
        "#EXT-X-KEY:METHOD=NONE\r\n"
        "#EXTINF:9.97,Station jingle\r\n  a.ts  \r\n"
        "#EXTINF:0,\r\nb.ts\r\n"
        "#EXTINF:4000,\r\nc.ts\r\n"
        "#EXTINF:+2.5\r\n#EXT-X-KEY\r\n#EXT-X-DISCONTINUITY\r\nd.ts\r\n"
        "e.ts\r\n");
    EXPECT_DOUBLE_EQ(media.target_duration, 10.0);
    EXPECT_FALSE(media.ended);
    // Numbering starts at the media sequence 41 and goes up by one per segment. Durations of 0 and
    // 4000 give way to the target of 10, as does the missing one of e.ts. The +2.5 survives the
    // two tags between it and d.ts and is not used again for e.ts.
    const std::vector<HlsSegment> expected = {
        {"a.ts", 9.97, 41}, {"b.ts", 10.0, 42}, {"c.ts", 10.0, 43}, {"d.ts", 2.5, 44}, {"e.ts", 10.0, 45}};
    EXPECT_EQ(media.segments, expected);
}

TEST(HlsPlaylist, MalformedNumbersFallBack) {
    struct Case {
        const char* lines;
        double target;
        std::uint64_t first_sequence;
    };
    // A target that is no number, infinite or 3601 leaves the default of 6, and a later 0 does not
    // undo an earlier 4. The sequence number may have a plus sign or blanks around it, but a minus
    // sign, a trailing letter or a value too large for 64 bits gives 0.
    const Case cases[] = {
        {"#EXT-X-TARGETDURATION:abc\n#EXT-X-MEDIA-SEQUENCE:-3\n", 6.0, 0},
        {"#EXT-X-TARGETDURATION:3601\n#EXT-X-MEDIA-SEQUENCE:+7\n", 6.0, 7},
        {"#EXT-X-TARGETDURATION:inf\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999\n", 6.0, 0},
        {"#EXT-X-TARGETDURATION:4\n#EXT-X-TARGETDURATION:0\n#EXT-X-MEDIA-SEQUENCE: 12 \n", 4.0, 12},
        {"#EXT-X-TARGETDURATION: 2.5 \n#EXT-X-MEDIA-SEQUENCE:1x\n", 2.5, 0},
    };
    for (const Case& c : cases) {
        // "nope" is no duration, so the segment takes over the target, and the last check of the
        // loop sees the same fallback from the segment's side.
        const Media media = media_of(std::string("#EXTM3U\n") + c.lines + "#EXTINF:nope,\nseg.ts\n");
        EXPECT_DOUBLE_EQ(media.target_duration, c.target) << c.lines;
        ASSERT_EQ(media.segments.size(), 1u) << c.lines;
        EXPECT_EQ(media.segments[0].sequence, c.first_sequence) << c.lines;
        EXPECT_DOUBLE_EQ(media.segments[0].duration, c.target) << c.lines;
    }
}

TEST(HlsPlaylist, LivePlaylistWithoutSegmentsYetIsEmptyNotRefused) {
    // The same kind of list with #EXT-X-ENDLIST is refused as NothingToPlay; without that line the
    // stream is still open and segments may follow.
    const Media media = media_of("#EXTM3U\n#EXT-X-TARGETDURATION:8\n");
    EXPECT_TRUE(media.segments.empty());
    EXPECT_FALSE(media.ended);
}

TEST(HlsPlaylist, MultivariantAttributes) {
    // orphan.m3u8 comes after a URI that has already used up the stream line, so it makes no
    // variant. The comment between a stream line and its URI does not part the two. Both +500 with
    // a blank after it and an empty BANDWIDTH= leave the bandwidth unset.
    const Master master = master_of(
        "#EXTM3U\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=abc,CODECS=\"mp4a.40.2\"\n"
        "#EXT-X-STREAM-INF:PROGRAM-ID=1, bandwidth=+500 ,CODECS=\"avc1.4d401f,mp4a.40.2\"\n"
        "# a comment\n"
        "video.m3u8\n"
        "orphan.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=\n"
        "low.m3u8\n"
        "#EXT-X-MEDIA:TYPE=VIDEO,URI=\"v.m3u8\"\n"
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\"\n"
        "#EXT-X-MEDIA:TYPE=Audio,GROUP-ID=\"a\",URI=\"audio/en.m3u8\"\n");
    // The first line's BANDWIDTH is not a number and the second line replaces it.
    const std::vector<HlsVariant> expected = {{std::nullopt, "video.m3u8", "avc1.4d401f,mp4a.40.2"},
                                              {std::nullopt, "low.m3u8", std::nullopt}};
    EXPECT_EQ(master.variants, expected);
    // Only the last media line counts: the first is video and the second has no URI. TYPE=Audio
    // shows that case does not matter.
    EXPECT_EQ(master.audio_uris, std::vector<std::string>{"audio/en.m3u8"});
}

TEST(HlsPlaylist, AttributeLookup) {
    struct Case {
        std::string_view list;
        std::string_view name;
        std::optional<std::string_view> value;
    };
    // Names match in either case and with blanks around them, while an unquoted value keeps its
    // blanks. Quotes hide commas and equals signs and are taken off the value, and text between a
    // closing quote and the next comma is dropped. An open quote swallows the rest of the list, so
    // TYPE is not found there. "A=" gives an empty value, but a name without an equals sign gives
    // none.
    const Case cases[] = {
        {"BANDWIDTH=128000,CODECS=\"mp4a.40.2,avc1.4d401f\"", "codecs", "mp4a.40.2,avc1.4d401f"},
        {"CODECS=\"a,b\",BANDWIDTH=9", "BANDWIDTH", "9"},
        {"CODECS=\"a,b\"junk,BANDWIDTH=9", "BANDWIDTH", "9"},
        {" TYPE = AUDIO ,URI=x", "type", " AUDIO "},
        {"URI=\"unterminated,TYPE=AUDIO", "TYPE", std::nullopt},
        {"NAME=\"a=b\",URI=u", "URI", "u"},
        {"A=1,B=2", "C", std::nullopt},
        {"A=", "A", ""},
        {"", "A", std::nullopt},
        {"BANDWIDTH", "BANDWIDTH", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(attribute_value(c.list, c.name), c.value) << c.list;
}

TEST(HlsPlaylist, VariantChoice) {
    const HlsVariant aac_low{64000, "low", "mp4a.40.5"};
    const HlsVariant aac_high{128000, "high", "mp4a.40.2"};
    const HlsVariant with_video{800000, "video", "avc1.4d401f,mp4a.40.2"};
    struct Case {
        const char* what;
        Master master;
        std::optional<std::string> pick;
    };
    // The first audio rendition beats the variants. Without one, the audio variant with the most
    // bandwidth wins, and only when no variant is audio does the video variant with the least. An
    // absent bandwidth ties with 0 among audio variants, yet among video variants it does not
    // count as the least: vnone loses to v400.
    const Case cases[] = {
        {"richest audio", {{aac_low, aac_high}, {}}, "high"},
        {"video ignored", {{aac_low, aac_high, with_video}, {}}, "high"},
        {"only video: least bandwidth",
         {{{800000, "v800", "avc1.1"}, {400000, "v400", "avc1.2,mp4a.40.2"}, {std::nullopt, "vnone", "hvc1"}}, {}},
         "v400"},
        {"rendition wins", {{aac_high}, {"audio.m3u8", "second.m3u8"}}, "audio.m3u8"},
        {"equal audio bandwidth: later", {{{1, "a", std::nullopt}, {1, "b", "mp3"}}, {}}, "b"},
        {"absent bandwidth counts 0", {{{std::nullopt, "a", std::nullopt}, {0, "b", "ac-3"}}, {}}, "b"},
        {"equal video bandwidth: earlier", {{{5, "a", "avc1"}, {5, "b", "avc1"}}, {}}, "a"},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pick_variant(c.master), c.pick) << c.what;
}

TEST(HlsPlaylist, AudioCodecTest) {
    struct Case {
        std::optional<std::string> codecs;
        bool audio;
    };
    // A missing CODECS attribute counts as audio, an empty one does not. One entry that is not
    // accepted spoils the list, so the trailing comma in "mp4a.40.2," fails on the empty entry
    // after it. Blanks and case are ignored, but ac-3 has to match whole, as ac-3x shows.
    const Case cases[] = {
        {std::nullopt, true},         {"mp4a.40.2", true},  {" MP4A.40.5 , mp3 ", true}, {"ac-3", true},
        {"ac-3x", false},             {"ec-3", false},      {"", false},                 {"mp4a.40.2,", false},
        {"mp4a.40.2,avc1.4d", false}, {"opus", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_audio_variant(HlsVariant{std::nullopt, "u", c.codecs}), c.audio) << c.codecs.value_or("(none)");
}

}  // namespace
}  // namespace larkspin::hls
