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
using dlna::cds::RequestFault;
using Parsed = tl::expected<CdsAction, RequestFault>;

const Parsed kInvalidAction = tl::unexpected(RequestFault::InvalidAction);
const Parsed kInvalidArgs = tl::unexpected(RequestFault::InvalidArgs);

std::string browse_body(const std::string& arguments) {
    return "<s:Envelope><s:Body><u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments +
           "</u:Browse></s:Body></s:Envelope>";
}

TEST(DlnaSoapRequest, TheActionIsTheFirstElementOfTheBodyByItsExactName) {
    struct Case {
        std::string body;
        Parsed action;
    };
    const std::vector<Case> cases = {
        {browse_body(""), BrowseRequest{}},
        // Without an envelope: the first element.
        {"<Browse xmlns=\"x\"><ObjectID>0/albums</ObjectID></Browse>",
         BrowseRequest{"0/albums", BrowseFlag::DirectChildren, 0, 0}},
        {"<u:Browse><ObjectID>0</ObjectID></u:Browse> GetSystemUpdateID", BrowseRequest{}},
        {"<?xml version=\"1.0\"?><s:Envelope><s:Header><t:Browse>1</t:Browse></s:Header><s:Body>"
         "<u:GetSystemUpdateID/></s:Body></s:Envelope>",
         dlna::cds::GetSystemUpdateID{}},
        {"<!-- <u:Browse> --><u:GetSortCapabilities xmlns:u=\"urn:x\"/>", dlna::cds::GetSortCapabilities{}},
        {"<u:GetSearchCapabilities></u:GetSearchCapabilities>", dlna::cds::GetSearchCapabilities{}},
        // Actions the service does not have, near misses of its own and bodies naming none.
        {"<u:Search><ContainerID>0</ContainerID></u:Search>", kInvalidAction},
        {"<s:Envelope><s:Body><u:DestroyObject xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
         "<ObjectID>0/albums/1</ObjectID></u:DestroyObject></s:Body></s:Envelope>",
         kInvalidAction},
        {"<u:DestroyObject><ObjectID>0/albums/1</ObjectID></u:DestroyObject><u:Browse/>", kInvalidAction},
        {"<u:BrowseMore><ObjectID>0</ObjectID></u:BrowseMore>", kInvalidAction},
        {"<u:browse></u:browse>", kInvalidAction},
        {"GetSearchCapabilities GetSortCapabilities", kInvalidAction},
        {"<s:Envelope><s:Body/></s:Envelope>", kInvalidAction},
        {"", kInvalidAction},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_action(c.body), c.action) << c.body;
}

TEST(DlnaSoapRequest, ASoapActionHeaderMustNameTheBodysAction) {
    struct Case {
        std::string header;
        Parsed action;
    };
    const std::vector<Case> cases = {
        {"\"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", BrowseRequest{}},
        {"urn:schemas-upnp-org:service:ContentDirectory:1#Browse", BrowseRequest{}},
        {"\"\"", BrowseRequest{}},  // SOAP's empty value names nothing
        {"\"urn:schemas-upnp-org:service:ContentDirectory:1#DestroyObject\"", kInvalidAction},
        {"\"urn:schemas-upnp-org:service:ContentDirectory:1#browse\"", kInvalidAction},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_action(browse_body(""), c.header), c.action) << c.header;
}

TEST(DlnaSoapRequest, BrowseArgumentsAreDefaultedWhenAbsentAndRefusedWhenInvalid) {
    struct Case {
        std::string arguments;
        Parsed expected;
    };
    const std::vector<Case> cases = {
        {"<ObjectID></ObjectID>", BrowseRequest{"", BrowseFlag::DirectChildren, 0, 0}},
        {"<ObjectID/><BrowseFlag>BrowseDirectChildren</BrowseFlag>", BrowseRequest{"", BrowseFlag::DirectChildren, 0, 0}},
        {"<ObjectID>0/folders/1/A&amp;B</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>",
         BrowseRequest{"0/folders/1/A&B", BrowseFlag::Metadata, 0, 0}},
        {"<ObjectID>&amp;lt;</ObjectID>", BrowseRequest{"&lt;", BrowseFlag::DirectChildren, 0, 0}},
        {"<StartingIndex> 25 </StartingIndex><RequestedCount>+7</RequestedCount>",
         BrowseRequest{"0", BrowseFlag::DirectChildren, 25, 7}},
        {"<StartingIndex>4294967295</StartingIndex><RequestedCount>0</RequestedCount>",
         BrowseRequest{"0", BrowseFlag::DirectChildren, 4294967295U, 0}},
        // Typed arguments, as some control points write them, are read at their start tags.
        {"<ObjectID xsi:type=\"xsd:string\">0/albums</ObjectID><BrowseFlag dt:dt=\"string\">BrowseMetadata</BrowseFlag>"
         "<StartingIndex xsi:type=\"xsd:unsignedInt\">3</StartingIndex>",
         BrowseRequest{"0/albums", BrowseFlag::Metadata, 3, 0}},
        // A longer name is another element.
        {"<ObjectIDs>0/albums</ObjectIDs><x:StartingIndexes>9</x:StartingIndexes>", BrowseRequest{}},
        // Values outside the two flags and the ui4 range.
        {"<BrowseFlag>Nope</BrowseFlag>", kInvalidArgs},
        {"<BrowseFlag>browsemetadata</BrowseFlag>", kInvalidArgs},
        {"<BrowseFlag></BrowseFlag>", kInvalidArgs},
        {"<StartingIndex>99999999999999999999</StartingIndex>", kInvalidArgs},
        {"<StartingIndex>4294967296</StartingIndex>", kInvalidArgs},
        {"<RequestedCount>-5</RequestedCount>", kInvalidArgs},
        {"<StartingIndex>-0</StartingIndex>", kInvalidArgs},
        {"<StartingIndex>5.0</StartingIndex>", kInvalidArgs},
        {"<RequestedCount>abc</RequestedCount>", kInvalidArgs},
        {"<RequestedCount>+</RequestedCount>", kInvalidArgs},
        {"<StartingIndex></StartingIndex>", kInvalidArgs},
        {"<StartingIndex>0x10</StartingIndex>", kInvalidArgs},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_action(browse_body(c.arguments)), c.expected) << c.arguments;
}

TEST(DlnaSoapRequest, ArgumentTextIsTrimmedAndUnescaped) {
    EXPECT_EQ(dlna::cds::soap_arg("<a:Name>  &lt;x&gt; &quot;&apos; </a:Name>", "Name"), "<x> \"'");
    EXPECT_EQ(dlna::cds::soap_arg("<Name>&amp;amp; &#38; &nbsp; &lt &</Name>", "Name"), "&amp; &#38; &nbsp; &lt &");
    EXPECT_EQ(dlna::cds::soap_arg("<Name a=\"1>2\">v</Name>", "Name"), "v");
    EXPECT_EQ(dlna::cds::soap_arg("<Name>no end", "Name"), std::nullopt);
    EXPECT_EQ(dlna::cds::soap_arg("<Other>x</Other>", "Name"), std::nullopt);
}

}  // namespace
}  // namespace larkspin
