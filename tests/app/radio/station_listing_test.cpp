// The station directory's listing as the catalogue download reads it: every
// member may be missing, in an object or at the end of an array, and one station
// with a value of the wrong kind makes the whole listing unreadable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/radio/catalogue_download.hpp"
#include "support/read_outcome.hpp"

namespace larkspin::radio {
namespace {

// The download's reader, its failure as the text without the reader's position.
tl::expected<std::vector<RbStation>, std::string> read_listing(const std::string& body) {
    auto stations = parse_listing(body);
    // With the position removed, the expected texts needn't change when a body gets longer or
    // shorter.
    if (!stations) return tl::unexpected(test::without_position(stations.error().to_string()));
    // The vector is moved into a new result because the two error types differ, so the stations
    // aren't copied.
    return std::move(*stations);
}

TEST(StationListing, MissingMembersTakeTheirAbsentValues) {
    // The array form goes by position: uuid, name, url, resolved url, homepage, favicon, tags,
    // country, country code, bitrate, votes. The second station stops after url, while the fourth
    // fills all eleven places. The nested geo value in the first must not disturb the members
    // around it.
    auto listing = read_listing(R"([{"stationuuid":"u1","url":"http://a.test/s","clickcount":9,"geo":{"lat":[1]}},)"
                                R"(["u2","Two","http://b.test/s"],)"
                                R"({"bitrate":null,"votes":-3,"url_resolved":null},)"
                                R"(["u4","Four","http://d.test/s","http://d.test/r","http://d.test/","i.png",)"
                                R"("jazz","France","FR",4294967295,12]])");
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing->size(), 4u);
    const RbStation& only_two = (*listing)[0];
    EXPECT_EQ(only_two.stationuuid, "u1");
    EXPECT_EQ(only_two.url, "http://a.test/s");
    // Absent text members read as empty strings, while the resolved url, homepage, favicon and
    // bitrate stay unset, so "not given" can be told from a value.
    EXPECT_EQ(only_two.name, "");
    EXPECT_EQ(only_two.tags, "");
    EXPECT_EQ(only_two.country, "");
    EXPECT_EQ(only_two.countrycode, "");
    EXPECT_FALSE(only_two.url_resolved);
    EXPECT_FALSE(only_two.homepage);
    EXPECT_FALSE(only_two.favicon);
    EXPECT_FALSE(only_two.bitrate);
    EXPECT_EQ(only_two.votes, 0);

    const RbStation& short_array = (*listing)[1];
    EXPECT_EQ(short_array.name, "Two");
    EXPECT_FALSE(short_array.url_resolved);
    EXPECT_FALSE(short_array.bitrate);
    EXPECT_EQ(short_array.votes, 0);

    // A null bitrate counts as absent. Votes has no such state: it defaults to 0 when missing, and
    // a null there fails the listing in the next test.
    EXPECT_FALSE((*listing)[2].bitrate);
    EXPECT_EQ((*listing)[2].votes, -3);

    const RbStation& whole = (*listing)[3];
    EXPECT_EQ(whole.url_resolved, "http://d.test/r");
    EXPECT_EQ(whole.countrycode, "FR");
    // 4294967295 is the largest value 32 unsigned bits hold. One more is refused below.
    EXPECT_EQ(whole.bitrate, 4294967295u);
    EXPECT_EQ(whole.votes, 12);
}

TEST(StationListing, OneBadStationFailsTheListing) {
    // A bitrate must be written as an integer, so 128.0 fails although its value is whole. The 1e2
    // case leaves out how the number is printed back.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"bitrate":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"bitrate":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"bitrate":128.5})", "invalid type: floating point `128.5`, expected u32"},
        {R"({"bitrate":128.0})", "invalid type: floating point `128.0`, expected u32"},
        {R"({"bitrate":1e2})", "invalid type: floating point"},
        {R"({"votes":null})", "invalid type: null, expected i64"},
        {R"({"votes":"3"})", "invalid type: string \"3\", expected i64"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"({"tags":["a"]})", "invalid type: sequence, expected a string"},
        {R"({"url":"a","url":"b"})", "duplicate field `url`"},
        {R"("station")", "invalid type: string \"station\", expected struct RbStation"},
    };
    for (const auto& [station, want] : cases) {
        // A valid station comes first in each body, so a failure shows that stations already read
        // are not returned as a partial listing.
        const std::string body = std::string(R"([{"stationuuid":"ok"},)") + station + "]";
        auto listing = read_listing(body);
        ASSERT_FALSE(listing) << body;
        EXPECT_TRUE(listing.error().starts_with(std::string("parse station dump: ") + want)) << body << " gave: " << listing.error();
    }
}

}  // namespace
}  // namespace larkspin::radio
