// A plain station opened over HTTP on the loopback address: its redirects
// follow the station's redirect rule, nine at most.
#include "core/audio/live/http_station.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/http_peers.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::live {
namespace {

TEST(HttpStation, NineRedirectsAreFollowedTheTenthFailsTheOpen) {
    test::TempDir dir;
    test::PythonHttpPeer peer(dir.path());
    ASSERT_FALSE(peer.base().empty()) << "python3 test server did not start";
    const StationOpener open = http_station_opener({});
    struct Case {
        int redirects;
        bool opens;
    };
    for (const Case c : {Case{9, true}, Case{10, false}}) {
        const std::string url = peer.base() + "/redirect/" + std::to_string(c.redirects) + "/bytes/4000";
        auto opened = open(url, [](std::optional<std::string>) {}, {}, 0);
        EXPECT_EQ(opened.has_value(), c.opens) << c.redirects;
        if (!c.opens && !opened) {
            EXPECT_NE(opened.error().find("too many redirects"), std::string::npos) << opened.error();
        }
    }
}

}  // namespace
}  // namespace larkspin::live
