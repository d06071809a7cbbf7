// The workshop's inputs as the interface sends them: a value map whose keys are
// the field names exactly as written and whose values are texts, each list
// element by key or by position, and a cover request that needs all three
// positions in its array form.
#include <gtest/gtest.h>

#include <string>

#include "app/library/tag_workshop/preview.hpp"
#include "app/library/tag_workshop/write_records.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::tag_workshop {
namespace {

using tagio::TagField;

struct Refusal {
    const char* json;
    const char* message_part;
};

// Each text must fail to read as T with an error that contains message_part. The function returns
// void because ASSERT_FALSE leaves it at the first text that is accepted; the cases after that one
// are then not tried, while a wrong message only fails its own case.
template <class T>
void expect_refusals(std::initializer_list<Refusal> cases) {
    for (const auto& c : cases) {
        auto read = wire::from_json<T>(c.json);
        ASSERT_FALSE(read) << c.json;
        EXPECT_NE(read.error().find(c.message_part), std::string::npos) << c.json << " gave " << read.error();
    }
}

TEST(WorkshopInputRecords, ValueMapsTakeFieldNamesAndTexts) {
    auto change = wire::from_json<TrackChange>(R"({"track_id":7,"values":{"mb_release_group_id":"g","mb_release_track_id":"t"}})");
    ASSERT_TRUE(change) << change.error();
    EXPECT_EQ(change->track_id, 7);
    EXPECT_EQ(change->values, (tagio::FieldMap{{TagField::MbReleaseGroupId, "g"}, {TagField::MbReleaseTrackId, "t"}}));
    // In the array form 7 is track_id and {} is values. An empty map is a valid change that asks
    // for nothing.
    auto empty = wire::from_json<TrackChange>(R"([7,{}])");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->values.empty());

    // Field names are matched by exact case, so "Title" is refused even beside a valid "title".
    // Numbers and null are not turned into texts, and neither form lets a field be left out.
    expect_refusals<TrackChange>({
        {R"({"track_id":1,"values":{"title":"A","Title":"B"}})", "unknown variant `Title`, expected one of `title`"},
        {R"({"track_id":1,"values":{"year":1999}})", "a string"},
        {R"({"track_id":1,"values":{"title":null}})", "a string"},
        {R"({"track_id":1,"values":["title"]})", "a map"},
        {R"({"values":{}})", "missing field `track_id`"},
        {R"([1])", "invalid length 1, expected struct TrackChange with 2 elements"},
    });
}

TEST(WorkshopInputRecords, AWriteCarriesWhatItExpectsToReplace) {
    auto write = wire::from_json<TrackWrite>(R"([3,{"title":"New"},{"title":"Old"}])");
    ASSERT_TRUE(write) << write.error();
    // The positions are track_id, values, then expected: the file should get "New" where "Old" is
    // believed to stand.
    EXPECT_EQ(*write, (TrackWrite{3, {{TagField::Title, "New"}}, {{TagField::Title, "Old"}}}));
    expect_refusals<TrackWrite>({
        {R"({"track_id":3,"values":{}})", "missing field `expected`"},
        {R"([3,{}])", "invalid length 2, expected struct TrackWrite with 3 elements"},
    });
}

TEST(WorkshopInputRecords, ACoverRequestNeedsItsReleaseAndItsFrontFlag) {
    auto cover = wire::from_json<CoverRequest>(R"({"release_mbid":"r","has_front_cover":false})");
    ASSERT_TRUE(cover) << cover.error();
    // The object form may omit the middle field, which reads as nullopt.
    EXPECT_EQ(*cover, (CoverRequest{"r", std::nullopt, false}));
    auto by_position = wire::from_json<CoverRequest>(R"(["r",null,true])");
    ASSERT_TRUE(by_position) << by_position.error();
    EXPECT_EQ(*by_position, (CoverRequest{"r", std::nullopt, true}));
    // By position the same field has to be written as null, since two elements would leave the
    // front flag without a value.
    expect_refusals<CoverRequest>({
        {R"(["r",null])", "invalid length 2, expected struct CoverRequest with 3 elements"},
        {R"({"has_front_cover":true})", "missing field `release_mbid`"},
        {R"({"release_mbid":"r"})", "missing field `has_front_cover`"},
    });
}

}  // namespace
}  // namespace larkspin::tag_workshop
