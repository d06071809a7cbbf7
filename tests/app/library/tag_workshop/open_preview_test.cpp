// Opening the tag workshop and previewing changes, on rows of a real profile
// database and audio files made by ffmpeg: the order of an album's tracks, the
// cut at 5000 rows, sources with repeated, unavailable and network tracks, and
// previews with diffs, refused values and files that cannot be compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/track/track_fixture.hpp"
#include "app/library/tag_workshop/open.hpp"
#include "app/library/tag_workshop/preview.hpp"
#include "app/library/tag_workshop/workshop_fixture.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
namespace workshop = tag_workshop;
using tagio::TagFieldChange;
using tagio::FieldMap;
using tagio::InvalidField;
using tagio::TagField;

class WorkshopOpenPreviewTest : public TrackCommandTest {
protected:
    // The fixture file is copied into the test's own directory, and the flac row points at the
    // copy. This is the one track here whose tags can really be read; the other rows name paths
    // with no file behind them.
    void SetUp() override {
        TrackCommandTest::SetUp();
        fs::copy_file(workshop_fixture() / "ids.flac", tmp.path() / "ids.flac");
        flac = track({.title = "Song", .file_path = (tmp.path() / "ids.flac").string()});
    }
    // A refused source fails the test here and yields an empty result, so tests that expect a
    // refusal call open_source directly. The same holds for preview below.
    workshop::WorkshopOpenResult open(const workshop::WorkshopSource& source) {
        auto opened = workshop::open_source(*state, profile, source);
        EXPECT_TRUE(opened) << opened.error().to_string();
        return opened.value_or(workshop::WorkshopOpenResult{});
    }
    std::vector<workshop::PreviewRow> preview(const std::vector<workshop::TrackChange>& changes) {
        auto previewed = workshop::preview_changes(*state, profile, changes);
        EXPECT_TRUE(previewed) << previewed.error().to_string();
        return previewed.value_or(std::vector<workshop::PreviewRow>{});
    }
    static std::vector<std::int64_t> ids(const workshop::WorkshopOpenResult& opened) {
        std::vector<std::int64_t> out;
        for (const auto& row : opened.rows) out.push_back(row.track_id);
        return out;
    }

    std::int64_t flac = 0;
};

TEST_F(WorkshopOpenPreviewTest, AnAlbumListsNumberedTracksFirstThenTheRestByPath) {
    const auto al = album("Record", std::nullopt);
    // The path doubles as the title. The tracks are added neither in path order nor in the
    // expected order, so the listing cannot come out right by insertion order.
    const auto seed = [&](std::optional<std::int64_t> disc, std::optional<std::int64_t> number, const char* path,
                          bool available = true) {
        return track({.title = path, .album_id = al, .disc_number = disc, .track_number = number,
                      .available = available, .file_path = std::string(path)});
    };
    const auto no_disc_second = seed(std::nullopt, 2, "/m/b.flac");
    const auto first = seed(1, 1, "/m/c.flac");
    const auto second_disc = seed(2, 1, "/m/a.flac");
    const auto unnumbered_z = seed(1, std::nullopt, "/m/z.flac");
    const auto unnumbered_y = seed(std::nullopt, std::nullopt, "/m/y.flac");
    // A tag may carry any unsigned 32-bit number; it still sorts before the unnumbered.
    const auto huge_number = seed(1, 3'000'000'000, "/m/x.flac");
    // An unavailable track is left out of the rows and of the total, hence 6 and not 7.
    seed(1, 3, "/m/gone.flac", false);
    const auto opened = open(workshop::AlbumSource{al});
    // A missing disc number sorts as disc 1, which puts no_disc_second between the numbered tracks
    // of that disc. Unnumbered tracks end their disc, ordered by path, so /m/y.flac precedes
    // /m/z.flac. Disc 2 comes last although its path, /m/a.flac, is the lowest of all.
    EXPECT_EQ(ids(opened), (std::vector{first, no_disc_second, huge_number, unnumbered_y, unnumbered_z, second_disc}));
    EXPECT_EQ(opened.total, 6u);
    ASSERT_FALSE(opened.rows.empty());
    EXPECT_EQ(opened.rows[0].album_id, al);
    EXPECT_EQ(opened.rows[0].duration_ms, 200'000);
    EXPECT_TRUE(opened.rows[0].values.empty());
    // Such a track keeps its row, with no values, so one unreadable file does not fail the whole
    // opening.
    EXPECT_TRUE(opened.rows[0].error.has_value()) << "a file that is not there reports why";
}

TEST_F(WorkshopOpenPreviewTest, ATrackListKeepsItsOrderOnceAndSkipsWhatIsNotAvailable) {
    const auto other = track({.title = "Other", .file_path = "/m/other.flac"});
    const auto away = track({.title = "Away", .available = false});
    const auto net = track({.title = "Net", .file_path = "lsnet://share/x.flac"});
    // Six ids go in and three rows come out: the second flac is a repeat, away is not available
    // and flac + 9000 does not exist. The total counts what remains after this, not the ids given.
    const auto opened = open(workshop::TracksSource{{flac, other, flac, away, flac + 9000, net}});
    EXPECT_EQ(ids(opened), (std::vector{flac, other, net}));
    EXPECT_EQ(opened.total, 3u);
    ASSERT_EQ(opened.rows.size(), 3u);
    // Numbers such as the year are held as text. A field the file does not carry, for example the
    // track number, is absent from the map and not present as an empty text.
    const FieldMap values{{TagField::Title, "Song"},   {TagField::Artist, "Ann"}, {TagField::Album, "Record"},
                          {TagField::Year, "1990"},    {TagField::Genre, "Jazz"},
                          {TagField::MbRecordingId, kWorkshopRecordingId}};
    EXPECT_EQ(opened.rows[0].values, values);
    EXPECT_EQ(opened.rows[0].error, std::nullopt);
    // A network track is listed with a reason in place of values, unlike an unavailable one, which
    // is skipped.
    EXPECT_EQ(opened.rows[2].error, "on a network share, which Larkspin only reads");
    EXPECT_TRUE(opened.rows[2].values.empty());
    EXPECT_EQ(wire::to_json(opened.rows[2]),
              R"({"track_id":)" + std::to_string(net) +
                  R"(,"album_id":null,"file_path":"lsnet://share/x.flac","duration_ms":200000,"values":{},)"
                  R"("error":"on a network share, which Larkspin only reads"})");
    // The first 30 characters reach exactly to the end of the artist's value, enough to show that
    // title is written before artist.
    EXPECT_EQ(wire::to_json(opened.rows[0].values).substr(0, 30), R"({"title":"Song","artist":"Ann")")
        << "values are written in field order";
}

TEST_F(WorkshopOpenPreviewTest, AnAlbumOfSixThousandTracksOpensItsFirstFiveThousand) {
    const auto al = album("Big", std::nullopt);
    // One recursive statement adds all 6000 rows. The counter i is both track number and file
    // name, so the album's order is numeric and the 5000th row must be /big/5000.flac; ordering by
    // path as text would end elsewhere.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000)"
         " INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
         " track_number, duration_ms, added_at, is_available)"
         " SELECT ?, '/big/' || i || '.flac', 'h', 1, 1, 't', ?, i, 1000, 1, 1 FROM n",
         library, al);
    const auto opened = open(workshop::AlbumSource{al});
    // The total is counted before the cut, so a caller can tell that 1000 tracks were left out.
    EXPECT_EQ(opened.total, 6000u);
    ASSERT_EQ(opened.rows.size(), 5000u);
    EXPECT_EQ(opened.rows.back().file_path, "/big/5000.flac");
}

TEST_F(WorkshopOpenPreviewTest, AnotherProfileIsRefusedBeforeAnythingIsRead) {
    const auto opened = workshop::open_source(*state, profile + 1, workshop::TracksSource{{flac}});
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().to_string().find("active profile changed"), std::string::npos);
    // The preview is refused as well, although the track and the change would be valid under the
    // active profile.
    EXPECT_FALSE(workshop::preview_changes(*state, profile + 1, {{flac, {{TagField::Title, "x"}}}}));
}

TEST_F(WorkshopOpenPreviewTest, APreviewListsWhatWouldChangeAndWhatIsRefused) {
    const std::string upper_id = "0383DADF-2A4E-4D10-A46A-E9E041DA8EB3";
    struct Case {
        const char* name;
        FieldMap values;
        std::vector<TagFieldChange> diffs;  // none listed when empty and nothing is refused
        std::optional<InvalidField> invalid;
    };
    // Each diff is old value, new value, field. A refused value is still listed among the diffs,
    // beside the reason in invalid, so the row shows what was asked for. The two track number
    // cases sit on either side of the limit: 65535 is the largest unsigned 16-bit number and
    // passes, 65536 is out of range.
    const Case cases[] = {
        {"the same title", {{TagField::Title, "Song"}}, {}, std::nullopt},
        {"the same title in blanks", {{TagField::Title, "  Song "}}, {}, std::nullopt},
        {"the same id in upper case", {{TagField::MbRecordingId, upper_id}}, {}, std::nullopt},
        {"a new title and a bad year",
         {{TagField::Title, "New"}, {TagField::Year, "19a9"}},
         {{"Song", "New", TagField::Title}, {"1990", "19a9", TagField::Year}},
         InvalidField{TagField::Year, "not_a_number"}},
        {"a year too far", {{TagField::Year, "10000"}}, {{"1990", "10000", TagField::Year}},
         InvalidField{TagField::Year, "out_of_range"}},
        {"the largest track number", {{TagField::TrackNumber, "65535"}}, {{"", "65535", TagField::TrackNumber}},
         std::nullopt},
        {"one track number more", {{TagField::TrackNumber, "65536"}}, {{"", "65536", TagField::TrackNumber}},
         InvalidField{TagField::TrackNumber, "out_of_range"}},
        {"a cleared genre", {{TagField::Genre, ""}}, {{"Jazz", "", TagField::Genre}}, std::nullopt},
        {"a refused value that changes nothing else", {{TagField::MbArtistId, "nope"}},
         {{"", "nope", TagField::MbArtistId}}, InvalidField{TagField::MbArtistId, "not_an_identifier"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto listed = preview({{flac, c.values}});
        // A track with no difference and no refused value gets no row at all, not a row with empty
        // diffs.
        if (c.diffs.empty() && !c.invalid) {
            EXPECT_TRUE(listed.empty());
            continue;
        }
        ASSERT_EQ(listed.size(), 1u);
        const workshop::PreviewRow expected{flac, (tmp.path() / "ids.flac").string(), c.diffs, c.invalid,
                                             std::nullopt};
        EXPECT_EQ(listed[0], expected);
    }
}

TEST_F(WorkshopOpenPreviewTest, FilesThatCannotBeComparedAreListedInOrderWithTheirReason) {
    const auto missing_file = track({.title = "Lost", .file_path = (tmp.path() / "lost.flac").string()});
    const auto net = track({.title = "Net", .file_path = "lsnet://share/x.flac"});
    // The second change repeats the title already in the file, so it drops out. The other three
    // keep the order in which they were given.
    const auto listed = preview({{flac + 9000, {{TagField::Title, "x"}}},
                                 {flac, {{TagField::Title, "Song"}}},
                                 {missing_file, {{TagField::Year, "-1"}}},
                                 {net, {}}});
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], (workshop::PreviewRow{flac + 9000, "", {}, std::nullopt, "track not found"}));
    EXPECT_EQ(listed[1].track_id, missing_file);
    EXPECT_TRUE(listed[1].diffs.empty());
    // The minus sign makes "-1" not a number, not a number out of range. This check does not need
    // the file, so the row carries both invalid and error; its diffs stay empty because there were
    // no old values to compare with.
    EXPECT_EQ(listed[1].invalid, (InvalidField{TagField::Year, "not_a_number"})) << "found before the read failed";
    EXPECT_TRUE(listed[1].error.has_value());
    // A network track is reported here as not found, with an empty path, even when no change is
    // asked of it. Opening treats the same track differently and lists it with its path.
    EXPECT_EQ(listed[2], (workshop::PreviewRow{net, "", {}, std::nullopt, "track not found"}));
    EXPECT_EQ(wire::to_json(listed[0]),
              R"({"track_id":)" + std::to_string(flac + 9000) +
                  R"(,"file_path":"","diffs":[],"invalid":null,"error":"track not found"})");
}

}  // namespace
}  // namespace larkspin::test
