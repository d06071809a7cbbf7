// Feed documents of the three dialects read into channel and episodes; the
// refusals (declarations, entity tricks, size, bad bytes) give no feed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/podcast/feed/feed_keys.hpp"
#include "core/podcast/feed/feed_link.hpp"
#include "core/podcast/feed/feed_parse.hpp"

namespace larkspin::feed {
namespace {

// Relative links are resolved against this address: "/art.jpg" lands at the root of the host,
// "c.json" under /shows/.
constexpr std::string_view kBase = "https://pod.example.com/shows/feed.xml";

// Passes on the view's own length, so zero bytes inside the text, as in UTF-16, reach the parser.
std::optional<ParsedFeed> parse(std::string_view text) {
    return parse_feed({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, kBase);
}

// Wraps the two pieces in an RSS 2.0 channel that declares the itunes, podcast and psc prefixes,
// so callers can use them freely. Nothing is escaped: both pieces must already be XML.
std::string rss(std::string_view channel_extra, std::string_view items) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd" xmlns:podcast="https://podcastindex.org/namespace/1.0" xmlns:psc="http://podlove.org/simple-chapters"><channel>)") +
           std::string(channel_extra) + std::string(items) + "</channel></rss>";
}

TEST(FeedParse, Rss2ChannelAndItemFields) {
    const auto feed = parse(rss(R"(<title>My &amp; Show</title><itunes:author>Ann</itunes:author>
<description><![CDATA[<p>Talk  about <b>things</b></p>]]></description><language>en-gb</language>
<link>https://example.com/site</link><itunes:image href="/art.jpg"/><itunes:new-feed-url> https://new.example.com/f </itunes:new-feed-url>)",
                                R"(<item><title>One</title><guid>  id
 one </guid><pubDate>Mon, 02 Jan 2006 15:04:05 -0700</pubDate>
<enclosure url="v.mp4" type="video/mp4"/><enclosure url="/ep1.mp3#x" type="audio/mpeg" length="1234"/>
<itunes:duration>1:30:00</itunes:duration><itunes:season>+7</itunes:season><itunes:episode>7a</itunes:episode>
<podcast:chapters url="c.html" type="text/html"/><podcast:chapters url="c.json" type="application/json+chapters"/>
<podcast:chapters url="d.json" type="application/json"/>
<psc:chapters><psc:chapter start="00:00:00" title="Intro"/><psc:chapter start="00:10:00" title="Main"/>
<psc:chapter start="00:10:00" title="Duplicate"/><psc:chapter start="99:00:00.5" title="End"/>
<psc:chapter start="100:00:00" title="Late"/><psc:chapter start="1"/></psc:chapters>
<podcast:transcript url="t.vtt" type="text/vtt; charset=utf-8" language=" en "/>
<podcast:transcript url="t.bin" type="application/octet-stream"/><podcast:transcript url="T.SRT"/></item>
<item><title>Video only</title><enclosure url="x.mp4" type="Video/MP4"/></item>
<item><title>No guid</title><enclosure url="https://cdn.example.com/two.mp3"/></item>)"));
    // Stops here when there is no feed, because every check below dereferences it.
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->title, "My & Show");
    EXPECT_EQ(feed->author, "Ann");
    // Markup is removed and the double blank collapsed, although the CDATA section hands the tags
    // over as plain text.
    EXPECT_EQ(feed->description, "Talk about things");
    EXPECT_EQ(feed->language, "en-gb");
    EXPECT_EQ(feed->site_url, "https://example.com/site");
    EXPECT_EQ(feed->image_url, "https://pod.example.com/art.jpg");
    EXPECT_EQ(feed->new_feed_url, "https://new.example.com/f");
    // Three items were written; the one whose sole enclosure is a video is left out.
    ASSERT_EQ(feed->items.size(), 2U);
    const FeedItem& one = feed->items[0];
    // The guid spans two lines in the document; its blanks are collapsed before it becomes the
    // key.
    EXPECT_EQ(one.key, "id one");
    // The video enclosure comes first in the item and is passed over, and the chosen address loses
    // its fragment.
    EXPECT_EQ(one.enclosure_url, "https://pod.example.com/ep1.mp3");
    EXPECT_EQ(one.enclosure_type, "audio/mpeg");
    EXPECT_EQ(one.enclosure_length, 1234);
    // 15:04:05 at -0700 is 22:04:05 UTC, so the zone offset has been applied.
    EXPECT_EQ(one.published_at, 1136239445000);
    EXPECT_EQ(one.duration_ms, 5400000);
    EXPECT_EQ(one.season, 7);
    // "7a" isn't read as 7: trailing characters void the whole number, while the sign in "+7" is
    // allowed.
    EXPECT_FALSE(one.episode_number);
    // The HTML link is skipped, and the first of the two JSON links wins.
    EXPECT_EQ(one.chapters_url, "https://pod.example.com/shows/c.json");
    // 99:00:00.5 is 356,400.5 s and is kept with its half second. The chapter at 100 hours, the
    // second one at ten minutes and the one without a title are gone.
    const std::vector<podcast::Chapter> chapters = {{0, "Intro"}, {600000, "Main"}, {356400500, "End"}};
    EXPECT_EQ(one.inline_chapters, chapters);
    // The octet-stream transcript is dropped because neither its type nor its ending names a known
    // kind. T.SRT has no type and is recognised by its ending, in any case.
    ASSERT_EQ(one.transcripts.size(), 2U);
    EXPECT_EQ(one.transcripts[0].kind, TranscriptKind::Vtt);
    EXPECT_EQ(one.transcripts[0].language, "en");
    EXPECT_EQ(one.transcripts[1].kind, TranscriptKind::Srt);
    // Without a guid the address of the enclosure serves as the key.
    EXPECT_EQ(feed->items[1].key, "https://cdn.example.com/two.mp3");
}

TEST(FeedParse, AtomAndRss1Dialects) {
    const auto atom = parse(R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:lang="de"><title>A</title>
<subtitle>Sub</subtitle><author><name>Bo</name></author><link rel="self" href="/self"/><link href="/site"/>
<logo>/logo.png</logo><entry><id>e1</id><title>E</title><updated>2006-01-02T15:04:05Z</updated>
<link rel="enclosure" type="image/png" href="/pic.png"/><link rel="enclosure" type="audio/mpeg" href="/e.mp3"/></entry>
<entry><id>e2</id><link rel="alternate" href="/page"/></entry></feed>)");
    ASSERT_TRUE(atom);
    EXPECT_EQ(atom->title, "A");
    EXPECT_EQ(atom->language, "de");
    EXPECT_EQ(atom->author, "Bo");
    // The link without a rel is the site; the self link before it doesn't count.
    EXPECT_EQ(atom->site_url, "https://pod.example.com/site");
    EXPECT_EQ(atom->image_url, "https://pod.example.com/logo.png");
    EXPECT_FALSE(atom->new_feed_url);
    // The second entry has just an alternate link and so nothing to play, which leaves one item.
    ASSERT_EQ(atom->items.size(), 1U);
    // The image enclosure stands first and is skipped, as the video is in RSS.
    EXPECT_EQ(atom->items[0].enclosure_url, "https://pod.example.com/e.mp3");
    // The entry has no published element, so the updated time is used.
    EXPECT_EQ(atom->items[0].published_at, 1136214245000);

    // In RSS 1.0 the image and the items stand beside the channel, not inside it, and the
    // enclosure's address is in rdf:resource.
    const auto rdf = parse(R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/"
 xmlns:enc="http://purl.oclc.org/net/rss_2.0/enc#" xmlns:dc="http://purl.org/dc/elements/1.1/">
<channel><title>R</title><dc:creator>Cy</dc:creator></channel><image><url>/i.png</url></image>
<item><title>I</title><dc:date>2006-01-02T15:04:05+00:00</dc:date><enc:enclosure rdf:resource="https://x.example.com/a.ogg"/></item>
</rdf:RDF>)");
    ASSERT_TRUE(rdf);
    EXPECT_EQ(rdf->title, "R");
    EXPECT_EQ(rdf->author, "Cy");
    EXPECT_EQ(rdf->image_url, "https://pod.example.com/i.png");
    ASSERT_EQ(rdf->items.size(), 1U);
    EXPECT_EQ(rdf->items[0].enclosure_url, "https://x.example.com/a.ogg");
}

TEST(FeedParse, InlineChaptersAreAllReadBeforeTheEarliestAreKept) {
    // 4500 chapters written latest first: the 2000 earliest stand at the end.
    std::string list = "<psc:chapters>";
    for (int i = 4499; i >= 0; --i)
        list += "<psc:chapter start=\"" + std::to_string(i) + "\" title=\"c" + std::to_string(i) + "\"/>";
    list += "</psc:chapters>";
    const auto feed = parse(rss("<title>T</title>", "<item><guid>g</guid><enclosure url=\"/e.mp3\"/>" + list + "</item>"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1U);
    // The right answer needs the whole list. Stopping after the first 4000 entries, as
    // tidy_chapters does, would end at c500 and make that the earliest chapter.
    const auto& chapters = feed->items[0].inline_chapters;
    ASSERT_EQ(chapters.size(), 2000U);
    EXPECT_EQ(chapters.front(), (podcast::Chapter{0, "c0"}));
    EXPECT_EQ(chapters.back(), (podcast::Chapter{1999000, "c1999"}));
}

TEST(FeedParse, AnInlineChapterStartMayCarryAPlusSign) {
    // 1:+05 is 60 + 5 seconds, so a sign may stand before a later part too. +-3 has two signs, and
    // its chapter is dropped without harm to the others.
    const auto feed = parse(rss("<title>T</title>",
                                "<item><guid>g</guid><enclosure url=\"/e.mp3\"/><psc:chapters>"
                                "<psc:chapter start=\"+62.5\" title=\"A\"/><psc:chapter start=\"1:+05\" title=\"B\"/>"
                                "<psc:chapter start=\"+-3\" title=\"C\"/></psc:chapters></item>"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1U);
    EXPECT_EQ(feed->items[0].inline_chapters,
              (std::vector<podcast::Chapter>{{62500, "A"}, {65000, "B"}}));
}

TEST(FeedParse, ItemsNewestFirstUniqueAndCut) {
    std::string items;
    // Item i is dated i seconds after 15:10:00, so later items are newer. Guids repeat after 650:
    // items 650 to 699 reuse g0 to g49.
    for (int i = 0; i < 700; ++i)
        items += "<item><guid>g" + std::to_string(i % 650) + "</guid><pubDate>Mon, 02 Jan 2006 15:" +
                 std::to_string(10 + i / 60) + ":" + (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
                 " GMT</pubDate><enclosure url=\"/e" + std::to_string(i) + ".mp3\"/></item>";
    items += "<item><guid>undated</guid><enclosure url=\"/u.mp3\"/></item>";
    const auto feed = parse(rss("<title>T</title>", items));
    ASSERT_TRUE(feed);
    // 650 different guids and the undated item make 651 candidates, of which 500 stay. Had the
    // older of two duplicates been kept, e649 would come first instead of e699.
    ASSERT_EQ(feed->items.size(), 500U);
    EXPECT_EQ(feed->items[0].enclosure_url, "https://pod.example.com/e699.mp3");  // newest of the duplicate g49
    // Dereferencing the dates relies on the undated item being sorted last and cut off. The strict
    // comparison also rules out two items with the same second.
    for (std::size_t i = 1; i < feed->items.size(); ++i)
        EXPECT_GT(*feed->items[i - 1].published_at, *feed->items[i].published_at);
}

TEST(FeedParse, EncodingsDecode) {
    // 0xE9 is é in windows-1252 and must come out as the two UTF-8 bytes C3 A9.
    const std::string cp1252 = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><rss><channel><title>Caf\xE9</title>"
                               "</channel></rss>";
    const auto decoded = parse(cp1252);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->title, "Caf\xC3\xA9");
    // Without a declaration the text is taken as UTF-8, where a lone 0xE9 is invalid; the document
    // is refused, not repaired.
    EXPECT_FALSE(parse("<rss><channel><title>Caf\xE9</title></channel></rss>"));

    const std::string doc = "<rss><channel><title>T</title></channel></rss>";
    // FF FE is the byte order mark for little-endian UTF-16, so each ASCII character is followed
    // by a zero byte.
    std::string utf16 = "\xFF\xFE";
    // The braces build a string of two characters. Parentheses would take c as a repeat count.
    for (const char c : doc) utf16 += std::string{c, '\0'};
    const auto wide = parse(utf16);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->title, "T");
}

TEST(FeedParse, HostileDocumentsAreNoFeed) {
    std::string many = "<rss><channel>";
    for (int i = 0; i < 500'001; ++i) many += "<a/>";
    many += "</channel></rss>";  // 500,003 elements + the document node: under the limit
    EXPECT_TRUE(parse(many));
    std::string more = "<rss><channel>";
    // With rss and channel this makes 1,000,002 elements, which is over the limit.
    for (int i = 0; i < 1'000'000; ++i) more += "<a/>";
    more += "</channel></rss>";
    EXPECT_FALSE(parse(more));

    // The first case has a harmless DOCTYPE without entities and is refused all the same: the
    // declaration itself is enough. The next two add an external and a nested entity. The rest are
    // another root element, rss without a channel, an unclosed root and empty text.
    const char* refused[] = {
        "<!DOCTYPE rss><rss><channel><title>T</title></channel></rss>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><rss><channel>"
        "<title>&x;</title></channel></rss>",
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]><rss><channel><title>&lol2;"
        "</title></channel></rss>",
        "<html><body>Not a feed</body></html>",
        "<rss><item/></rss>",
        "<rss><channel><title>T</title></channel>",
        "",
    };
    for (const char* text : refused) EXPECT_FALSE(parse(text)) << text;
}

TEST(FeedParse, FieldReadings) {
    // Zero means no duration, so callers see an absent value and not a length of 0.
    EXPECT_FALSE(duration_ms("0"));
    EXPECT_EQ(duration_ms("59:59:59"), 215999000);
    EXPECT_FALSE(duration_ms("100:00:00"));
    EXPECT_FALSE(duration_ms("1:2:3:4"));
    EXPECT_FALSE(duration_ms("-5"));
    // Fractions of a second are cut off, not rounded; inline chapter starts, by contrast, keep
    // them.
    EXPECT_EQ(duration_ms("45.999"), 45000);
    EXPECT_EQ(duration_ms("5400"), 5400000);
    // Minutes may exceed 59 when they lead: 90 * 60 = 5400 s.
    EXPECT_EQ(duration_ms("90:00"), 5400000);
    EXPECT_EQ(duration_ms("1:30.9"), 90000);
    // A part may carry a sign, as a number does; only one.
    EXPECT_EQ(duration_ms("+90"), 90000);
    EXPECT_EQ(duration_ms("1: +30"), 90000);
    // Each part is read as a number of its own: minus zero minutes plus 90 seconds gives 90 s.
    EXPECT_EQ(duration_ms("-0:90"), 90000);
    for (const char* two_signs : {"+-5", "++5", "+", "1:+"}) EXPECT_FALSE(duration_ms(two_signs)) << two_signs;
    EXPECT_FALSE(small_number("0"));
    EXPECT_FALSE(small_number("1000000"));
    EXPECT_EQ(small_number("+7"), 7);
    // The epoch itself, a date as late as 2100 and a time without a zone all count as no date.
    EXPECT_FALSE(published_ms("Thu, 01 Jan 1970 00:00:00 GMT"));
    EXPECT_FALSE(published_ms("2100-01-01T00:00:00Z"));
    EXPECT_FALSE(published_ms("2006-01-02T15:04:05"));

    EXPECT_EQ(resolve_link("/ep1.mp3", kBase), "https://pod.example.com/ep1.mp3");
    // Refused for a user name and password, for a scheme other than http or https, and for length.
    for (const std::string& bad : {std::string("https://u:p@x.example.com/a"), std::string("ftp://x.example.com/a"),
                                  "https://x.example.com/" + std::string(2100, 'a')})
        EXPECT_FALSE(resolve_link(bad, kBase)) << bad;
}

TEST(FeedKeys, KeyIsTheHashOfTheNormalisedAddress) {
    // Outer blanks, upper case in scheme and host, the default port 443 and the fragment all
    // vanish, so different spellings of one address share a key. The scheme stays part of it: http
    // and https give different keys.
    const auto a = podcast_link::parse(" HTTPS://Pod.Example.COM:443/feed#frag ");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, "https://pod.example.com/feed");
    EXPECT_EQ(keys::feed_key(*a), keys::feed_key(*podcast_link::parse("https://pod.example.com/feed")));
    EXPECT_NE(keys::feed_key(*a), keys::feed_key(*podcast_link::parse("http://pod.example.com/feed")));
    // A fixed value catches a change of the hash or its text form, which the two comparisons above
    // would let through.
    EXPECT_EQ(keys::feed_key("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

}  // namespace
}  // namespace larkspin::feed

namespace larkspin::feed {
namespace {

// Parsing its own output must change nothing: the blank and the control byte become %20 and %18,
// and those percent signs aren't escaped again. The literal is split after \x18 because the c
// would otherwise be read as another hex digit; 27 is the length of the joined text.
TEST(FeedKeys, ALinkReadsBackAsItself) {
    // Written as it came, a control byte would end the next reading's trim.
    const auto link = podcast_link::parse(std::string("https://f.example.com/a b\x18" "c", 27));
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, "https://f.example.com/a%20b%18c");
    EXPECT_EQ(podcast_link::parse(*link), link);
}

}  // namespace
}  // namespace larkspin::feed
