// The artwork server: which addresses find a registered cover, and the same
// answers over a real loopback connection with curl.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "core/base/thread_name.hpp"
#include "platform/media_controls/artwork_request.hpp"
#include "platform/media_controls/artwork_server.hpp"
#include "support/line_socket.hpp"
#include "support/process_memory.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::media_controls {
namespace {

namespace fs = std::filesystem;

// Writes cover files into a temporary directory, registers them and checks what a request gets
// back, first by calling resolve_request directly and then through curl against a running
// ArtworkServer. The direct tests use the fixture's own registry, while the server tests that need
// a cover add it through server->registry(). The last two tests shorten the exchange limit before
// starting the server, then hold a connection open without sending on it.
class ArtworkFiles : public ::testing::Test {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before its path is handed to add().
    fs::path file(const std::string& relative, const std::string& bytes) {
        const auto p = tmp.path() / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    test::TempDir tmp;
    ArtworkRegistry registry;
};

TEST_F(ArtworkFiles, OnlyRegisteredNamesUnderTheArtworkPathAreServed) {
    ASSERT_EQ(registry.add(file("a/abc.jpg", "JPEG")), "abc.jpg");
    // Lies on disk beside a registered cover but is not registered itself, so being in the same
    // directory must not be enough.
    file("a/other.jpg", "never announced");
    registry.add(file("a/Cover.PNG", "PNG"));
    registry.add(file("a/cover", "RAW"));
    registry.add(file("a/cover.tiff", "TIFF"));
    registry.add(file("a/a\\b.jpg", "BACKSLASH"));
    registry.add(file("a/gone.jpg", "GONE"));
    // Removed after registering: the name is still known but its bytes can no longer be read,
    // which must give no answer.
    fs::remove(tmp.path() / "a/gone.jpg");

    struct Case {
        const char* url;
        std::optional<std::string> bytes;
        std::string type;
    };
    // The query is ignored when looking up the name, so abc.jpg?size=2 finds abc.jpg. The
    // backslash name was registered above, so its refusal comes from the form of the address and
    // not from an unknown name.
    const Case cases[] = {
        {"/artwork/abc.jpg?size=2", "JPEG", "image/jpeg"},
        {"/artwork/Cover.PNG", "PNG", "image/png"},
        {"/artwork/cover", "RAW", "application/octet-stream"},
        {"/artwork/cover.tiff", "TIFF", "application/octet-stream"},
        {"/artwork/", std::nullopt, ""},
        {"/artwork", std::nullopt, ""},
        {"/Artwork/abc.jpg", std::nullopt, ""},
        {"/artwork/../abc.jpg", std::nullopt, ""},
        {"/artwork/a/b.jpg", std::nullopt, ""},
        {"/artwork/a\\b.jpg", std::nullopt, ""},
        {"/artwork/other.jpg", std::nullopt, ""},
        {"/artwork/gone.jpg", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto got = resolve_request(registry, c.url);
        // Must stop the test on a mismatch, because *c.bytes is read below whenever an answer came
        // back.
        ASSERT_EQ(got.has_value(), c.bytes.has_value()) << c.url;
        if (!got) continue;
        EXPECT_EQ(got->bytes, *c.bytes) << c.url;
        EXPECT_EQ(got->content_type, c.type) << c.url;
    }
}

TEST_F(ArtworkFiles, TheLaterOfTwoFilesWithOneNameWins) {
    registry.add(file("a/cover.jpg", "FIRST"));
    registry.add(file("b/cover.jpg", "SECOND"));
    EXPECT_EQ(resolve_request(registry, "/artwork/cover.jpg")->bytes, "SECOND");
    // A path without a file name registers nothing.
    EXPECT_EQ(registry.add(tmp.path() / "a/"), std::nullopt);
}

TEST_F(ArtworkFiles, TheServerAnswersOnLoopbackWithTheFileOrNotFound) {
    const auto server = ArtworkServer::start();
    ASSERT_TRUE(server);
    server->registry().add(file("a/abc.jpg", "JPEG BYTES"));
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
    // Gives the body, a space, the status, a space and the content type. An empty 404 without a
    // type therefore reads " 404 ".
    auto fetch = [&](const std::string& curl_args) {
        return test::shell_output("curl -s -o - -w ' %{http_code} %{content_type}' " + curl_args).value_or("<failed>");
    };
    EXPECT_EQ(fetch(base + "/artwork/abc.jpg?size=2"), "JPEG BYTES 200 image/jpeg");
    // The method is not looked at.
    EXPECT_EQ(fetch("-X POST -d x=1 " + base + "/artwork/abc.jpg"), "JPEG BYTES 200 image/jpeg");
    EXPECT_EQ(fetch(base + "/artwork/none.jpg"), " 404 ");
    // Without --path-as-is curl would resolve the ".." itself and ask for /abc.jpg.
    EXPECT_EQ(fetch(base + "/artwork/../abc.jpg --path-as-is"), " 404 ");
}

TEST_F(ArtworkFiles, AClientThatSendsNothingDoesNotHoldTheServerForever) {
    const base::ShortenedWait limit(artwork_exchange_limit(), std::chrono::milliseconds(500));
    const auto server = ArtworkServer::start();
    ASSERT_TRUE(server);
    server->registry().add(file("a/abc.jpg", "JPEG"));
    // A connection that never sends a request occupies the one serving thread.
    const test::LineSocket idle(server->port());
    ASSERT_TRUE(idle.connected());
    // Can only be answered once the idle connection's 500 ms are up, as idle stays open to the end
    // of the test. The 30 seconds keep a stuck server from hanging the test.
    const auto answer = test::shell_output("curl -s --max-time 30 -o - -w ' %{http_code}' http://127.0.0.1:" +
                                           std::to_string(server->port()) + "/artwork/abc.jpg");
    EXPECT_EQ(answer, "JPEG 200");
}

// Threads of this process named as the server's.
int artwork_threads() {
    // Linux keeps only 15 characters of a thread name, so the full name would not match.
    return static_cast<int>(test::threads_named(base::kernel_thread_name("larkspin-artwork-http")));
}

// The last owner's end does not wait for an exchange under way (here a client
// that connects and never asks): the server goes at once, and its thread ends
// by itself when the client's time is up.
TEST_F(ArtworkFiles, GoingDoesNotWaitForAClientBeingServed) {
    using namespace std::chrono_literals;
    // Longer than the 2 s allowed below: after the 200 ms sleep about 3.8 s remain, so an end that
    // waited for the client would be noticed.
    const base::ShortenedWait limit(artwork_exchange_limit(), 4s);
    const int before = artwork_threads();
    auto server = ArtworkServer::start();
    ASSERT_TRUE(server);
    ASSERT_EQ(artwork_threads(), before + 1);
    const test::LineSocket idle(server->port());
    ASSERT_TRUE(idle.connected());
    std::this_thread::sleep_for(200ms);  // the serving thread takes the connection

    const auto started = std::chrono::steady_clock::now();
    server.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the server's end waited for the client";
    EXPECT_TRUE(test::wait_until([&] { return artwork_threads() == before; }, 10s))
        << "the server's thread did not end";
}

}  // namespace
}  // namespace larkspin::media_controls
