// The reading of a MusicBrainz release-group search answer: defaults, optional
// members, refused nulls and duplicates, and the array form.
#include <gtest/gtest.h>

#include <string>

#include "core/metadata/release_group_search.hpp"

namespace larkspin::metadata::release_group_search {
namespace {

TEST(ReleaseGroupSearch, DefaultsOptionalsAndTheArrayForm) {
    struct Case {
        const char* body;
        SearchResponse read;
    };
    // The smallest group in the object form, where the id alone is required. The array form needs
    // the first four values, with null for an unknown primary type, and may drop the two lists
    // after them.
    const RawReleaseGroup bare{"g", "", "", std::nullopt, {}, {}};
    // A credit with "artist": null equals a default RawCredit, while "artist": {} gives a present
    // artist with empty fields. In the last row the whole answer is an array too: the outer
    // brackets are the answer, the next pair the group list, the third the group.
    const Case cases[] = {
        {R"({"count":0,"release-groups":[]})", {}},
        {R"({"release-groups":[{"id":"g"}]})", {{bare}}},
        {R"({"release-groups":[{"id":"g","primary-type":null}]})", {{bare}}},
        {R"({"release-groups":[["g","","",null]]})", {{bare}}},
        {R"({"release-groups":[{"id":"g","title":"T","first-release-date":"2025","primary-type":"EP",)"
         R"("secondary-types":["Live"],"artist-credit":[{"name":"A"},{"artist":null},{"artist":{}}]}]})",
         {{RawReleaseGroup{"g", "T", "2025", "EP", {"Live"},
                           {RawCredit{"A", "", std::nullopt}, RawCredit{}, RawCredit{"", "", RawArtist{}}}}}}},
        {R"([[["g","T","2025","Single",[],[["B"," & ",["id1","Bee"]]]]]])",
         {{RawReleaseGroup{"g", "T", "2025", "Single", {}, {RawCredit{"B", " & ", RawArtist{"id1", "Bee"}}}}}}},
    };
    for (const auto& c : cases) {
        const auto read = SearchResponse::from_json(c.body);
        ASSERT_TRUE(read) << c.body << ": " << read.error();
        EXPECT_EQ(*read, c.read) << c.body;
    }
}

TEST(ReleaseGroupSearch, AnyMalformedPartFailsTheWholeAnswer) {
    // One bad group spoils the good one before it, so a caller gets no partial list. A group has
    // six fields, so the row with seven elements is refused instead of having its last one
    // dropped.
    for (const char* body : {
             R"({"release-groups":[{"id":"g"},{"title":"no id"}]})",
             R"({"release-groups":[{"id":"g","title":null}]})",
             R"({"release-groups":[],"release-groups":[]})",
             R"({"release-groups":[["g","",""]]})",  // the primary type must be given in the array form
             R"({"release-groups":[{"id":"g","artist-credit":[["A",""]]}]})",
             R"({"release-groups":[["g","","",null,[],[],"extra"]]})",
             R"({} x)",
             "{}",  // an answer without its group list is no search answer
             R"({"count":3,"offset":0})",
         }) {
        EXPECT_FALSE(SearchResponse::from_json(body)) << body;
    }
    // Reads one of the refused bodies again to check that the error names the record at fault.
    const auto refused = SearchResponse::from_json(R"({"release-groups":[["g","",""]]})");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("struct RawReleaseGroup"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace larkspin::metadata::release_group_search
