// The media loopback as the clip commands see it: one address per process, the
// form-encoded clip address, and refusals over curl.
#include "app/library/media/media_loopback.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "platform/runtime/runtime.hpp"
#include "support/session_bus.hpp"

namespace larkspin::library::media_loopback {
namespace {

// Starts a real loopback, takes the address it hands out, and builds clip addresses on it that
// curl then requests. The second test needs no server, since clip_url works on strings alone.
// Declaration order matters in the first: locals are destroyed in reverse, so the loopback goes
// before the threads are joined, and the runtime goes last.
TEST(MediaLoopback, StartsOnceAndRefusesWithoutTheTokenOrAGrant) {
    runtime::Runtime runtime{1, 1};  // outlives the jobs and the loopback
    std::mutex jobs_mutex;
    std::vector<std::jthread> jobs;  // outlive the loopback
    MediaLoopback loopback(runtime.io_context(), [&](std::function<void()> job) {
        std::lock_guard lock(jobs_mutex);
        jobs.emplace_back(std::move(job));
    });
    const auto first = loopback.ensure_started();
    ASSERT_TRUE(first);
    EXPECT_TRUE(std::regex_match(*first, std::regex(R"(http://127\.0\.0\.1:[0-9]+/media\?token=[0-9a-f]{64})")))
        << *first;
    EXPECT_EQ(loopback.ensure_started(), first);

    const std::string ungranted = clip_url(*first, "lsnet://nas/A B/Song.mp4", "0123456789abcdef0123456789abcdef");
    // The token ends the address, so everything after the six characters of "token=" is the token.
    const std::string token = first->substr(first->find("token=") + 6);
    std::string wrong = ungranted;
    wrong.replace(wrong.find(token), 64, std::string(64, '0'));
    // The single quotes keep the shell from acting on the & in the address.
    auto status = [](const std::string& url) {
        return test::shell_output("curl -s --max-time 20 -o /dev/null -w '%{http_code}' '" + url + "'")
            .value_or("<failed>");
    };
    EXPECT_EQ(status(wrong), "403");
    EXPECT_EQ(status(*first + "&grant=y"), "403");
    EXPECT_EQ(status(ungranted), "403");
}

TEST(MediaLoopback, ClipAddressesAreFormEncoded) {
    // Form encoding turns a space into + and ~ into %7E, but leaves * as it is.
    EXPECT_EQ(clip_url("http://127.0.0.1:9/media?token=t", "lsnet://nas-1/A B/x*y~z.mp4", "ab12"),
              "http://127.0.0.1:9/media?token=t&locator=lsnet%3A%2F%2Fnas-1%2FA+B%2Fx*y%7Ez.mp4&grant=ab12");
}

}  // namespace
}  // namespace larkspin::media_loopback
