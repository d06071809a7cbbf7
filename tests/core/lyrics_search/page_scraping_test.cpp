// The Genius and Megalobiz page steps: lyrics blocks and the contributor header,
// link choice by title words, the details block and its classification.
#include <gtest/gtest.h>

#include "core/lyrics_search/genius.hpp"
#include "core/lyrics_search/megalobiz.hpp"

namespace larkspin::lyrics_search {
namespace {

// Runs the page scrapers on small HTML literals, without a client. For Genius, the marked blocks
// are joined first and the contributor line is then cut from the joined text. For Megalobiz, a
// link is chosen from the result page, the block with the page's id is cut out, and its text is
// sorted into synced or plain.
TEST(GeniusPage, BlocksEndAtTheirFirstDivAndJoinByLineFeeds) {
    using genius::extract_lyrics;
    // The second block has no text yet still takes part in the join, which gives the blank line.
    // The third stops at the first closing div, so "lost" is dropped.
    EXPECT_EQ(extract_lyrics(R"(<div data-lyrics-container="true">One<br/>Two</div>)"
                             R"(<div data-lyrics-container="true"> <b></b> </div>)"
                             R"(<div data-lyrics-container="true">Three &amp; <div>inner</div>lost</div>)"),
              "One\nTwo\n\nThree & inner");
    EXPECT_EQ(extract_lyrics("<div>no blocks</div>"), "");
    EXPECT_EQ(extract_lyrics(R"(<div data-lyrics-container="true">unclosed)"), "");
}

TEST(GeniusPage, TheContributorHeaderLineGoes) {
    using genius::strip_header;
    // The first line goes only if it starts with a count and "Contributor" or "Contributors" and
    // ends in "Lyrics".
    EXPECT_EQ(strip_header("  12 ContributorsHello World Lyrics\nFirst line"), "First line");
    EXPECT_EQ(strip_header("1 ContributorSong Lyrics\r\nLine"), "Line");
    EXPECT_EQ(strip_header("3 ContributorsSong Lyrics"), "");
    EXPECT_EQ(strip_header("3 ContributorsSong Lyrics are here\nLine"), "3 ContributorsSong Lyrics are here\nLine");
    EXPECT_EQ(strip_header("Hello World Lyrics\nFirst line"), "Hello World Lyrics\nFirst line");
}

TEST(MegalobizPage, TheBestLinkByTitleWordsWinsAndTheEarlierOnATie) {
    using megalobiz::best_href;
    // Only the lower-case word "by" is dropped, and runs of spaces become one.
    EXPECT_EQ(megalobiz::title_words("Song by  Artist"), "Song Artist");
    EXPECT_EQ(megalobiz::title_words("Song By Artist"), "Song By Artist");
    // Without "by" the first two titles are equal, so position decides.
    const std::string page = R"(<a href="/lrc/maker/first.1">Song by Artist</a>)"
                             R"(<a href="/lrc/maker/second.2">Song Artist</a>)"
                             R"(<a href="/other">Song Artist Extra</a>)";
    EXPECT_EQ(best_href(page, "Song Artist"), "/lrc/maker/first.1");
    EXPECT_EQ(best_href(page, "Completely different"), std::nullopt);
    EXPECT_EQ(best_href(R"(<a href="/lrc/maker/x.1" no closing anchor)", "x"), std::nullopt);
}

TEST(MegalobizPage, TheDetailsBlockOfThePageIdIsTheLyrics) {
    // The id need not be the tag's first attribute, and another id's block is passed over.
    const std::string page = R"(<div id="lrc_1_details">wrong</div>)"
                             R"(<div class="x" id="lrc_123456_details"> [00:01.00]One<br>Two </div>)";
    EXPECT_EQ(megalobiz::DETAILS_MARKER("123456"), R"(id="lrc_123456_details")");
    EXPECT_EQ(megalobiz::extract_lyrics(page, "123456"), "[00:01.00]One\nTwo");
    EXPECT_EQ(megalobiz::extract_lyrics(page, "999"), std::nullopt);
    // A hit has a synced and a plain slot; a time stamp decides which one is filled.
    EXPECT_EQ(megalobiz::classify("[00:01.00]One"), (HitTexts{"[00:01.00]One", std::nullopt}));
    EXPECT_EQ(megalobiz::classify("One"), (HitTexts{std::nullopt, "One"}));
    EXPECT_EQ(megalobiz::classify(""), (HitTexts{std::nullopt, ""}));
}

}  // namespace
}  // namespace larkspin::lyrics_search
