// Serving a granted clip from a network share: who is refused, the ranges and
// their headers, the bytes read back chunk by chunk, and what a share that
// changes under a playing clip does to its body. The transport answers from a
// local folder.
#include "app/library/media/share_clip_route.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/netlib/clip_tokens.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/netlib/timed_calls.hpp"
#include "app/preferences/offline.hpp"
#include "support/fake_network_backend.hpp"
#include "support/network_source_profile.hpp"

namespace larkspin::library::media_loopback {
namespace {

namespace fs = std::filesystem;
namespace server = ::larkspin::media_loopback;

// A little over two chunks of Matroska, so that a whole read takes three.
std::string matroska_bytes() {
    std::string bytes("\x1A\x45\xDF\xA3", 4);
    // The alphabet repeats every 26 bytes and 1048576 leaves a remainder of 22 when divided by 26,
    // so a chunk read from the wrong chunk's offset gives visibly different letters.
    for (std::size_t i = 0; bytes.size() < 2 * 1048576 + 1000; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

std::string header(const server::MediaAnswer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    // A marker instead of an empty result lets the range table expect a missing header like any
    // other value.
    return "<none>";
}

// Fixture with one share holding a track and a clip of the same stem. SetUp ends with a request in
// granted that serve_media accepts; tests copy it, spoil one part, or change the share beneath it.
// Calling install() again invalidates that grant, so a test that goes on must register the clip
// anew.
class ShareClipRoute : public test::NetworkSourceProfileTest {
protected:
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        offline::set_offline(false);
        share = tmp.path() / "share";
        fs::create_directories(share / "Rock");
        std::ofstream(share / "Rock/Song.flac") << "flac";
        std::ofstream(share / "Rock/Song.mkv", std::ios::binary) << clip;
        test::serve_local_folder(*backend, share);
        // Must come before register_clip, which needs the source that install() creates.
        install();
        const auto match = netlib::clip_tokens::register_clip(source, "lsnet://nas-1/Rock/Song.flac");
        ASSERT_TRUE(match);
        // The locator is the clip's own address from the match, not the track's that was
        // registered.
        granted = {match->clip_uri, match->token, std::nullopt, false};
    }
    void TearDown() override { NetworkSourceProfileTest::TearDown(); }

    void install() {
        // A new source object each time, under the same id and over the same backend. Handlers set
        // on the backend therefore reach a source that is already installed.
        source = std::make_shared<netlib::LiveNetworkSource>("nas-1", "NAS", backend);
        install_sources({source});
    }
    server::MediaRequest with_range(std::optional<std::string> range) const {
        auto request = granted;
        request.range = std::move(range);
        return request;
    }
    // Every chunk of the body until it ends; the error text when it fails.
    static std::string drain(server::MediaBody& body) {
        std::string out;
        for (;;) {
            auto chunk = body.next_chunk();
            // The error is added after the bytes already received, so one comparison checks both
            // how much arrived and why it stopped.
            if (!chunk) return out + "<" + chunk.error() + ">";
            if (chunk->empty()) return out;
            out.append(chunk->begin(), chunk->end());
        }
    }

    const std::string clip = matroska_bytes();
    fs::path share;
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    std::shared_ptr<netlib::LiveNetworkSource> source;
    server::MediaRequest granted;
};

TEST_F(ShareClipRoute, OnlyAGrantedLocatorIsServed) {
    auto no_locator = granted;
    no_locator.locator.clear();
    auto other_grant = granted;
    other_grant.grant = std::string(32, '0');
    auto other_locator = granted;
    // The grant was obtained with this very track locator, but it covers the clip that was found
    // for it.
    other_locator.locator = "lsnet://nas-1/Rock/Song.flac";
    for (const auto& request : {no_locator, other_grant, other_locator})
        EXPECT_EQ(serve_media(request).status, 403u) << request.locator << " " << request.grant;
    install();  // a reload replaces the source: its grants end with it
    EXPECT_EQ(serve_media(granted).status, 403u);
}

TEST_F(ShareClipRoute, RangesAnswerTheirBytesWithTheirHeaders) {
    const std::uint64_t size = clip.size();
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::optional<std::string> range;
        unsigned status;
        std::uint64_t first;
        std::uint64_t length;
        std::string content_range;
    };
    // The clip is 2098152 bytes long, so "bytes=-4" means 2098148 to 2098151. The open range
    // starts six bytes before the first chunk's length and runs for 1049582 bytes, more than one
    // chunk. A list of several ranges is answered with the whole clip, status 200 and no
    // content-range.
    const std::vector<Case> cases = {
        {std::nullopt, 200, 0, size, "<none>"},
        {"bytes=5-9", 206, 5, 5, "bytes 5-9" + total},
        {"bytes=-4", 206, size - 4, 4, "bytes " + std::to_string(size - 4) + "-" + std::to_string(size - 1) + total},
        {"bytes=1048570-", 206, 1048570, size - 1048570,
         "bytes 1048570-" + std::to_string(size - 1) + total},
        {"bytes=0-1,4-5", 200, 0, size, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range.value_or("no range"));
        auto answer = serve_media(with_range(c.range));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.content_length, c.length);
        EXPECT_EQ(header(answer, "content-type"), "video/x-matroska");
        EXPECT_EQ(header(answer, "accept-ranges"), "bytes");
        EXPECT_EQ(header(answer, "content-range"), c.content_range);
        ASSERT_TRUE(answer.body);
        EXPECT_EQ(drain(*answer.body), clip.substr(c.first, c.length));
    }
    // The last byte is at size - 1, so a range starting at size holds nothing.
    const auto past = serve_media(with_range("bytes=" + std::to_string(size) + "-"));
    EXPECT_EQ(past.status, 416u);
    EXPECT_EQ(header(past, "content-range"), "bytes */" + std::to_string(size));
    EXPECT_EQ(past.body, nullptr);
}

TEST_F(ShareClipRoute, AShareThatChangesEndsTheAnswerOrTheBody) {
    // The sources reloaded while the clip plays.
    auto answer = serve_media(granted);
    ASSERT_EQ(answer.status, 200u);
    // One chunk is taken first, so the reload falls in the middle of the clip.
    ASSERT_TRUE(answer.body->next_chunk());
    install();
    // No further bytes come out, although more than a chunk was still to be read.
    EXPECT_EQ(drain(*answer.body), "<the sources changed>");

    // The file shrank after its size was read.
    install();
    // The install above ended the earlier grant, so a new token is needed; the clip's locator
    // stays the same.
    const auto match = netlib::clip_tokens::register_clip(source, "lsnet://nas-1/Rock/Song.flac");
    ASSERT_TRUE(match);
    granted.grant = match->token;
    answer = serve_media(granted);
    ASSERT_EQ(answer.status, 200u);
    // Cut to exactly one chunk after the answer fixed its length: the first chunk still arrives
    // whole and the next one reports the loss.
    fs::resize_file(share / "Rock/Song.mkv", 1048576);
    EXPECT_EQ(drain(*answer.body), clip.substr(0, 1048576) + "<the clip on the share is shorter than it was>");

    // A read that fails ends the body with the failure's code.
    answer = serve_media(granted);
    // Set after serve_media has answered, so the failure meets the body and not the answer.
    backend->on_read = [](std::string_view, std::uint64_t, std::uint64_t) -> netlib::NetResult<std::vector<std::uint8_t>> {
        return tl::unexpected(netlib::NetError::auth("no"));
    };
    EXPECT_EQ(drain(*answer.body), "<auth>");

    // Gone from the share, or the share does not answer.
    fs::remove(share / "Rock/Song.mkv");
    EXPECT_EQ(serve_media(granted).status, 404u);
    // The file is gone by now as well, but a share that cannot be asked must give 502, not 404.
    backend->on_stat = [](std::string_view) -> netlib::NetResult<netlib::RemoteEntry> {
        return tl::unexpected(netlib::NetError::unreachable("connection refused"));
    };
    EXPECT_EQ(serve_media(granted).status, 502u);
}

TEST(VideoContentType, ComesFromTheExtensionInAnyCase) {
    // The last two rows have no extension in their final part: a dot in a folder name does not
    // count, nor does a bare name spelled like an extension.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
        {"lsnet://a/x.mp4", "video/mp4"},        {"lsnet://a/x.M4V", "video/mp4"},
        {"lsnet://a/x.Mov", "video/quicktime"},  {"lsnet://a/x.mkv", "video/x-matroska"},
        {"lsnet://a/x.WEBM", "video/webm"},      {"lsnet://a/x.avi", std::nullopt},
        {"lsnet://a/x.mp4/clip", std::nullopt},  {"lsnet://a/mp4", std::nullopt},
    };
    for (const auto& [locator, type] : cases) EXPECT_EQ(video_content_type(locator), type) << locator;
}

}  // namespace
}  // namespace larkspin::library::media_loopback
