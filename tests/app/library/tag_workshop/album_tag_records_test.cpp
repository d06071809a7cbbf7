// The Deezer tag source answers as the interface reads them: every key written
// in order, absent values as null, and a score that is not a number as null; a
// workshop row's values in field order; the workshop source's integers exact.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/library/tag_workshop/album_tag_records.hpp"
#include "app/library/tag_workshop/open.hpp"
#include "app/library/tag_workshop/write_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::tag_workshop {
namespace {

// An undo's journal row may have lost its track: the key stays, as null.
TEST(WorkshopFileProblem, WritesEveryKeyWithATrackOrWithout) {
    // Both records are compared as whole strings, so a key that moved, was renamed or was left out
    // fails the test.
    EXPECT_EQ(wire::to_json(FileProblem{12, "/m/a.flac", "missing"}),
              R"({"track_id":12,"file_path":"/m/a.flac","reason":"missing"})");
    EXPECT_EQ(wire::to_json(FileProblem{std::nullopt, "/m/b.flac", "changed"}),
              R"({"track_id":null,"file_path":"/m/b.flac","reason":"changed"})");
}

// The apply's "done" is the list of completed tracks, the undo's a boolean.
TEST(WorkshopResultRecords, ApplyAndUndoInKeyOrder) {
    // Nothing was written, so there is no batch to name, yet the two unchanged tracks still appear
    // as done.
    EXPECT_EQ(wire::to_json(WorkshopApplyResult{std::nullopt, 0, 2, {4, 5}, {}, false, 0}),
              R"({"batch_id":null,"written":0,"unchanged":2,"done":[4,5],"problems":[],"cancelled":false,"covers":0})");
    EXPECT_EQ(wire::to_json(WorkshopUndoResult{1, {FileProblem{std::nullopt, "/m/a.flac", "changed since"}}, false, true}),
              R"({"restored":1,"refused":[{"track_id":null,"file_path":"/m/a.flac","reason":"changed since"}],)"
              R"("cancelled":false,"done":true})");
}

TEST(AlbumTagRecords, AbsentValuesAreWrittenAsNull) {
    // The last two members are unset and must still show up as keys, so a reader need not tell a
    // missing key from an absent value.
    EXPECT_EQ(wire::to_json(AlbumSourceHit{302127, "Discovery", "Daft Punk", 14, std::nullopt, std::nullopt}),
              R"({"deezer_id":302127,"title":"Discovery","artist":"Daft Punk","track_count":14,"year":null,)"
              R"("cover_url":null})");
    EXPECT_EQ(wire::to_json(TagSnapshot{"One", std::nullopt, "Album", 2001, std::nullopt}),
              R"({"title":"One","artist":null,"album":"Album","year":2001,"track_number":null})");

    const TagSnapshot current{"One", "A", "Album", std::nullopt, 1};
    const std::string current_json = R"({"title":"One","artist":"A","album":"Album","year":null,"track_number":1})";
    // A file without a counterpart has all three of its match members empty, and they are written
    // as null together.
    const ProposalTrack unpaired{4, "01 one.flac", current, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(wire::to_json(unpaired),
              R"({"track_id":4,"file_name":"01 one.flac","current":)" + current_json +
                  R"(,"fetched":null,"score":null,"confidence":null})");
    // Only the title of the fetched side is set; the nulls of the nested snapshot follow the same
    // rule as those of the outer record.
    const ProposalTrack paired{4, "01 one.flac", current, TagSnapshot{"One - Remastered"}, 0.75,
                               MatchConfidence::Doubtful};
    EXPECT_EQ(wire::to_json(paired),
              R"({"track_id":4,"file_name":"01 one.flac","current":)" + current_json +
                  R"(,"fetched":{"title":"One - Remastered","artist":null,"album":null,"year":null,)"
                  R"("track_number":null},"score":0.75,"confidence":"doubtful"})");
}

TEST(AlbumTagRecords, AScoreThatIsNotFiniteIsWrittenAsNull) {
    // JSON has no notation for NaN or the infinities, so writing them as numbers would make the
    // whole answer unreadable. The confidence beside the score is still written.
    for (const double score : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        const ProposalTrack track{1, "f", {}, std::nullopt, score, MatchConfidence::Confident};
        EXPECT_EQ(wire::to_json(track),
                  R"({"track_id":1,"file_name":"f","current":{"title":null,"artist":null,"album":null,"year":null,)"
                  R"("track_number":null},"fetched":null,"score":null,"confidence":"confident"})")
            << score;
    }
}

TEST(WorkshopRecords, ValuesStandInFieldOrderAndAnEmptyMapIsAnObject) {
    WorkshopRow row{7, std::nullopt, "/m/a.flac", 1000, {}, std::nullopt};
    EXPECT_EQ(wire::to_json(row),
              R"({"track_id":7,"album_id":null,"file_path":"/m/a.flac","duration_ms":1000,"values":{},"error":null})");
    // The fields are put in as year, artist id, title and must come out as title, year, artist id.
    // That is neither the order given here nor the alphabetical one, which would begin with the
    // artist id.
    row.values = {{tagio::TagField::Year, "2001"}, {tagio::TagField::MbAlbumArtistId, "m"},
                  {tagio::TagField::Title, "T"}};
    // Only the values part is looked for, since the record's other keys are compared in full
    // above.
    EXPECT_NE(wire::to_json(row).find(R"("values":{"title":"T","year":"2001","mb_album_artist_id":"m"})"),
              std::string::npos)
        << wire::to_json(row);
}

TEST(WorkshopRecords, ASourceIdIsAnIntegerThatFitsSixtyFourBits) {
    // The second number is one above the largest signed 64-bit value, 9223372036854775807. The
    // third, 2.0, is whole but written as a floating point number, and is refused for that, even
    // inside a list.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"kind":"album","album_id":12.5})", "invalid type: floating point `12.5`, expected i64"},
        {R"({"kind":"album","album_id":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"kind":"tracks","track_ids":[1,2.0]})", "invalid type: floating point `2.0`, expected i64"},
    };
    for (const auto& [text, want] : refused) {
        auto read = wire::from_json<WorkshopSource>(text);
        ASSERT_FALSE(read) << text;
        // Only the start of the message is fixed, so whatever the reader adds after it may vary.
        EXPECT_TRUE(read.error().starts_with(want)) << text << " gave: " << read.error();
    }
    // A double cannot hold this number and would round it up by one, so getting it back exactly
    // shows that it was never read through one.
    auto largest = wire::from_json<WorkshopSource>(R"({"kind":"album","album_id":9223372036854775807})");
    ASSERT_TRUE(largest) << largest.error();
    EXPECT_EQ(std::get<AlbumSource>(*largest).album_id, 9223372036854775807);
}

}  // namespace
}  // namespace larkspin::tag_workshop
