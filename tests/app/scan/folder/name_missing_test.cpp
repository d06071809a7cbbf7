// Which re-read files are rewritten because their stored texts looked
// misdecoded and the new tags no longer hold them.
#include <gtest/gtest.h>

#include "app/scan/name_missing.hpp"

namespace larkspin::scan::folder {
namespace {

TEST(NameMissingFromTags, ComparesFlaggedTextsWithTheNewTags) {
    scanner::extract::ExtractedTrack record;
    record.title = "Café Müller";
    record.artist = "BjÃ¶rk";
    record.album = "";
    const struct {
        std::vector<std::string> flagged;
        bool from_filename;
        bool missing;
    } cases[] = {
        {{"Müller"}, false, false},        // still in the title
        {{"BjÃ¶rk"}, false, false},        // still in the artist
        {{"cafÃ©"}, false, true},          // case-sensitive, and gone
        {{"Müller", "SigurÃ°"}, false, true},
        {{""}, true, false},              // the title still comes from the file name
        {{""}, false, true},              // the tags now name the track
        {{}, false, false},
    };
    for (const auto& c : cases) {
        record.title_from_filename = c.from_filename;
        EXPECT_EQ(name_missing_from_tags(c.flagged, record), c.missing)
            << (c.flagged.empty() ? "(none)" : c.flagged.back());
    }
    // Album title and album artist count when present.
    record.album = std::nullopt;
    EXPECT_TRUE(name_missing_from_tags({"First Light"}, record));
    record.album_artist = "First Light Band";
    EXPECT_FALSE(name_missing_from_tags({"First Light"}, record));
}

}  // namespace
}  // namespace larkspin::scan::folder
