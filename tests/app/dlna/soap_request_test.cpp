#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dlna/cds/soap_request.hpp"

namespace larkspin {
namespace {

using dlna::cds::BrowseRequest;
using dlna::cds::CdsAction;
using dlna::cds::parse_action;

std::string browse_body(const std::string& arguments) {
    return "<s:Envelope><s:Body><u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments +
           "</u:Browse></s:Body></s:Envelope>";
}

TEST(DlnaSoapRequest, RecognisesActionsByText) {
    struct Case {
        std::string body;
        std::optional<CdsAction> action;
    };
    const std::vector<Case> cases = {
        {browse_body(""), BrowseRequest{}},
        {"<Browse xmlns=\"x\"><ObjectID>0/albums</ObjectID></Browse>", BrowseRequest{"0/albums", "BrowseDirectChildren", 0, 0}},
        {"<u:Browse><ObjectID>0</ObjectID></u:Browse> GetSystemUpdateID", BrowseRequest{}},
        {"<u:GetSortCapabilities xmlns:u=\"urn:x\"/>", dlna::cds::GetSortCapabilities{}},
        {"GetSearchCapabilities GetSortCapabilities", dlna::cds::GetSearchCapabilities{}},
        {"<u:GetSystemUpdateID/>", dlna::cds::GetSystemUpdateID{}},
        {"<u:Search><ContainerID>0</ContainerID></u:Search>", std::nullopt},
        {"<u:browse></u:browse>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_action(c.body), c.action) << c.body;
}

TEST(DlnaSoapRequest, BrowseArgumentsTakeDefaultsWhenMalformed) {
    struct Case {
        std::string arguments;
        BrowseRequest expected;
    };
    const std::vector<Case> cases = {
        {"<ObjectID></ObjectID>", BrowseRequest{"", "BrowseDirectChildren", 0, 0}},
        {"<ObjectID>0/folders/1/A&amp;B</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>",
         BrowseRequest{"0/folders/1/A&B", "BrowseMetadata", 0, 0}},
        {"<ObjectID>&amp;lt;</ObjectID>", BrowseRequest{"&lt;", "BrowseDirectChildren", 0, 0}},
        {"<StartingIndex> 25 </StartingIndex><RequestedCount>-3</RequestedCount>",
         BrowseRequest{"0", "BrowseDirectChildren", 25, -3}},
        {"<StartingIndex>5.0</StartingIndex><RequestedCount>abc</RequestedCount>", BrowseRequest{}},
        {"<StartingIndex>-</StartingIndex><RequestedCount>+</RequestedCount>", BrowseRequest{}},
        {"<StartingIndex>99999999999999999999</StartingIndex>", BrowseRequest{}},
        {"<StartingIndex>+7</StartingIndex>", BrowseRequest{"0", "BrowseDirectChildren", 7, 0}},
        // A start tag with attributes is not found; the first match is its end tag.
        {"<ObjectID xsi:type=\"string\">0/albums</ObjectID><BrowseFlag>x</BrowseFlag>",
         BrowseRequest{"<BrowseFlag>x", "x", 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_action(browse_body(c.arguments)), std::optional<CdsAction>(c.expected)) << c.arguments;
    }
}

TEST(DlnaSoapRequest, ArgumentTextIsTrimmedAndUnescaped) {
    EXPECT_EQ(dlna::cds::soap_arg("<a:Name>  &lt;x&gt; &quot;&apos; </a:Name>", "Name"), "<x> \"'");
    EXPECT_EQ(dlna::cds::soap_arg("<Name>no end", "Name"), std::nullopt);
    EXPECT_EQ(dlna::cds::soap_arg("<Other>x</Other>", "Name"), std::nullopt);
}

}  // namespace
}  // namespace larkspin
