// The cut of an over-long artist credit: the first names stay, and ids that were
// paired with the names stay paired with the names kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/canonical/names.hpp"
#include "core/scanner/extract/credit_bound.hpp"

namespace larkspin::scanner::extract {
namespace {

std::string joined_names(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += (i ? "; " : "") + ("Name " + std::to_string(i));
    return text;
}

std::vector<std::string> ids(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back("id-" + std::to_string(i));
    return out;
}

TEST(CreditBound, KeepsTheFirstNamesAndTheIdsPairedWithThem) {
    struct Case {
        std::size_t names;
        std::size_t ids;
        std::size_t names_kept;
        std::size_t ids_kept;
    };
    const std::size_t bound = kMaxCreditsPerTrack;
    for (const auto& c : {Case{bound, bound, bound, bound}, Case{bound + 1, bound + 1, bound, bound},
                          Case{100'000, 100'000, bound, bound}, Case{bound + 1, 0, bound, 0},
                          // Ids that do not pair with the names pair with none of those kept either.
                          Case{bound + 2, bound + 1, bound, 0}, Case{3, 2, 3, 2}}) {
        ExtractedTrack record;
        record.artist = joined_names(c.names);
        record.artist_mbids = ids(c.ids);
        bound_credits(record, "/music/crowd.ogg");
        const auto names = canonical::split_values(*record.artist);
        ASSERT_EQ(names.size(), c.names_kept) << c.names;
        EXPECT_EQ(names.back(), "Name " + std::to_string(c.names_kept - 1));
        EXPECT_EQ(record.artist_mbids, ids(c.ids_kept)) << c.names << " names, " << c.ids << " ids";
    }
    ExtractedTrack none;
    bound_credits(none, "/music/none.ogg");
    EXPECT_FALSE(none.artist);
}

}  // namespace
}  // namespace larkspin::scanner::extract
