// Lyrics of a companion-server track through the running program: a profile
// signed in to the companion stand-in, asked with `larkspin call`, answers the
// lyrics the server keeps for the track.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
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

fs::path data_root(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin"; }

// Headless and without a session bus, so the program keeps its secrets in the
// data folder's owner-only file, where the test writes the sign-in.
test::Launch headless_launch(const fs::path& home) {
    return test::program_launch(
        home, test::program_env(home, {}, {"LARKSPIN_", "DISPLAY=", "WAYLAND_DISPLAY=", "GDK_BACKEND=",
                                           "DBUS_SESSION_BUS_ADDRESS="}));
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
        ASSERT_TRUE(test::wait_for_active_profile(first, home.path(), 1)) << first.report();
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    sign_in_first_profile(home.path(), server);
    server.plan(R"({"GET /api/v2/tracks/t%201/lyrics": [{"bearer": true, "json": {"structuredLyrics": [
        {"synced": true, "line": [{"start": 1000, "value": "from the server"}]}]}}]})");

    test::Program program(headless_launch(home.path()));
    ASSERT_TRUE(test::wait_for_active_profile(program, home.path(), 1)) << program.report();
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
