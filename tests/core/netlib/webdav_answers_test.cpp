// The WebDAV backend against a server whose answers go wrong in chosen ways
// (support/peers/http_peer.py): listings with odd hrefs, ranges ignored or
// misplaced, redirect chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "core/netlib/webdav_backend.hpp"
#include "share_files.hpp"
#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::netlib {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
// statement, so the file is complete on return.
void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Builds one listing entry. The href goes in unescaped and unchecked, so a test can pass any odd
// form, and a size is written even for a collection.
std::string entry(const std::string& href, bool collection, int size) {
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (collection ? "<D:collection/>" : "") + "</D:resourcetype><D:getcontentlength>" + std::to_string(size) +
           "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

std::string multistatus(const std::string& entries) {
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + entries + "</D:multistatus>";
}

// The peer and its directory are built once and shared by all tests of the suite, which only read
// from them. A test picks the kind of wrong answer through the route it puts in the backend's base
// address.
class WebDavAnswersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir();
        const auto& root = dir_->path();
        test_share::put_file(root / "a.flac", test_share::pattern(1000, 7));
        // The entries cover one href form each: the folder itself under another host, an absolute
        // path, a relative path, a name with an escaped slash, and a deeper path with query and
        // fragment. Only the second, third and fifth are expected back as children.
        write_text(root / "listing",
                   multistatus(entry("http://other.example:81/multistatus/listing/", true, 0) +
                               entry("/multistatus/listing/A%20b.flac", false, 5) +
                               entry("multistatus/listing/Sub/", true, 99) +
                               entry("/multistatus/listing/a%2Fb.flac", false, 1) +
                               entry("/multistatus/listing/deep/er/c.mp3?x=1#y", false, 3)));
        write_text(root / "renamed", multistatus(entry("/multistatus/RENAMED/", true, 0) + entry("/multistatus/renamed/x.ogg", false, 2)));
        write_text(root / "empty", multistatus(""));
        // The first 120 characters end inside the resourcetype tag, just after the href, so the
        // document breaks off with its response element still open.
        write_text(root / "cut", multistatus(entry("/multistatus/cut/a", false, 1)).substr(0, 120));
        peer_ = new test::PythonHttpPeer(root);
    }
    static void TearDownTestSuite() {
        // The server is stopped before the directory it was given is removed.
        delete peer_;
        delete dir_;
    }
    // A fatal failure here keeps the test body from running against a peer that has no address.
    void SetUp() override { ASSERT_FALSE(peer_->base().empty()) << "the python peer did not start"; }

    // The final true permits plain HTTP; without it, creating a backend for an http address is
    // refused.
    static std::unique_ptr<WebDavBackend> at(const std::string& route) {
        auto made = WebDavBackend::create(peer_->base() + route, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(made);
        return std::move(*made);
    }

    static inline test::TempDir* dir_ = nullptr;
    static inline test::PythonHttpPeer* peer_ = nullptr;
};

TEST_F(WebDavAnswersTest, ChildrenAreNamedByTheirLastDecodedSegmentWhateverTheHrefForm) {
    auto listed = at("/multistatus")->list_folder("listing");
    ASSERT_TRUE(listed) << listed.error().display();
    std::vector<std::string> names;
    for (const auto& e : *listed) names.push_back(e.name);
    // "a/b.flac" is missing: its href decodes to a name containing a slash, which cannot be a
    // single child of the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"A b.flac", "Sub", "c.mp3"}));
    EXPECT_EQ((*listed)[0].size, 5u);
    EXPECT_TRUE((*listed)[1].is_dir);
    EXPECT_EQ((*listed)[1].size, 0u) << "a folder's size is 0 whatever the server says";

    // The first entry is the folder under another spelling.
    auto renamed = at("/multistatus")->list_folder("renamed");
    ASSERT_TRUE(renamed);
    ASSERT_EQ(renamed->size(), 1u);
    EXPECT_EQ(renamed->front().name, "x.ogg");
}

TEST_F(WebDavAnswersTest, EmptyCutAndNonDavAnswersFailWithTheirTexts) {
    EXPECT_EQ(at("/multistatus")->stat("empty").error(), NetError::protocol("empty answer"));
    EXPECT_EQ(at("/multistatus")->list_folder("cut").error(), NetError::protocol("the listing was cut short"));
    EXPECT_EQ(at("/file")->probe().error(), NetError::protocol("this address does not speak WebDAV"));
}

TEST_F(WebDavAnswersTest, RangesMustStartWhereTheyWereAsked) {
    const auto all = test_share::pattern(1000, 7);
    // A server that ignores the range can still serve a read from offset 0, since the wanted 100
    // bytes are the first of its 1000. From offset 10, as in the next line, the same answer is
    // refused.
    EXPECT_EQ(at("/norange")->read_range("a.flac", 0, 100).value(), std::vector<std::uint8_t>(all.begin(), all.begin() + 100));
    EXPECT_EQ(at("/norange")->read_range("a.flac", 10, 5).error(), NetError::protocol("this server does not support byte ranges"));
    EXPECT_EQ(at("/wrongrange")->read_range("a.flac", 10, 5).error(), NetError::protocol("wrong byte range in the answer"));
    EXPECT_EQ(at("/norangeheader")->read_range("a.flac", 10, 5).error(), NetError::protocol("wrong byte range in the answer"));
    // Asking for 100 bytes at 990 of 1000 is no error: the 10 that exist are returned.
    EXPECT_EQ(at("/file")->read_range("a.flac", 990, 100).value(), std::vector<std::uint8_t>(all.end() - 10, all.end()));
    EXPECT_EQ(at("/status")->read_range("503", 0, 1).error(), NetError::unreachable("server error 503"));
}

TEST_F(WebDavAnswersTest, FourRedirectsAreFollowedAndAFifthIsNot) {
    EXPECT_EQ(at("/redirect/4/file")->read_range("a.flac", 0, 3).value().size(), 3u);
    // The redirect that is not followed becomes the answer itself, so its status 302 is what the
    // error reports.
    EXPECT_EQ(at("/redirect/5/file")->read_range("a.flac", 0, 3).error(), NetError::protocol("unexpected answer 302"));
}

}  // namespace
}  // namespace larkspin::netlib
