/*
 * Checks the clean-up of MusicBrainz id text and the titles made from file names.
 */
#include <gtest/gtest.h>

#include "core/tagio/musicbrainz_ids.hpp"

namespace larkspin::tagio {
namespace {

using Ids = std::vector<std::string>;

TEST(MusicBrainzIds, TrimmedLowerCasedAndSplitOnlyWhenMultiValued) {
    struct Case {
        bool multi;
        const char* text;
        Ids ids;
    };
    // Without the multi-value flag a semicolon is part of the id. With it, pieces left empty by
    // trimming are dropped, so ";" gives no ids.
    const Case cases[] = {
        {false, "  0383DADF-2A4E-4D10-A46A-E9E041DA8EB3 ", {"0383dadf-2a4e-4d10-a46a-e9e041da8eb3"}},
        {false, "a;b", {"a;b"}},
        {false, "   ", {}},
        {true, "ABC ; ; def", {"abc", "def"}},
        {true, ";", {}},
        {true, "", {}},
        // White space beyond ASCII (a no-break space pasted with an id) is trimmed as well.
        {false, "\u00a0ABC-1\u2003", {"abc-1"}},
        {true, "A1\u00a0;\u3000;\u00a0B2", {"a1", "b2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_musicbrainz_ids(c.multi, c.text), c.ids) << c.text;
}

// Only the last extension is removed, and a leading dot does not start one. A path without a file
// name, or a name that is not valid UTF-8, gives "Unknown".
TEST(MusicBrainzIds, TitlesFromFileNames) {
    EXPECT_EQ(title_from_file_name("/m/01 Intro.flac"), "01 Intro");
    EXPECT_EQ(title_from_file_name("/m/a.b.mp3"), "a.b");
    EXPECT_EQ(title_from_file_name("/m/.hidden"), ".hidden");
    EXPECT_EQ(title_from_file_name("/m/"), "Unknown");
    EXPECT_EQ(title_from_file_name(std::string("/m/\xff\xfe.mp3")), "Unknown");
}

}  // namespace
}  // namespace larkspin::tagio
