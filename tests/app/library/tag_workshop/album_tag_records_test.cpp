// The Deezer tag source answers as the interface reads them: every key written
// in order, absent values as null, and a score that is not a number as null.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/library/tag_workshop/album_tag_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::tag_workshop {
namespace {

TEST(AlbumTagRecords, AbsentValuesAreWrittenAsNull) {
    EXPECT_EQ(wire::to_json(AlbumSourceHit{302127, "Discovery", "Daft Punk", 14, std::nullopt, std::nullopt}),
              R"({"deezer_id":302127,"title":"Discovery","artist":"Daft Punk","track_count":14,"year":null,)"
              R"("cover_url":null})");
    EXPECT_EQ(wire::to_json(TagSnapshot{"One", std::nullopt, "Album", 2001, std::nullopt}),
              R"({"title":"One","artist":null,"album":"Album","year":2001,"track_number":null})");

    const TagSnapshot current{"One", "A", "Album", std::nullopt, 1};
    const std::string current_json = R"({"title":"One","artist":"A","album":"Album","year":null,"track_number":1})";
    const ProposalTrack unpaired{4, "01 one.flac", current, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(wire::to_json(unpaired),
              R"({"track_id":4,"file_name":"01 one.flac","current":)" + current_json +
                  R"(,"fetched":null,"score":null,"confidence":null})");
    const ProposalTrack paired{4, "01 one.flac", current, TagSnapshot{"One - Remastered"}, 0.75,
                               ProposalConfidence::Doubtful};
    EXPECT_EQ(wire::to_json(paired),
              R"({"track_id":4,"file_name":"01 one.flac","current":)" + current_json +
                  R"(,"fetched":{"title":"One - Remastered","artist":null,"album":null,"year":null,)"
                  R"("track_number":null},"score":0.75,"confidence":"doubtful"})");
}

TEST(AlbumTagRecords, AScoreThatIsNotFiniteIsWrittenAsNull) {
    for (const double score : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()}) {
        const ProposalTrack track{1, "f", {}, std::nullopt, score, ProposalConfidence::Confident};
        EXPECT_EQ(wire::to_json(track),
                  R"({"track_id":1,"file_name":"f","current":{"title":null,"artist":null,"album":null,"year":null,)"
                  R"("track_number":null},"fetched":null,"score":null,"confidence":"confident"})")
            << score;
    }
}

}  // namespace
}  // namespace larkspin::tag_workshop
