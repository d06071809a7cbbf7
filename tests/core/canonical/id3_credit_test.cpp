/*
 * Checks which ID3 frames supply the artist credit, and that the ids handed in separately end up
 * in the same result. The TXXX list has to name more artists than TPE1 to replace it.
 */
#include "core/canonical/id3_credit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspin::canonical {
namespace {

using io::id3_frames::Frame;
using Ids = std::vector<std::string>;

constexpr const char* kId3A = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
constexpr const char* kId3B = "9c9f1380-2516-4fc9-a3e6-f9f61941d090";

// The second field is the description: empty for TPE1, while "ARTISTS" marks the TXXX frame as an
// artist list.
Frame id3_lead(std::vector<std::string> values) { return Frame{"TPE1", {}, std::move(values)}; }
Frame id3_artists(std::vector<std::string> values) { return Frame{"TXXX", "ARTISTS", std::move(values)}; }

// The ids go with whichever source wins, paired only when there is one per name.
TEST(BestId3ArtistCredit, TheWinningSourceCarriesTheIds) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        Ids ids;
        TagArtistCredit credit;
    };
    // One id for Alice and Bob stays unpaired but is kept. Without an artist frame the expected
    // credit is the default one, so the id is dropped as well.
    const std::vector<Case> cases = {
        {"TPE1 wins a tie and pairs its ids", {id3_lead({"Alice", "Bob"}), id3_artists({"Carol", "Dave"})}, {kId3A, kId3B},
         {"Alice; Bob", {kId3A, kId3B}}},
        {"the artists frames name more", {id3_lead({"Alice"}), id3_artists({"Alice", "Bob"})}, {kId3A, kId3B},
         {"Alice; Bob", {kId3A, kId3B}}},
        {"a repeated name and id is kept once", {id3_lead({"Alice", "alice"})}, {kId3A, kId3A}, {"Alice", {kId3A}}},
        {"ids that do not line up pass through", {id3_lead({"Alice", "Bob"})}, {kId3A}, {"Alice; Bob", {kId3A}}},
        {"no artist frames", {Frame{"TIT2", {}, {"Song"}}}, {kId3A}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(best_id3_artist_credit(c.frames, c.ids), c.credit) << c.what;
}

}  // namespace
}  // namespace larkspin::canonical
