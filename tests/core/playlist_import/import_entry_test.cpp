// Import entries made from a parsed M3U playlist, and the texts of failed imports.
#include <gtest/gtest.h>

#include <string>

#include "core/playlist_import/import_entry.hpp"
#include "core/playlist_import/import_errors.hpp"

namespace larkspin::playlist_import {
namespace {

// An entry without a title is named after the last part of its path, minus the extension. A title
// that was given is kept, and relative paths are joined to the playlist's folder.
TEST(M3uEntries, NameUntitledEntriesAfterTheirFileAndMakePathsAbsolute) {
    ParsedM3u parsed{"Road trip",
                     {{"music\\a.b.flac", std::nullopt, std::nullopt, std::nullopt},
                      {"/abs/Song", std::nullopt, "Artist", 180000},
                      {"sub/.hidden", std::nullopt, std::nullopt, std::nullopt},
                      {"x.mp3", "Given", std::nullopt, std::nullopt}}};
    const auto [name, entries] = entries_from_m3u(parsed, "/lists");
    EXPECT_EQ(name, "Road trip");
    ASSERT_EQ(entries.size(), 4u);
    // The backslash separates folders when the title is taken, giving a.b.flac, and only the last
    // extension is dropped, leaving a.b. The locator keeps the backslash as written and just gains
    // the folder in front.
    EXPECT_EQ(entries[0], (ImportEntry{std::nullopt, "a.b", std::nullopt, std::nullopt, std::nullopt,
                                       "/lists/music\\a.b.flac"}));
    // A path that is already absolute is not joined to the folder, and a name without a dot
    // becomes the title whole.
    EXPECT_EQ(entries[1], (ImportEntry{180000, "Song", "Artist", std::nullopt, std::nullopt, "/abs/Song"}));
    EXPECT_EQ(entries[2].title, "");  // the name begins with its only dot
    EXPECT_EQ(entries[2].locator, "/lists/sub/.hidden");
    EXPECT_EQ(entries[3].title, "Given");

    // A playlist file without a folder keeps relative paths as they are.
    const auto bare = entries_from_m3u({std::nullopt, {{"x.mp3", std::nullopt, std::nullopt, std::nullopt}}}, {});
    // A missing playlist name stays missing; no substitute is made up.
    EXPECT_EQ(bare.first, std::nullopt);
    EXPECT_EQ(bare.second.at(0).locator, "x.mp3");
}

// Each text is the import prefix, then a kind, then the detail. Kinds with a fixed message need no
// detail, while the JSON kind appends the parser's own text.
TEST(ImportErrorTexts, PrefixTheKindToTheUnderlyingText) {
    using Kind = PlaylistFileError::Kind;
    EXPECT_EQ(file_error_text({Kind::NoTitleColumn, {}}), "playlist-import: no title column: no title column in the header");
    EXPECT_EQ(file_error_text({Kind::Empty, {}}), "playlist-import: empty: the playlist has no entry");
    EXPECT_EQ(file_error_text({Kind::Json, "expected value at line 1 column 1"}),
              "playlist-import: unreadable: not a playlist JSON: expected value at line 1 column 1");

    using deezer::DeezerApiError;
    using deezer::DeezerError;
    struct Case {
        DeezerError error;
        const char* text;
    };
    // Code 800 is reported as not found. Code 4 and a message with the word quota, in either case,
    // are reported as unreachable, as are the rate limit, oversized answers and failed
    // connections. When the service sends no message, the bare code stands in for it, without
    // parentheses.
    const Case cases[] = {
        {{DeezerError::Api{DeezerApiError{"DataException", "no data", 800}}},
         "playlist-import: not found: deezer refused the request: no data (code 800)"},
        {{DeezerError::Api{DeezerApiError{"Exception", "Quota limit exceeded", 4}}},
         "playlist-import: unreachable: deezer refused the request: Quota limit exceeded (code 4)"},
        {{DeezerError::Api{DeezerApiError{std::nullopt, std::nullopt, 4}}},
         "playlist-import: unreachable: deezer refused the request: code 4"},
        {{DeezerError::Api{DeezerApiError{std::nullopt, "over QUOTA", 700}}},
         "playlist-import: unreachable: deezer refused the request: over QUOTA (code 700)"},
        {{DeezerError::RateLimited{}}, "playlist-import: unreachable: deezer rate-limited the request (HTTP 429)"},
        {{DeezerError::TooLarge{1024}}, "playlist-import: unreachable: deezer's answer exceeds 1024 bytes"},
        {{DeezerError::Http{"connection refused"}},
         "playlist-import: unreachable: deezer request failed: connection refused"},
    };
    for (const auto& c : cases) EXPECT_EQ(deezer_error_text(c.error), c.text);
}

}  // namespace
}  // namespace larkspin::playlist_import
