// Lyrics of a companion-server track through the running program: a profile
// signed in to the companion stand-in, asked with `larkspin call`, answers the
// lyrics the server keeps for the track.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/companion_server.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

// Headless and without a session bus, so the program keeps its secrets in the
// data folder's owner-only file, where the test writes the sign-in.
test::Launch headless_launch(const fs::path& home) {
    return test::program_launch(
        home, test::program_env(home, {}, {"LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=",
                                           "DBUS_SESSION_BUS_ADDRESS="}));
}

// Whether the program answers with profile 1 active before it ends or 30 s pass.
bool wait_for_profile(test::Program& program, const fs::path& home) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!program.wait_for_address(0ms).empty() &&
            test::call(home, "get_app_info", "{}", program.env()).out.find("\"active_profile_id\":1}") !=
                std::string::npos)
            return true;
        if (program.exit_status()) return false;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Binds the program's first profile to `server`, with the secrets sealed in the
// owner-only store that the program itself made on its first start.
void sign_in_first_profile(const fs::path& home, const test::CompanionServer& server) {
    test::ScopedEnv no_bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    auto state = AppState::build(AppPaths::create(data_root(home)));
    ASSERT_TRUE(state) << state.error().to_string();
    ASSERT_TRUE(state::activate_profile(**state, 1));
    auto seal = std::make_shared<credential_store::ValueSeal>(
        credential_store::CredentialStore::open_owner_only(data_root(home)));
    test::sign_in(**state, *seal, test::CompanionSignIn{server.base()});
    state::deactivate_profile(**state);
}

TEST(CompanionLyricsProcess, AServerTracksLyricsComeFromTheSignedInServer) {
    test::TempDir home;
    fs::create_directories(home.path() / "peer");
    test::CompanionServer server(home.path() / "peer");
    ASSERT_FALSE(server.base().empty());
    {
        test::Program first(headless_launch(home.path()));
        ASSERT_TRUE(wait_for_profile(first, home.path())) << first.report();
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    sign_in_first_profile(home.path(), server);
    server.plan(R"({"GET /api/v2/tracks/t%201/lyrics": [{"bearer": true, "json": {"structuredLyrics": [
        {"synced": true, "line": [{"start": 1000, "value": "from the server"}]}]}}]})");

    test::Program program(headless_launch(home.path()));
    ASSERT_TRUE(wait_for_profile(program, home.path())) << program.report();
    const auto answer = test::call(home.path(), "fetch_remote_lyrics",
                                   R"({"remoteTrackId":"t 1","artist":"Ann","title":"Song","durationMs":215000,)"
                                   R"("trackId":7})",
                                   program.env());
    EXPECT_EQ(answer.status, 0) << answer.out << answer.err;
    EXPECT_EQ(answer.out, R"({"track_id":7,"content":"[00:01.00]from the server","format":"lrc","source":"api"})");
    // The program's own sync runs beside it; the lyrics were asked for once.
    const auto lines = server.request_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GET /api/v2/tracks/t%201/lyrics"), 1);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
