/*
 * Pins how a ContentDirectory request body is read by text search rather than as parsed XML.
 * parse_action picks the action by its name and, for Browse, fills a BrowseRequest whose absent or
 * malformed arguments fall back to defaults, while soap_arg reads the text of one argument. The
 * first two tests run tables of bodies through parse_action, and the last one calls soap_arg
 * directly to fix its trimming, unescaping and end rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dlna/cds/soap_request.hpp"

namespace larkspin {
namespace {

using dlna::cds::BrowseFlag;
using dlna::cds::BrowseRequest;
using dlna::cds::CdsAction;
using dlna::cds::parse_action;
using Parsed = std::optional<CdsAction>;

// The Browse start tag carries an xmlns attribute, so the action must be recognised even when its
// name is not directly followed by a closing bracket. With empty arguments the result is a Browse
// made of defaults only.
std::string browse_body(const std::string& arguments) {
    return "<s:Envelope><s:Body><u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments +
           "</u:Browse></s:Body></s:Envelope>";
}

TEST(DlnaSoapRequest, TheActionIsFoundInTheBodyTextBrowseFirst) {
    struct Case {
        std::string body;
        Parsed action;
    };
    // A default BrowseRequest equals {"0", DirectChildren, 0, 0}, so a row with ObjectID 0 can be
    // compared with it. Where two names appear, the rows fix the order Browse,
    // GetSearchCapabilities, GetSortCapabilities, GetSystemUpdateID. DestroyObject followed by
    // Browse yields 0/albums/1, because the argument is looked up in the whole body and not just
    // inside the Browse element.
    const std::vector<Case> cases = {
        {browse_body(""), BrowseRequest{}},
        {"<Browse xmlns=\"x\"><ObjectID>0/albums</ObjectID></Browse>",
         BrowseRequest{"0/albums", BrowseFlag::DirectChildren, 0, 0}},
        {"<m:Browse><ObjectID>0/genres</ObjectID></m:Browse>", BrowseRequest{"0/genres", BrowseFlag::DirectChildren, 0, 0}},
        // Browse is tested first, wherever the other name stands.
        {"<u:Browse><ObjectID>0</ObjectID></u:Browse> GetSystemUpdateID", BrowseRequest{}},
        {"<u:GetSystemUpdateID/><u:Browse/>", BrowseRequest{}},
        {"<u:DestroyObject><ObjectID>0/albums/1</ObjectID></u:DestroyObject><u:Browse/>",
         BrowseRequest{"0/albums/1", BrowseFlag::DirectChildren, 0, 0}},
        {"<u:GetSortCapabilities xmlns:u=\"urn:x\"/>", dlna::cds::GetSortCapabilities{}},
        {"<u:GetSearchCapabilities></u:GetSearchCapabilities>", dlna::cds::GetSearchCapabilities{}},
        {"GetSortCapabilities GetSearchCapabilities", dlna::cds::GetSearchCapabilities{}},
        {"GetSystemUpdateID GetSortCapabilities", dlna::cds::GetSortCapabilities{}},
        {"<s:Body><u:GetSystemUpdateID/></s:Body>", dlna::cds::GetSystemUpdateID{}},
        // Actions the service does not have, and bodies naming none.
        {"<u:Search><ContainerID>0</ContainerID></u:Search>", std::nullopt},
        {"<u:DestroyObject><ObjectID>0/albums/1</ObjectID></u:DestroyObject>", std::nullopt},
        {"<x:browse></x:browse>", std::nullopt},
        {"<s:Envelope><s:Body/></s:Envelope>", std::nullopt},
        {"", std::nullopt},
    };
    // The body is streamed so that a failure names its row, as the loop has no other trace.
    for (const auto& c : cases) EXPECT_EQ(parse_action(c.body), c.action) << c.body;
}

TEST(DlnaSoapRequest, BrowseArgumentsTakeTheirDefaultsWhenAbsentOrMalformed) {
    struct Case {
        std::string arguments;
        BrowseRequest expected;
    };
    // Numbers are trimmed and may carry a sign, so " 25 " gives 25 and "+7" gives 7. Negative
    // values come through unclamped. 9223372036854775807 is the largest signed 64-bit value and is
    // kept, while the longer run of nines overflows and reads as 0.
    const std::vector<Case> cases = {
        {"<ObjectID></ObjectID>", BrowseRequest{"", BrowseFlag::DirectChildren, 0, 0}},
        {"<ObjectID>0/folders/1/A&amp;B</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>",
         BrowseRequest{"0/folders/1/A&B", BrowseFlag::Metadata, 0, 0}},
        {"<ObjectID>&amp;lt;</ObjectID>", BrowseRequest{"&lt;", BrowseFlag::DirectChildren, 0, 0}},
        {"<StartingIndex> 25 </StartingIndex><RequestedCount>+7</RequestedCount>",
         BrowseRequest{"0", BrowseFlag::DirectChildren, 25, 7}},
        {"<StartingIndex>-3</StartingIndex><RequestedCount>-1</RequestedCount>",
         BrowseRequest{"0", BrowseFlag::DirectChildren, -3, -1}},
        {"<StartingIndex>9223372036854775807</StartingIndex>",
         BrowseRequest{"0", BrowseFlag::DirectChildren, 9223372036854775807LL, 0}},
        // Only the exact metadata flag asks for metadata.
        {"<BrowseFlag>browsemetadata</BrowseFlag>", BrowseRequest{}},
        {"<BrowseFlag>Nope</BrowseFlag>", BrowseRequest{}},
        {"<BrowseFlag></BrowseFlag>", BrowseRequest{}},
        // Numbers that are not signed 64-bit decimals read as 0.
        {"<StartingIndex>5.0</StartingIndex><RequestedCount>abc</RequestedCount>", BrowseRequest{}},
        {"<StartingIndex>-</StartingIndex><RequestedCount>+</RequestedCount>", BrowseRequest{}},
        {"<StartingIndex>99999999999999999999</StartingIndex><RequestedCount></RequestedCount>", BrowseRequest{}},
        {"<StartingIndex>0x10</StartingIndex>", BrowseRequest{}},
        // A start tag with attributes is not found: the first match is its end tag,
        // and the value runs from there to the next "</".
        {"<ObjectID xsi:type=\"xsd:string\">0/albums</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>",
         BrowseRequest{"<BrowseFlag>BrowseMetadata", BrowseFlag::Metadata, 0, 0}},
        // A self-closing element is no value; a longer name is another element.
        {"<ObjectID/><x:StartingIndexes>9</x:StartingIndexes>", BrowseRequest{}},
    };
    // Parsed gives the expected request the type that parse_action returns, so an empty result
    // fails the comparison instead of being dereferenced.
    for (const auto& c : cases) EXPECT_EQ(parse_action(browse_body(c.arguments)), Parsed(c.expected)) << c.arguments;
}

TEST(DlnaSoapRequest, ArgumentTextIsTrimmedAndUnescaped) {
    EXPECT_EQ(dlna::cds::soap_arg("<a:Name>  &lt;x&gt; &quot;&apos; </a:Name>", "Name"), "<x> \"'");
    // Unescaping makes a single pass: "&amp;amp;" becomes "&amp;" and is not decoded again.
    // Numeric references, unknown names and entities without a semicolon stay as written.
    EXPECT_EQ(dlna::cds::soap_arg("<Name>&amp;amp; &#38; &nbsp; &lt &</Name>", "Name"), "&amp; &#38; &nbsp; &lt &");
    // The first "Name>" is the one in the end tag, so the value begins at "<b>" and stops before
    // "</b>".
    EXPECT_EQ(dlna::cds::soap_arg("<Name a=\"1\">v</Name><b>w</b>", "Name"), "<b>w");
    // Without a following "</" there is no value, rather than one that runs to the end of the
    // text.
    EXPECT_EQ(dlna::cds::soap_arg("<Name>no end", "Name"), std::nullopt);
    EXPECT_EQ(dlna::cds::soap_arg("<Other>x</Other>", "Name"), std::nullopt);
}

}  // namespace
}  // namespace larkspin
