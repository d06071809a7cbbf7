// The redirect rule of an HLS stream's client: which redirects it follows, which
// it hands back unfollowed, and where a chain becomes too long.
#include "core/audio/live/hls_feed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace larkspin::live {
namespace {

TEST(HlsRedirectPolicy, FollowsByTheStreamsOwnAddressAndStopsAtTenRequests) {
    struct Case {
        const char* name;
        // Describes the stream's own address, not the redirect's target: the same private target
        // is followed for a private stream and stopped for a public one.
        bool is_public;
        const char* next;
        // Length of the chain of addresses already requested. At nine another request may follow;
        // at ten the redirect fails.
        std::size_t requested;
        std::optional<http::RedirectAction> action;  // none: the redirect fails
    };
    // Rows with one request test the address and scheme rules. The last three test the limit,
    // which holds for private streams too, even where the target alone would be followed.
    const Case cases[] = {
        {"public to public", true, "https://cdn.example.com/live.m3u8", 1, http::RedirectAction::Follow},
        {"public to private", true, "http://192.168.1.20/live.m3u8", 1, http::RedirectAction::Stop},
        {"public to localhost", true, "http://localhost/live.m3u8", 1, http::RedirectAction::Stop},
        {"private to private", false, "http://192.168.1.20/live.m3u8", 1, http::RedirectAction::Follow},
        {"private to public", false, "https://cdn.example.com/live.m3u8", 1, http::RedirectAction::Follow},
        {"not http", false, "ftp://cdn.example.com/live.m3u8", 1, http::RedirectAction::Stop},
        {"nine requested", true, "https://cdn.example.com/live.m3u8", 9, http::RedirectAction::Follow},
        {"ten requested", true, "https://cdn.example.com/live.m3u8", 10, std::nullopt},
        {"ten requested, private", false, "http://192.168.1.20/live.m3u8", 10, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chain repeats one address, since the expected outcomes depend on its length and not
        // on its entries.
        const std::vector<std::string> chain(c.requested, "https://radio.example.com/live.m3u8");
        const auto got = hls_redirect_policy(c.is_public, http::RedirectAttempt{c.next, chain});
        // Stop is a successful answer that leaves the redirect unfollowed, whereas too long a
        // chain is an error with its own text, so the two are checked apart.
        if (c.action) {
            ASSERT_TRUE(got) << got.error();
            EXPECT_EQ(*got, *c.action);
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), "too many redirects");
        }
    }
}

}  // namespace
}  // namespace larkspin::live
