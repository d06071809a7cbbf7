// A library track whose file has gone, played through the running program's
// bridge: its data folder is laid out beforehand by the program's own code and
// signed in to the companion-server stand-in, and the program then streams the
// linked server copy to a private sound server.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/base/paths.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/companion_media.hpp"
#include "support/companion_server.hpp"
#include "support/first_start.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs one program against a fake server and a fake sound sink, all sharing one temporary folder.
// SetUp works in a fixed order: the server starts first because the sign-in stores its address,
// the data folder is filled next, and the program is launched last so that it finds both ready.
// The test then sends a command from outside and polls two independent witnesses, the server's
// request log and the player's reported state.
class ServerCopyProcess : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "peer");
        fs::create_directories(dir.path() / "media");
        fs::copy_file(test::companion_media_fixtures() / "song.flac", dir.path() / "media" / "song.flac");
        peer = std::make_unique<test::CompanionServer>(dir.path() / "peer", dir.path() / "media");
        ASSERT_FALSE(peer->base().empty());
        // Ties server track r1 to the copied song.flac; the remote_track row and the link written
        // later use the same id.
        ASSERT_TRUE(peer->control("world", R"({"media_tracks":{"r1":{"file":"song.flac","content_length":true}}})"));
        prepare_data_folder();
        program = std::make_unique<test::Program>(dir.path());
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
    }

    // The program pointer is still null when an assertion ended SetUp early, hence the check.
    // Otherwise a SIGTERM must lead to exit status 0.
    void TearDown() override {
        if (program) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << program->report();
        }
    }

    // The folder the program will use, with its profile, the sign-in and a
    // library track linked to server track r1 whose file is not there.
    void prepare_data_folder() {
        // Has to be the folder the program derives from the root it is given, or it would start
        // without the seeded rows.
        const fs::path data_root = dir.path() / "data" / std::string(paths::kAppIdentifier) / "larkspin";
        auto seeded = test::seed_data_root(data_root, test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(data_root));
        ASSERT_TRUE(built) << built.error().to_string();
        auto state = *built;
        ASSERT_TRUE(state::ensure_active_profile(*state));
        credential_store::ValueSeal seal(credential_store::CredentialStore::open_owner_only(data_root));
        test::sign_in(*state, seal, test::CompanionSignIn{peer->base()});
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        // Nothing here creates the music folder, so this path cannot be opened, although the track
        // row below says is_available = 1.
        const std::string missing = (dir.path() / "music" / "gone.flac").string();
        // Stops at the first insert that fails and hands back its error. Library and remote track
        // come before the track, and the link comes last because it names both 7 and r1.
        auto written = (*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            for (const char* sql :
                 {"INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Music', 1, 1)",
                  "INSERT INTO remote_track (remote_id, title, artist, cached_at, suffix, duration_ms) "
                  "VALUES ('r1', 'Song', 'Artist', 1, 'flac', 4000)"})
                if (auto done = conn.execute(sql); !done) return done;
            if (auto done = conn.execute(
                    "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title,"
                    " duration_ms, added_at, is_available, pinyin) VALUES (7, 1, ?, 'h', 1, 1, 'Gone', 4000, 1, 1, '')",
                    missing);
                !done)
                return done;
            // The preference is local_first, so the stream is reached with the local file still
            // being the preferred source.
            return conn.execute(
                "INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status,"
                " playback_preference, confirmed_at, verified_at) VALUES (7, 'r1', 'exact_full_hash', ?,"
                " 'confirmed', 'local_first', 1, 1)",
                std::string(64, 'a'));
        });
        ASSERT_TRUE(written) << written.error().message;
    }

    // A match at offset 0 makes this a prefix test. Each call scans the whole request log again,
    // so an early request is still found by a later poll.
    bool streamed() {
        for (const auto& line : peer->request_lines())
            if (line.rfind("GET /api/v2/stream/", 0) == 0) return true;
        return false;
    }
    std::string player_state() { return test::call(dir.path(), "player_get_state", "{}").out; }
    // Both searches use one answer, so state and track belong to the same moment. The text match
    // relies on id being the first key of current_track; the closing comma keeps 7 from matching
    // 70.
    bool plays_track_seven() {
        const auto s = player_state();
        return s.find(R"("state":"playing")") != std::string::npos &&
               s.find(R"("current_track":{"id":7,)") != std::string::npos;
    }

    // Members are destroyed in reverse order: program, server, folder, then the sound server, so
    // nothing loses what it depends on while still alive.
    test::PulseDaemon pulse{{test::NullSink{"alpha", "Alpha"}}};
    test::TempDir dir;
    std::unique_ptr<test::CompanionServer> peer;
    std::unique_ptr<test::Program> program;
};

TEST_F(ServerCopyProcess, AMissingLibraryFilePlaysFromItsLinkedServerCopy) {
    const auto played =
        test::call(dir.path(), "player_play_tracks", R"({"sourceType":"album","trackIds":[7],"startIndex":0})");
    ASSERT_EQ(played.status, 0) << played.out << played.err;
    // A null answer only shows that the command was accepted; the waits below establish that sound
    // is really being played.
    EXPECT_EQ(played.out, "null");
    EXPECT_TRUE(test::wait_until([&] { return streamed(); }, 10s)) << program->report();
    EXPECT_TRUE(test::wait_until([&] { return plays_track_seven(); }, 10s)) << player_state();
}

}  // namespace
}  // namespace larkspin
