// OPML subscription lists as podcast apps write them: nested groups, either
// spelling of the address attribute, escaped titles, duplicates by host case or
// fragment, the 2,000-entry cut, and documents that are not OPML.
#include <gtest/gtest.h>

#include <string>

#include "core/podcast/opml_read.hpp"

namespace larkspin::opml {
namespace {

// Hands over a view of the text without copying it. An empty optional means the document was
// refused.
std::optional<std::vector<OpmlEntry>> read(std::string_view text) {
    return parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

TEST(OpmlRead, FeedsAtAnyDepthOnceEach) {
    const auto entries = read(R"(<?xml version="1.0" encoding="utf-8"?><opml version="1.0"><head/><body>
<outline text="Group"><outline text="Inner"><outline type="rss" text="A &lt;b&gt;Show&lt;/b&gt;" xmlUrl=" https://Feeds.Example.com/a#top "/></outline>
<outline title="Second" text="ignored" xmlurl="https://feeds.example.com/b"/></outline>
<outline type="rss" text="Dup" xmlUrl="https://FEEDS.example.com/a"/>
<outline xmlUrl="ftp://feeds.example.com/c"/><outline xmlUrl="https://u:p@feeds.example.com/d"/>
<outline XMLURL="https://feeds.example.com/e"/><outline xmlUrl="https://feeds.example.com/f"/></body></opml>)");
    ASSERT_TRUE(entries);
    // The entries are a, b and f. The second spelling of a is a duplicate, ftp and an address with
    // a user name are refused, and XMLURL in capitals is not one of the accepted spellings.
    ASSERT_EQ(entries->size(), 3U);
    EXPECT_EQ((*entries)[0].url, "https://feeds.example.com/a");
    // Entities are decoded first and the tags they reveal are then removed.
    EXPECT_EQ((*entries)[0].title, "A Show");
    // The title attribute wins over text.
    EXPECT_EQ((*entries)[1].title, "Second");
    EXPECT_FALSE((*entries)[2].title);
}

TEST(OpmlRead, CutAtTwoThousandAndRefusals) {
    std::string many = "<opml version=\"2.0\"><body>";
    for (int i = 0; i < 2500; ++i) many += "<outline xmlUrl=\"https://f.example.com/" + std::to_string(i) + "\"/>";
    many += "</body></opml>";
    const auto cut = read(many);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size(), 2000U);
    // Numbering starts at 0, so ending at 1999 shows that the first 2,000 are kept in document
    // order.
    EXPECT_EQ(cut->back().url, "https://f.example.com/1999");

    // A list without feeds is valid and empty, unlike the refusals below.
    const auto empty = read("<opml><body/></opml>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    for (const char* bad : {"<rss><channel/></rss>", "<!DOCTYPE opml><opml/>", "<OPML/>", "<opml>", "not xml"})
        EXPECT_FALSE(read(bad)) << bad;
}

}  // namespace
}  // namespace larkspin::opml
