// The thumbnail flags of unified listing rows against real files, below and
// above the size at which the artwork folder is listed once.
#include "app/library/tracks/expand_rows.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin::library::library_tracks {
namespace {

// Listing rows are built with just a source, an id and an artwork hash, and expand_rows is checked
// for setting each thumbnail flag by whether "<hash>_1x.jpg" or "<hash>_2x.jpg" lies in a
// temporary folder. One test goes through the special cases by hand, the other runs a larger page
// through a regular pattern.
LibraryTrackEntry expand_row(std::string source, std::string id, std::optional<std::string> hash) {
    LibraryTrackEntry row;
    row.source = std::move(source);
    row.id = std::move(id);
    row.artwork_hash = std::move(hash);
    return row;
}

class ExpandRowsTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // expand_rows looks.
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << "x"; }
    test::TempDir dir;
};

TEST_F(ExpandRowsTest, OnlyLocalRowsWithAHashAreTested) {
    touch("both_1x.jpg");
    touch("both_2x.jpg");
    touch("large_2x.jpg");
    touch("server_1x.jpg");
    touch("server_2x.jpg");
    // "large" has only its 2x file and gives {false, true}. The "server" files exist, yet the
    // remote row gets no flags, and "Local" shows that the source is matched by exact case.
    std::vector<LibraryTrackEntry> rows{expand_row("local", "1", "both"), expand_row("local", "2", "large"),
                                      expand_row("local", "3", "never"), expand_row("local", "4", std::nullopt),
                                      expand_row("remote", "a", "server"), expand_row("Local", "5", "both")};
    rows[3].artwork_has_1x = true;  // whatever came in is replaced
    const auto out = expand_rows(rows, dir.path());
    ASSERT_EQ(out.size(), rows.size());
    const std::vector<std::pair<bool, bool>> expected{{true, true},   {false, true},  {false, false},
                                                      {false, false}, {false, false}, {false, false}};
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].id, rows[i].id);
        EXPECT_EQ(std::make_pair(out[i].artwork_has_1x, out[i].artwork_has_2x), expected[i]) << i;
    }
    EXPECT_TRUE(expand_rows({}, dir.path()).empty());
    // A folder that does not exist gives false flags, not a failure.
    EXPECT_FALSE(expand_rows({expand_row("local", "1", "both")}, dir.path() / "missing").front().artwork_has_1x);
}

TEST_F(ExpandRowsTest, LargePagesGiveTheSameFlags) {
    std::vector<LibraryTrackEntry> rows;
    // Row 6 has both files, row 2 only 1x, row 3 only 2x and row 1 neither. As "h10_1x.jpg"
    // exists, matching "h1" as a mere prefix would fail here.
    for (int i = 0; i < 70; ++i) {
        const std::string hash = "h" + std::to_string(i);
        if (i % 2 == 0) touch(hash + "_1x.jpg");
        if (i % 3 == 0) touch(hash + "_2x.jpg");
        rows.push_back(expand_row("local", std::to_string(i), hash));
    }
    const auto out = expand_rows(rows, dir.path());
    for (int i = 0; i < 70; ++i) {
        EXPECT_EQ(out[i].artwork_has_1x, i % 2 == 0) << i;
        EXPECT_EQ(out[i].artwork_has_2x, i % 3 == 0) << i;
    }
}

}  // namespace
}  // namespace larkspin::library::library_tracks
