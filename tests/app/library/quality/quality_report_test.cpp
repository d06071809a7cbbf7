// The quality report on a crafted library: every verdict branch, the summary
// figures, and the track page's filters, order, paging and cover paths.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ipc/encode.hpp"
#include "app/library/quality/quality_report.hpp"
#include "app/library/quality/quality_summary.hpp"
#include "core/artwork/thumbnails.hpp"
#include "support/active_profile.hpp"

namespace larkspin::library::quality {
namespace {

using Opt = std::optional<std::string>;
using OptInt = std::optional<std::int64_t>;
using OptReal = std::optional<double>;

// One table drives most of these tests: SetUp turns each row into a track and, where marked, an
// analysis, and the tests compare the report's answers with the verdict column. The page and
// summary expectations are worked out from the same rows, so a new or changed row moves counts,
// order and filter results throughout. Figures for an empty library and for unknown verdict names
// are checked apart from the table.
struct CraftedTrack {
    std::int64_t id;
    const char* title;
    Opt codec;
    OptInt bit_depth;
    OptInt sample_rate;
    // When false no analysis row is written, and the bandwidth version, peak, cutoff and time of
    // this row are ignored.
    bool analysed;
    // Null or 0 marks a measurement as out of date, which leaves a lossless track pending.
    OptInt bandwidth_version;
    OptReal peak;
    OptReal cutoff_hz;
    // Feeds last_analyzed_at in the summary; the two largest values belong to rows that must not
    // count there.
    std::int64_t analyzed_at;
    const char* verdict;  // "" for a track the report must not list
};

// Several rows would suit two verdicts and so pin which is tried first. Row 8 is silent but out of
// date, and pending wins; row 9 has a low cutoff, and silent wins. Rows 2 and 3 differ in whether
// a bit depth is known: with one, AAC is judged by its cutoff. Rows 12 and 13 part at the cutoff
// of a 96 kHz file: 24000 is upsampled, 20000 a lossy source. Row 5 shows that the verdict takes
// the codec text as written, in contrast to the format filter.
const std::vector<CraftedTrack> kCrafted = {
    {1, "mp3 measured anyway", "MP3", std::nullopt, 44100, true, 1, 0.9, 16000.0, 9000, "lossy"},
    {2, "aac without depth", "AAC", std::nullopt, 44100, false, {}, {}, {}, 0, "lossy"},
    {3, "aac with depth", "AAC", 16, 44100, true, 1, 0.9, 16000.0, 100, "lossy_source"},
    {4, "no codec", std::nullopt, std::nullopt, 44100, false, {}, {}, {}, 0, "not_measured"},
    {5, "lower-case flac", "flac", 16, 44100, true, 1, 0.9, 16000.0, 0, "not_measured"},
    {6, "flac not analysed", "FLAC", 16, 44100, false, {}, {}, {}, 0, "pending"},
    {7, "flac version 0", "FLAC", 16, 44100, true, 0, 0.9, 16000.0, 0, "pending"},
    {8, "silent but stale", "FLAC", 16, 44100, true, std::nullopt, 0.0, {}, 0, "pending"},
    {9, "silent", "FLAC", 16, 44100, true, 1, 0.0005, 16000.0, 200, "silent"},
    {10, "cd cut at 16k", "FLAC", 16, 44100, true, 1, 0.9, 16000.0, 300, "lossy_source"},
    {11, "cd full band", "FLAC", 16, 44100, true, 1, 0.9, 21500.0, 400, "consistent"},
    {12, "hires cut at 24k", "FLAC", 24, 96000, true, 1, 0.9, 24000.0, 500, "upsampled"},
    {13, "hires cut at 20k", "FLAC", 24, 96000, true, 1, 0.9, 20000.0, 600, "lossy_source"},
    {14, "48k cut at 22k", "WAV", 24, 48000, true, 1, 0.9, 22000.0, 700, "consistent"},
    {15, "no wall", "FLAC", 16, 44100, true, 1, 0.9, std::nullopt, 800, "consistent"},
    {16, "ogg", "Vorbis", std::nullopt, 44100, false, {}, {}, {}, 0, "lossy"},
    {17, "gone", "FLAC", 16, 44100, true, 1, 0.9, 16000.0, 99999, ""},
};

// Fixture that writes the table into a profile database. Track 10 alone gets an album, a cover and
// credits, so it is the one to use for those fields, and the others show what is sent without
// them.
class QualityReportTest : public test::ActiveProfileTest {
protected:
    void SetUp() override {
        test::ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        put("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'B', 'b'), (2, 'A', 'a')");
        // The hash and format together make the cover's file name, abc123.png.
        put("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'abc123', 'png', 'folder', 1)");
        put("INSERT INTO album (id, title, canonical_title, artwork_id) VALUES (1, 'Record', 'record', 1)");
        for (const auto& t : kCrafted) {
            // Every path but track 16's ends in .flac whatever the codec, so a filter that went by
            // the ending alone would show.
            const std::string path = "/m/" + std::to_string(t.id) + (t.codec == "Vorbis" ? ".ogg" : ".flac");
            // An empty verdict in the table is stored as is_available 0.
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, "
                "duration_ms, sample_rate, codec, bit_depth, added_at, is_available) "
                "VALUES (?, 1, ?, 'h', 1, 1, ?, ?, 1000, ?, ?, ?, 1, ?)",
                t.id, path, std::string(t.title), t.id == 10 ? OptInt(1) : std::nullopt, t.sample_rate, t.codec,
                t.bit_depth, std::int64_t{*t.verdict != '\0'});
            if (t.analysed)
                put("INSERT INTO track_analysis (track_id, peak, cutoff_hz, bandwidth_version, analyzed_at) "
                    "VALUES (?, ?, ?, ?, ?)",
                    t.id, t.peak, t.cutoff_hz, t.bandwidth_version, t.analyzed_at);
        }
        // Credits out of id order: the credit position decides the artist text.
        put("INSERT INTO track_artist (track_id, artist_id, position) VALUES (10, 1, 1), (10, 2, 0)");
    }

    QualityTrackPage page(Opt verdict, Opt format, std::int64_t offset = 0, std::int64_t limit = 500) {
        auto got = library_quality_tracks(*state, verdict, format, offset, limit);
        EXPECT_TRUE(got) << got.error().to_string();
        // A failed call is recorded above and then gives an empty page, so the test goes on to its
        // own checks.
        return got ? std::move(*got) : QualityTrackPage{};
    }

    static std::vector<std::int64_t> ids(const QualityTrackPage& p) {
        std::vector<std::int64_t> out;
        for (const auto& item : p.items) out.push_back(item.id);
        return out;
    }
};

TEST_F(QualityReportTest, EveryTrackGetsTheVerdictOfTheFirstBranchThatHolds) {
    const auto all = page(std::nullopt, std::nullopt);
    // Seventeen rows less the unavailable one.
    EXPECT_EQ(all.total, 16);
    std::map<std::int64_t, std::string> got;
    for (const auto& item : all.items) got[item.id] = item.verdict;
    for (const auto& t : kCrafted) {
        // Looked up with count(), because operator[] would add the missing id to the map.
        if (*t.verdict == '\0')
            EXPECT_EQ(got.count(t.id), 0u) << t.title;
        else
            EXPECT_EQ(got[t.id], t.verdict) << t.title;
    }
}

TEST_F(QualityReportTest, SummaryCountsEveryVerdictInRankOrder) {
    auto summary = library_quality_summary(*state);
    ASSERT_TRUE(summary) << summary.error().to_string();
    const std::vector<QualityVerdictCount> expected = {{"lossy_source", 3}, {"upsampled", 1}, {"silent", 1},
                                                       {"pending", 3},      {"consistent", 3}, {"lossy", 3},
                                                       {"not_measured", 2}};
    EXPECT_EQ(summary->verdicts, expected);
    // All but lossy and not_measured: 3 + 1 + 1 + 3 + 3.
    EXPECT_EQ(summary->lossless, 11);
    // The lossless tracks less the three pending ones.
    EXPECT_EQ(summary->measured, 8);
    // The measured MP3 and the unavailable track are later, but neither counts.
    EXPECT_EQ(summary->last_analyzed_at, OptInt(800));
}

TEST(QualitySummaryFigures, CountsOutsideTheVerdictsPlayNoPart) {
    const auto empty = summary_figures({}, std::nullopt);
    // Verdicts without tracks are listed with 0, so the list has seven entries whatever the
    // counts.
    ASSERT_EQ(empty.verdicts.size(), 7u);
    for (const auto& v : empty.verdicts) EXPECT_EQ(v.count, 0) << v.verdict;
    EXPECT_EQ(empty.lossless, 0);
    EXPECT_FALSE(empty.last_analyzed_at);
    // "weird" adds to nothing. Lossless is 10 pending + 5 consistent = 15, and taking the pending
    // ones off leaves 5 measured.
    const auto odd = summary_figures({{"weird", 5}, {"lossy", 2}, {"pending", 10}, {"consistent", 5}}, 7);
    EXPECT_EQ(odd.lossless, 15);
    EXPECT_EQ(odd.measured, 5);
    // Index 5 is lossy's place in rank order, not its place in the input.
    EXPECT_EQ(odd.verdicts[5], (QualityVerdictCount{"lossy", 2}));
    EXPECT_EQ(odd.last_analyzed_at, OptInt(7));
}

TEST_F(QualityReportTest, EmptyLibrarySummaryAndPage) {
    put("DELETE FROM track");
    auto summary = library_quality_summary(*state);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->verdicts.size(), 7u);
    EXPECT_EQ(summary->lossless, 0);
    EXPECT_EQ(summary->measured, 0);
    EXPECT_FALSE(summary->last_analyzed_at);
    EXPECT_EQ(ipc::encode_value(*summary),
              R"({"verdicts":[{"verdict":"lossy_source","count":0},{"verdict":"upsampled","count":0},)"
              R"({"verdict":"silent","count":0},{"verdict":"pending","count":0},{"verdict":"consistent","count":0},)"
              R"({"verdict":"lossy","count":0},{"verdict":"not_measured","count":0}],"lossless":0,"measured":0,)"
              R"("last_analyzed_at":null})");
    const auto empty = page(std::nullopt, std::nullopt);
    EXPECT_EQ(empty.total, 0);
    EXPECT_TRUE(empty.items.empty());
}

TEST_F(QualityReportTest, PageSortsByRankThenCutoffThenTitle) {
    // Among the lossy sources, 3 and 10 both have 16000, so the title decides, and 13 follows with
    // 20000. Among the pending, 7 leads because it has a cutoff, though a stale one; 6 and 8 have
    // none and go by title.
    EXPECT_EQ(ids(page(std::nullopt, std::nullopt)),
              (std::vector<std::int64_t>{3, 10, 13, 12, 9, 7, 6, 8, 11, 14, 15, 1, 2, 16, 5, 4}));
    // Within one verdict, a measured cutoff comes before none.
    EXPECT_EQ(ids(page("consistent", std::nullopt)), (std::vector<std::int64_t>{11, 14, 15}));
}

TEST_F(QualityReportTest, VerdictNamesAreComparedExactly) {
    for (const char* bad : {"Lossy", "LOSSY_SOURCE", "", "nonsense"}) {
        auto got = library_quality_tracks(*state, std::string(bad), std::nullopt, 0, 10);
        ASSERT_FALSE(got) << bad;
        // The refused text is repeated as it was given.
        EXPECT_EQ(got.error().to_string(), std::string("unknown quality verdict: ") + bad);
    }
}

TEST_F(QualityReportTest, PagingIsClamped) {
    // An offset of -5 is taken as 0 and a limit of 0 as 1. The total still counts every match, not
    // the page.
    const auto one = page(std::nullopt, std::nullopt, -5, 0);
    EXPECT_EQ(one.total, 16);
    EXPECT_EQ(ids(one), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(page(std::nullopt, std::nullopt, 0, 10000).items.size(), 16u);
    // The offset counts within the filtered list 3, 10, 13.
    EXPECT_EQ(ids(page("lossy_source", std::nullopt, 1, 1)), (std::vector<std::int64_t>{10}));
}

TEST_F(QualityReportTest, FormatFilterIgnoresLetterCase) {
    const auto upper = page(std::nullopt, "FLAC");
    EXPECT_EQ(ids(page(std::nullopt, "flac")), ids(upper));
    // Tracks 5 to 13 and 15; the WAV, MP3 and AAC files with .flac paths are not among them.
    EXPECT_EQ(upper.total, 10);  // the lower-case codec text counts too
    EXPECT_EQ(ids(page(std::nullopt, "ogg")), (std::vector<std::int64_t>{16}));
    EXPECT_EQ(ids(page(std::nullopt, "")), ids(page(std::nullopt, std::nullopt))) << "an empty format lists all";
    EXPECT_EQ(ids(page("lossy", "aac")), (std::vector<std::int64_t>{2}));
}

TEST_F(QualityReportTest, ItemCarriesCreditsCoverAndExistingThumbnails) {
    const auto before = page("lossy_source", std::nullopt);
    ASSERT_EQ(before.items.size(), 3u);
    // Second in the page order, after track 3. The reference points into before, which therefore
    // has to stay alive.
    const QualityTrack& item = before.items[1];
    ASSERT_EQ(item.id, 10);
    // Artist 2, "A", has position 0 and comes before artist 1, "B".
    EXPECT_EQ(item.artist_name, Opt("A, B"));
    EXPECT_EQ(item.album_title, Opt("Record"));
    EXPECT_EQ(item.cutoff_hz, OptReal(16000.0));
    // The test never writes this file: the cover path is made from the artwork row alone, while a
    // thumbnail path is given once its file exists.
    EXPECT_EQ(item.artwork_path, Opt(thumbnails::path_text(artwork_dir() / "abc123.png")));
    EXPECT_FALSE(item.artwork_path_1x);
    EXPECT_FALSE(item.artwork_path_2x);
    EXPECT_FALSE(before.items[0].artist_name);
    EXPECT_FALSE(before.items[0].artwork_path);
    // Track 3 has neither credits nor album, so those fields are written as null, and the cutoff
    // keeps its decimal point.
    EXPECT_EQ(ipc::encode_value(before.items[0]),
              R"({"id":3,"title":"aac with depth","artist_name":null,"album_title":null,"codec":"AAC","bit_depth":16,)"
              R"("sample_rate":44100,"bitrate":null,"artwork_path":null,"artwork_path_1x":null,"artwork_path_2x":null,)"
              R"("cutoff_hz":16000.0,"verdict":"lossy_source"})");

    std::filesystem::create_directories(artwork_dir());
    // The temporary stream closes at the end of this statement, so the file is in place before the
    // page is read again.
    std::ofstream(thumbnails::thumbnail_file(artwork_dir(), "abc123", thumbnails::kSmallSuffix)) << "jpg";
    const auto after = page("lossy_source", std::nullopt);
    EXPECT_EQ(after.items[1].artwork_path_1x,
              Opt(thumbnails::path_text(thumbnails::thumbnail_file(artwork_dir(), "abc123", thumbnails::kSmallSuffix))));
    // Each size is looked up by itself; the small file does not stand in for the larger one.
    EXPECT_FALSE(after.items[1].artwork_path_2x);
}

}  // namespace
}  // namespace larkspin::library::quality
