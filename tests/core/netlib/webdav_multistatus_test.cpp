/*
 * Feeds hand-written WebDAV listings to parse_multistatus and checks either the entries it returns
 * or the text it fails with. The two builders nest: response makes one entry with a single
 * property set, and multistatus wraps the joined entries in an XML declaration and a root that
 * binds the d prefix to DAV:. Input that needs another prefix or broken markup is written out in
 * the test itself.
 */
#include "core/netlib/webdav_multistatus.hpp"

#include <gtest/gtest.h>

#include <string>


namespace larkspin::netlib::webdav {
namespace {

// Nothing is escaped here, so references, CDATA and child elements in the arguments reach the
// parser as markup.
std::string response(const std::string& href, const std::string& props, const std::string& status = "HTTP/1.1 200 OK") {
    return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop>" + props + "</d:prop><d:status>" + status +
           "</d:status></d:propstat></d:response>";
}

std::string multistatus(const std::string& responses) {
    return "<?xml version=\"1.0\"?>\n<d:multistatus xmlns:d=\"DAV:\">" + responses + "</d:multistatus>";
}

TEST(WebDavMultistatus, EntriesCarryHrefSizeTimeAndCollection) {
    const auto body = multistatus(
        response("/dav/", "<d:resourcetype><d:collection/></d:resourcetype>") +
        response(" /dav/a%20b.flac ",
                 "<d:resourcetype/><d:getcontentlength>1234</d:getcontentlength>"
                 "<d:getlastmodified>Sun, 06 Nov 1994 08:49:37 GMT</d:getlastmodified>") +
        // Another prefix, CDATA, entities and a refused second property set.
        "<x:response xmlns:x=\"DAV:\"><x:href><![CDATA[/dav/R&amp;B]]></x:href>"
        "<x:propstat><x:prop><x:getcontentlength>+7</x:getcontentlength></x:prop></x:propstat>"
        "<x:propstat><x:prop><x:getcontentlength>999</x:getcontentlength></x:prop>"
        "<x:status>HTTP/1.1 404 Not Found</x:status></x:propstat></x:response>" +
        response("/dav/odd", "<d:getcontentlength>-5</d:getcontentlength><d:getlastmodified>yesterday</d:getlastmodified>") +
        response("", "<d:getcontentlength>1</d:getcontentlength>"));
    // Five responses go in and four entries come out: the one with an empty href yields none.
    const auto entries = parse_multistatus(body);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 4u);
    EXPECT_EQ((*entries)[0], (RawEntry{"/dav/", 0, 0, true}));
    // The href loses its leading space but keeps %20 undecoded. The time is in milliseconds:
    // 784111777 seconds since the Unix epoch, times 1000.
    EXPECT_EQ((*entries)[1], (RawEntry{"/dav/a%20b.flac", 1234, 784111777000, false}));
    // CDATA keeps &amp; as it is written, a property set without a status counts, +7 reads as 7,
    // and the 999 under status 404 does not replace it.
    EXPECT_EQ((*entries)[2], (RawEntry{"/dav/R&amp;B", 7, 0, false}));
    // A negative length and an unreadable date each become 0 and do not cost the listing its
    // entry.
    EXPECT_EQ((*entries)[3], (RawEntry{"/dav/odd", 0, 0, false}));
}

// The href, the length and the date are trimmed of every Unicode white space
// (here written as character references and as raw UTF-8).
TEST(WebDavMultistatus, TextsAreTrimmedOfUnicodeWhiteSpace) {
    const auto body = multistatus(
        response("&#160;/dav/a.flac&#12288;",
                 "<d:getcontentlength>\u00A0+1234\u3000</d:getcontentlength>"
                 "<d:getlastmodified>&#xA0;Sun, 06 Nov 1994 08:49:37 GMT&#x3000;</d:getlastmodified>") +
        response("\u2003/dav/b.flac\u00A0", "<d:getcontentlength>&#x202F;5</d:getcontentlength>"));
    const auto entries = parse_multistatus(body);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    EXPECT_EQ((*entries)[0], (RawEntry{"/dav/a.flac", 1234, 784111777000, false}));
    EXPECT_EQ((*entries)[1], (RawEntry{"/dav/b.flac", 5, 0, false}));
}

TEST(WebDavMultistatus, ReferencesToOtherEntitiesAreLeftOut) {
    const auto body = multistatus(
        response("/dav/a&nbsp;b&amp;c&#65;&foo.bar;", "<d:getcontentlength>1&x;2</d:getcontentlength>") +
        response("<![CDATA[/dav/&nbsp;]]>", "") + "<!-- &nbsp; -->");
    const auto entries = parse_multistatus(body);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), 2u);
    // The two unknown references vanish while &amp; and &#65; turn into & and A. In the length,
    // 1&x;2 closes up to 12.
    EXPECT_EQ((*entries)[0], (RawEntry{"/dav/ab&cA", 12, 0, false}));
    EXPECT_EQ((*entries)[1].href, "/dav/&nbsp;") << "CDATA holds no references";
}

TEST(WebDavMultistatus, BrokenListingsFailWithTheirReason) {
    const auto failure = [](const std::string& body) {
        const auto parsed = parse_multistatus(body);
        return parsed ? std::string("(parsed)") : parsed.error();
    };
    EXPECT_EQ(failure(multistatus(response("/a", "", "HTTP/1.1 404 Not Found"))), kEntryWithoutDataText);
    const auto whole = multistatus(response("/a", "<d:getcontentlength>1</d:getcontentlength>"));
    // The root's end tag is 16 bytes long, so dropping 20 also cuts into the response's end tag.
    // The next case stops inside the root's end tag, after its first 5 bytes.
    EXPECT_EQ(failure(whole.substr(0, whole.size() - 20)), kCutShortText);
    EXPECT_EQ(failure(whole.substr(0, whole.find("</d:multistatus>") + 5)), kCutShortText);
    EXPECT_EQ(failure(""), kCutShortText);
    // rfind from position 0 can match only at the start, so the prefix is checked and the rest of
    // the message is left free.
    EXPECT_EQ(failure("<d:multistatus xmlns:d=\"DAV:\"><d:response></x></d:multistatus>").rfind("invalid XML: ", 0), 0u);
    // Entity expansion is refused before any parser sees the document.
    EXPECT_EQ(failure("<!DOCTYPE m [<!ENTITY a \"aaaa\">]><d:multistatus xmlns:d=\"DAV:\"></d:multistatus>")
                  .rfind("invalid XML: ", 0),
              0u);
}

}  // namespace
}  // namespace larkspin::netlib::webdav
