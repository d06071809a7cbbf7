// The interface's description of a source read, validated and normalised, and
// the connection test's answers that need no server.
#include <gtest/gtest.h>

#include <string>

#include "app/netlib/validation.hpp"
#include "app/preferences/offline.hpp"
#include "core/wire/codec.hpp"

namespace larkspin {
namespace {

using netlib::NetworkSourceInput;

// Fills only the four text fields, so root, username, password and allow_plain_http keep their
// defaults. Tests that need one of those set it on the returned value.
NetworkSourceInput input(std::string kind, std::string endpoint, std::string share = "", std::string name = "") {
    NetworkSourceInput in;
    in.kind = std::move(kind);
    in.endpoint = std::move(endpoint);
    in.share = std::move(share);
    in.name = std::move(name);
    return in;
}

TEST(NetworkSourceInputRecord, ReadsWithTheDefaultsOfItsOptionalKeys) {
    const auto read = wire::from_json<NetworkSourceInput>(
        R"({"kind":"smb","name":"NAS","endpoint":"server","allow_plain_http":true})");
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->share, "");
    EXPECT_EQ(read->root, "");
    EXPECT_FALSE(read->username);
    EXPECT_FALSE(read->password);
    EXPECT_FALSE(read->allow_plain_http);  // the snake-case key is not the record's

    // An optional key may be left out, but null is a different matter: share is a plain string and
    // refuses it, while password can be absent and reads null as just that.
    EXPECT_FALSE(wire::from_json<NetworkSourceInput>(R"({"kind":"smb","name":"NAS","endpoint":"s","share":null})"));
    const auto no_password =
        wire::from_json<NetworkSourceInput>(R"({"kind":"smb","name":"NAS","endpoint":"s","password":null})");
    ASSERT_TRUE(no_password);
    EXPECT_FALSE(no_password->password);
    // The array form goes by position. Seven values are enough for the eight-field record, but
    // four are not, even though the object form above may leave root, username and password out.
    // The error names the full count of eight.
    EXPECT_TRUE(wire::from_json<NetworkSourceInput>(R"(["smb","NAS","server","music","",null,null])"));
    const auto short_array = wire::from_json<NetworkSourceInput>(R"(["smb","NAS","server","music"])");
    ASSERT_FALSE(short_array);
    EXPECT_NE(short_array.error().find("struct NetworkSourceInput with 8 elements"), std::string::npos)
        << short_array.error();
}

TEST(NetworkSourceValidation, NormalisesEachKindOrRefusesItWithItsText) {
    // endpoint_or_error holds the normalised endpoint when the input is accepted and the error's
    // text when it is refused. The share and name columns are compared only for accepted input.
    struct Case {
        NetworkSourceInput in;
        std::string endpoint_or_error;
        std::string share;
        std::string name;
    };
    const Case cases[] = {
        {input("SMB", "nas"), "unsupported source kind: SMB", "", ""},
        {input("smb", "smb://nas/music"), "the address is a host name or an IP address, with the share in its own field", "", ""},
        {input("smb", "nas", " /Music/ "), "nas:445", "Music", "Music"},
        {input("smb", "nas", "music", " Shelf "), "nas:445", "music", "Shelf"},
        {input("smb", "nas"), "nas:445", "", "nas:445"},
        {input("webdav", "http://nas/dav/"), "plain-http-not-accepted", "", ""},
        {input("webdav", "https://NAS/dav/?x=1#top"), "https://nas/dav", "", "https://nas/dav"},
        {input("webdav", "https://nas/"), "https://nas", "", "https://nas"},
        {input("webdav", "ftp://nas/"), "not an http(s) address", "", ""},
        {input("webdav", "https://ann:pw@nas/"), "the address must not contain credentials", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.kind + " " + c.in.endpoint);
        const auto source = netlib::source_from_input(c.in);
        // A wrong outcome fails either way: an unexpected refusal compares its text with an
        // endpoint, and an unexpected success compares its endpoint with an error text.
        if (!source) {
            EXPECT_EQ(source.error().display(), c.endpoint_or_error);
            continue;
        }
        EXPECT_EQ(source->endpoint, c.endpoint_or_error);
        EXPECT_EQ(source->share, c.share);
        EXPECT_EQ(source->name, c.name);
        EXPECT_EQ(source->id, 0);
        EXPECT_EQ(source->uuid.size(), 36u);
        // In the 36-character form with groups of 8-4-4-4-12, index 14 is the first digit of the
        // third group, which gives the UUID version; 4 is the random kind.
        EXPECT_EQ(source->uuid[14], '4');
    }
}

TEST(NetworkSourceValidation, CredentialsAreTrimmedOrDroppedButPasswordsKeptAsTyped) {
    auto in = input("smb", "nas", "music");
    in.username = "   ";
    in.password = "  ";
    auto source = netlib::source_from_input(in);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->username);
    // Only an empty password counts as absent. Spaces may be part of a real one, so they are not
    // trimmed as the username's are.
    EXPECT_EQ(source->password, "  ");
    in.username = " ann ";
    in.password = "";
    source = netlib::source_from_input(in);
    EXPECT_EQ(source->username, "ann");
    EXPECT_FALSE(source->password);
    // The uuid is made anew by each conversion, so the same input converted twice does not give
    // the same source identity.
    EXPECT_NE(netlib::source_from_input(in)->uuid, source->uuid);
}

TEST(NetworkSourceValidation, FolderPathsBecomeSafePathsInsideTheSource) {
    // A null folder marks a path that must be refused, which keeps it apart from "", the valid
    // result for "/" and "///". Outer blanks and slashes are stripped and backslashes turned, but
    // an empty, "." or ".." segment inside the path is an error.
    const std::pair<const char*, const char*> cases[] = {
        {"\\Music\\Rock\\", "Music/Rock"}, {" /Jazz/ ", "Jazz"}, {"", ""}, {"///", ""}, {"/", ""},
        {" \\Music\\Albums\\ ", "Music/Albums"},
        {"a/../b", nullptr},               {"a//b", nullptr},      {"./a", nullptr},
    };
    for (const auto& [root, folder] : cases) {
        SCOPED_TRACE(root);
        const auto normalised = netlib::normalize_folder_path(root);
        if (folder == nullptr) {
            ASSERT_FALSE(normalised);
            EXPECT_EQ(netlib::connection_test_result(tl::unexpected(normalised.error())).detail,
                      "this folder path is not valid");
        } else {
            EXPECT_EQ(normalised.value(), folder);
        }
    }
}

TEST(NetworkConnectionTest, FailuresNeedingNoServerBecomeCodesAndTexts) {
    struct Case {
        NetworkSourceInput in;
        std::string json;
    };
    // Kind, host and share are all acceptable here, so the folder path is the only thing left to
    // refuse.
    auto bad_root = input("smb", "nas", "music");
    bad_root.root = "a/../b";
    // Plain HTTP has a code of its own and no detail; the other refusals share "protocol" and
    // differ by text. The empty share is refused here although source_from_input accepts it.
    const Case cases[] = {
        {input("SMB", "nas"), R"({"ok":false,"code":"protocol","detail":"unsupported source kind: SMB","entries":null})"},
        {input("webdav", "http://nas/dav/"), R"({"ok":false,"code":"plain-http","detail":null,"entries":null})"},
        {input("smb", "nas", ""), R"({"ok":false,"code":"protocol","detail":"the name of the share is missing","entries":null})"},
        {bad_root, R"({"ok":false,"code":"protocol","detail":"this folder path is not valid","entries":null})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(wire::to_json(netlib::test_input(c.in)), c.json);
    }
    offline::set_offline(true);
    EXPECT_EQ(wire::to_json(netlib::test_input(input("smb", "127.0.0.1", "music"))),
              R"({"ok":false,"code":"offline","detail":"offline mode is enabled","entries":null})");
    // Offline mode answers before the transport is built: a source that could not
    // be built is not reported for its own fault.
    netlib::NetworkSource unbuildable;
    unbuildable.kind = "smb";
    unbuildable.endpoint = "nas:445";
    const auto probed = netlib::connection_test_task(unbuildable, "");
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().kind, netlib::NetError::Kind::Offline);
    // The switch is not part of the source or the call, so it has to be cleared by hand. The same
    // source then fails for its empty share, which shows that the offline answer had come first.
    offline::set_offline(false);
    const auto built = netlib::connection_test_task(unbuildable, "");
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().display(), "the name of the share is missing");
}

}  // namespace
}  // namespace larkspin
