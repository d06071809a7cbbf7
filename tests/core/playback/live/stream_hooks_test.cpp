/*
 * Tests the two hooks that tie a live stream's HTTP client to the player. One judges each redirect
 * from the chain of addresses requested so far and from whether the station is public. The other
 * writes title announcements into the timeshift buffer as marks, which the reader meets when it
 * gets to the bytes they were made at.
 */
#include "core/playback/live/stream_hooks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/public_url.hpp"

namespace larkspin::live {
namespace {

// The chain of a request that has been redirected `redirects` times so far.
std::vector<std::string> requested_chain(std::size_t redirects) {
    // The station's own address counts as the first entry, so the chain is one longer than the
    // number of redirects: 2 redirects give 3 addresses.
    std::vector<std::string> chain{"https://radio.example.com/stream"};
    for (std::size_t i = 1; i <= redirects; ++i) chain.push_back("https://edge" + std::to_string(i) + ".example.com/");
    return chain;
}

TEST(RedirectPolicyHook, NineRedirectsAreFollowedTheTenthFails) {
    // The limit must hold for both kinds of station, as it does not depend on where the redirect
    // leads.
    for (bool public_only : {true, false}) {
        const auto hook = redirect_policy_hook(public_only);
        for (std::size_t done = 0; done < 9; ++done) {
            const auto chain = requested_chain(done);
            auto decision = hook(RedirectAttempt{"https://next.example.com/", chain});
            ASSERT_TRUE(decision) << done;
            EXPECT_EQ(*decision, RedirectAction::Follow) << done;
        }
        // Running out of redirects is an error with a text, unlike a forbidden target, which is a
        // valid decision to stop.
        const auto chain = requested_chain(9);  // ten addresses requested
        auto tenth = hook(RedirectAttempt{"https://next.example.com/", chain});
        ASSERT_FALSE(tenth);
        EXPECT_EQ(tenth.error(), "too many redirects");
    }
}

TEST(RedirectPolicyHook, PublicStationsStayPublicLocalStationsGoAnywhereOverHttp) {
    struct Case {
        const char* station;
        const char* next;
        RedirectAction action;
    };
    const Case cases[] = {
        {"https://radio.example.com/live", "http://192.168.1.10/stream", RedirectAction::Stop},
        {"https://radio.example.com/live", "http://x.local/stream", RedirectAction::Stop},
        {"https://radio.example.com/live", "http://[fe80::1]/stream", RedirectAction::Stop},
        {"https://radio.example.com/live", "http://localhost:8000/", RedirectAction::Stop},
        {"https://radio.example.com/live", "https://cdn.example.net/live.mp3", RedirectAction::Follow},
        {"http://93.184.216.34/live", "http://10.0.0.2/", RedirectAction::Stop},
        {"http://192.168.1.5:8000/live", "http://192.168.1.20:8000/live", RedirectAction::Follow},
        {"http://192.168.1.5:8000/live", "http://nas.local/radio", RedirectAction::Follow},
        {"http://192.168.1.5:8000/live", "https://radio.example.com/", RedirectAction::Follow},
        {"http://192.168.1.5:8000/live", "ftp://192.168.1.20/live", RedirectAction::Stop},
        {"http://192.168.1.5:8000/live", "file:///etc/passwd", RedirectAction::Stop},
    };
    for (const auto& c : cases) {
        // The station client sets the flag from the station's own address.
        const auto hook = redirect_policy_hook(text::is_public_http_url(c.station));
        // A chain of one address keeps the redirect limit out of play, so only the target decides.
        const std::vector<std::string> chain{c.station};
        auto decision = hook(RedirectAttempt{c.next, chain});
        ASSERT_TRUE(decision) << c.station << " -> " << c.next;
        EXPECT_EQ(*decision, c.action) << c.station << " -> " << c.next;
    }
}

TEST(TitleMarkHook, RecordsEachAnnouncementAtTheLiveEdge) {
    auto buffer = std::make_shared<Timeshift>();
    // The hook shares ownership of the buffer, which the end of the test relies on.
    auto hook = title_mark_hook(buffer);
    buffer->push(std::vector<std::uint8_t>(10, 1));
    hook("Artist - First");
    buffer->push(std::vector<std::uint8_t>(10, 2));
    hook(std::nullopt);
    buffer->push(std::vector<std::uint8_t>(10, 3));

    std::vector<std::uint8_t> out(10);
    // Reads exactly the 10 bytes pushed before the first title, which makes its mark due; the
    // second one, at byte 20, needs another 10.
    ASSERT_TRUE(buffer->read(out, std::chrono::milliseconds(1)));
    auto first = buffer->take_pending();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "Artist - First");
    ASSERT_TRUE(buffer->read(out, std::chrono::milliseconds(1)));
    auto second = buffer->take_pending();
    ASSERT_TRUE(second);
    // A mark without a title is still a mark: take_pending() returns a value, and only the title
    // within it is empty.
    EXPECT_EQ(second->title, std::nullopt);

    // The hook holds the buffer until it is dropped.
    std::weak_ptr<Timeshift> watch = buffer;
    buffer.reset();
    EXPECT_FALSE(watch.expired());
    // Dropping the hook releases the last reference.
    hook = nullptr;
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace larkspin::live
