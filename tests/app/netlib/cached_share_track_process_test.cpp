// A share track through the running program: with its copy in the profile's
// network cache it is drawn as a spectrogram and analysed; without one both
// commands refuse it with the coded "network_track_not_cached" error.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/netlib/cache.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/audio_fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Runs the program twice over one temporary home. The first run stays up until profile 1 is active
// and is then stopped, so that library rows and one audio file can be put in place. The second run
// gets both commands, first for the track with a copy and then for the one without. A row and its
// copy are tied together by the track's address alone: the row holds it as its path, and the
// copy's file name is worked out from it.
constexpr const char* kNotCached =
    R"({"kind":"network_track_not_cached","message":"this track is on a network share and is not cached yet",)"
    R"("params":{}})";

// Must name the same data folder that add_share_tracks gives to AppPaths, with the profile's
// number at the end; otherwise the copy is put where the running program does not look.
fs::path profile_dir(const fs::path& home) { return home / "data" / "app.larkspin" / "larkspin" / "profiles" / "1"; }

// Library track rows for `uris`, written through the program's own database
// layer while the program is stopped (its triggers need the program's text
// tokenizer); their ids, in order.
std::vector<std::string> add_share_tracks(const fs::path& home, const std::vector<std::string>& uris) {
    std::vector<std::string> ids;
    auto state = AppState::build(AppPaths::create(home / "data" / "app.larkspin" / "larkspin"));
    EXPECT_TRUE(state) << state.error().to_string();
    // A function that returns a value cannot use ASSERT, so a failure is recorded by EXPECT and a
    // short or empty list goes back; the caller checks its size.
    if (!state || !state::activate_profile(**state, 1)) return ids;
    auto leased = (*state)->profile_pool();
    EXPECT_TRUE(leased);
    if (!leased) return ids;
    auto done = (*leased)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        if (auto made = conn.exec("INSERT INTO library (name, created_at, updated_at) VALUES ('Share', 1, 1)"); !made)
            return made;
        // Read before the loop, because each track insert replaces the connection's last row id.
        const std::int64_t library = conn.last_insert_rowid();
        for (const auto& uri : uris) {
            // The rows differ only in their path. The stored duration is 10 seconds, although the
            // audio made later lasts two.
            if (auto added = conn.execute("INSERT INTO track (library_id, file_path, file_hash, file_size,"
                                          " file_modified, title, duration_ms, added_at, is_available)"
                                          " VALUES (?, ?, 'h', 1, 1, 'Tone', 10000, 1, 1)",
                                          library, uri);
                !added)
                return added;
            ids.push_back(std::to_string(conn.last_insert_rowid()));
        }
        return {};
    });
    EXPECT_TRUE(done) << done.error().message;
    state::deactivate_profile(**state);
    return ids;
}

TEST(CachedShareTrackProcess, ACachedCopyIsDrawnAndAnalysedAndAMissingOneIsRefusedWithItsCode) {
    test::TempDir home;
    {
        test::Program first(test::clean_session_launch(home.path()));
        ASSERT_TRUE(test::wait_for_active_profile(first, home.path(), 1)) << first.report();
        // The first run has to be gone before add_share_tracks opens the same folder itself.
        ASSERT_EQ(first.stop(SIGTERM), 0) << first.report();
    }
    const std::string cached_uri = "lsnet://aaaa-1/Rock/tone.flac";
    // The order matters: ids[0] is the track that gets a copy, ids[1] the one that stays without.
    const auto ids = add_share_tracks(home.path(), {cached_uri, "lsnet://aaaa-1/Rock/other.flac"});
    ASSERT_EQ(ids.size(), 2u);
    const auto& cached = ids[0];
    const auto& uncached = ids[1];
    const fs::path cache = profile_dir(home.path()) / std::string(netlib::cache::kFolderName);
    fs::create_directories(cache);
    const auto name = netlib::cache::cache_name(cached_uri);
    ASSERT_TRUE(name);
    // Two seconds at 44100 Hz give the 88200 frames counted below. The row's 10 seconds would give
    // 107 columns, so 21 shows that the file itself was read.
    ASSERT_TRUE(test::run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "tone.flac", "synth", "2", "sine",
                                "1000"},
                               home.path()));
    // Made under a .flac name first, since sox picks the format from the extension, and only then
    // given its cache name.
    fs::rename(home.path() / "tone.flac", cache / *name);

    test::Program program(test::clean_session_launch(home.path()));
    ASSERT_TRUE(test::wait_for_active_profile(program, home.path(), 1)) << program.report();
    const auto drawn = test::call(home.path(), "track_spectrogram", R"({"trackId":)" + cached + "}",
                                  program.env());
    EXPECT_EQ(drawn.status, 0) << drawn.out << drawn.err;
    // 88200 frames: 21 whole blocks of 4096, one per column.
    EXPECT_EQ(drawn.out.rfind(R"({"sampleRate":44100,"columns":21,"rows":256,)", 0), 0u) << drawn.out.substr(0, 200);
    const auto analysed = test::call(home.path(), "analyze_track", R"({"trackId":)" + cached + "}", program.env());
    EXPECT_EQ(analysed.status, 0) << analysed.out << analysed.err;
    // rfind from position 0 tests for a prefix. The comma after the id keeps track 1 from matching
    // an answer about track 12.
    EXPECT_EQ(analysed.out.rfind(R"({"track_id":)" + cached + ",", 0), 0u) << analysed.out;

    for (const char* command : {"track_spectrogram", "analyze_track"}) {
        const auto refused = test::call(home.path(), command, R"({"trackId":)" + uncached + "}", program.env());
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(refused.out, kNotCached) << command;
    }
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
