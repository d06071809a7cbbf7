// The clip commands through the command table, on a real profile database, with
// clips made by ffmpeg, the web view's asset scope and a fake companion server.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "library/library_fixture.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/remote/remote_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/library/media/clip_lookup.hpp"
#include "app/library/media/clip_probe.hpp"
#include "app/preferences/offline.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/scanner/clips/clip_fixtures.hpp"
#include "platform/assets/asset_table.hpp"
#include "platform/context/app_context.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// Companion server whose reply the test sets in advance: a URL, an empty optional for "no clip",
// or an error text. It counts the calls and keeps the last id asked, so a test can show when the
// server was left alone.
class FakeClipServer : public library::clips::ClipProbe {
public:
    tl::expected<std::optional<std::string>, std::string> fetch_clip(const std::string& remote_track_id) override {
        ++calls;
        asked = remote_track_id;
        return answer;
    }
    std::atomic<int> calls{0};
    std::string asked;
    tl::expected<std::optional<std::string>, std::string> answer = std::optional<std::string>("https://srv/clip");
};

// Leaves the process-wide offline flag as it found it.
struct OfflineFor {
    // The old value is read in the initialiser, before the body overwrites it. Guards can
    // therefore nest: an offline(true) inside an online(false) puts false back when its block
    // ends.
    explicit OfflineFor(bool on) : before(offline::is_offline()) { offline::set_offline(on); }
    ~OfflineFor() { offline::set_offline(before); }
    bool before;
};

// Fixture with the three groups of clip commands registered, an application context that carries
// the asset scope, and an album folder on disk. The helpers write real files as well as rows,
// because the commands look at both.
class ClipCommandsTest : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_clip_commands(h.table);
        commands::register_remote_clip_commands(h.table);
        commands::register_track_clip_commands(h.table);
        // The scope starts from folders that do not exist, so the test's files lie outside it. A
        // file found in scope later was let in by a command.
        auto ctx = context::build_app_context(assets::interface_assets(),
                                              context::ScopeFolders{"/nonexistent/data", "/nonexistent/state"});
        ASSERT_TRUE(ctx) << ctx.error();
        context = *ctx;
        // The application and the fixture share one context, so in_scope reads the same scope that
        // the commands change.
        h.app->context = context;
        made = clip_fixtures::made_files();
        album = tmp.path() / "music" / "Album";
        fs::create_directories(album);
        lib = library("Music");
    }

    // Creates the file and its row together. The content is no real audio; what counts for these
    // tests is that the file exists under that name.
    std::int64_t local_track(const std::string& name) {
        std::ofstream(album / name) << "audio";
        return track(lib, std::nullopt, (album / name).string());
    }
    // Copies a ready-made clip into the album under a chosen name. The name decides which track it
    // belongs to, as Song.mp4 does for Song.flac.
    void video(const std::string& made_name, const std::string& name) { fs::copy_file(made / made_name, album / name); }

    // The path is put between quotes without escaping, so names given here must not contain
    // characters that JSON has to escape.
    std::string local_answer(const std::string& name, const std::string& origin) {
        return R"({"kind":"local","localPath":")" + (album / name).string() + R"(","origin":")" + origin + R"("})";
    }

    bool in_scope(const std::string& name) {
        return context->config.security.asset_scope.is_allowed((album / name).string());
    }

    // has_clip is pasted into the SQL as text instead of being bound, so that a test can pass
    // "NULL" for "not known" besides "0" and "1".
    void remote_track(const std::string& id, const std::string& has_clip) {
        run("INSERT INTO remote_track (remote_id, title, cached_at, has_clip) VALUES (?, 't', 1, " + has_clip + ")",
            id);
    }
    // Links a local track to a remote id. The remote_track row may be added later, or left out
    // altogether.
    void link(std::int64_t local_id, const std::string& remote_id, const std::string& status = "confirmed") {
        run("INSERT INTO remote_track_link (local_track_id, remote_track_id, method, verified_full_hash, status,"
            " confirmed_at, verified_at) VALUES (?, ?, 'exact_full_hash', ?, ?, 1, 1)",
            local_id, remote_id, std::string(64, 'a'), status);
    }
    // probe tells the command whether it may ask the server when the stored has_clip does not
    // settle the question.
    Answer remote_clip(const std::string& id, bool probe) {
        return h.call("get_remote_track_clip",
                      R"({"remoteTrackId":")" + id + R"(","probe":)" + (probe ? "true" : "false") + "}");
    }

    std::shared_ptr<framework::AppContext> context;
    fs::path made;
    fs::path album;
    std::int64_t lib = 0;
};

TEST_F(ClipCommandsTest, LibraryTrackClips) {
    const auto plain = local_track("Plain.flac");
    const auto song = local_track("Song.flac");
    // Two clips match Song.flac. The mp4 is expected to win, and the mkv must then stay out of the
    // scope.
    video("video.mkv", "Song.mkv");
    video("video.mp4", "Song.mp4");
    const auto share = track(lib, std::nullopt, "lsnet://nas-1/Album/Song.flac");

    // An unknown track id is answered with null, just like a track without a clip, and not with an
    // error.
    EXPECT_TRUE(Succeeds(h.call("get_track_clip", R"({"trackId":999})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_track_clip", R"({"trackId":)" + std::to_string(plain) + "}"), "null"));
    // Checked before the call as well, to show that asking for the clip is what lets the file into
    // the scope.
    EXPECT_FALSE(in_scope("Song.mp4"));
    EXPECT_TRUE(Succeeds(h.call("get_track_clip", R"({"trackId":)" + std::to_string(song) + "}"),
                         local_answer("Song.mp4", "sibling")));
    // Only the clip joins the scope, not its folder.
    EXPECT_TRUE(in_scope("Song.mp4"));
    EXPECT_FALSE(in_scope("Song.mkv"));
    EXPECT_FALSE(in_scope("Song.flac"));
    // No network source is registered for the profile.
    EXPECT_TRUE(Succeeds(h.call("get_track_clip", R"({"trackId":)" + std::to_string(share) + "}"), "null"));

    state::deactivate(*state);
    // The same request that succeeded above now fails, because there is no active profile to look
    // the track up in.
    EXPECT_FALSE(h.call("get_track_clip", R"({"trackId":)" + std::to_string(song) + "}").ok);
}

TEST_F(ClipCommandsTest, AClipTheScopeRefusesIsStillAnswered) {
    auto& logs = LogCapture::instance();
    const auto before = logs.count("could not allow a clip in the asset scope");
    // Without a context there is no scope to add the clip to. The answer must still come, and the
    // trouble is only logged.
    h.app->context = nullptr;
    const auto song = local_track("Song.flac");
    fs::create_directories(album / "clips");
    std::ofstream(album / "clips" / "Song.webm", std::ios::binary) << "\x1A\x45\xDF\xA3 webm";
    // The clip lies in a "clips" folder beside the track and not next to it, so its origin is
    // clips_dir instead of sibling.
    EXPECT_TRUE(Succeeds(h.call("get_track_clip", R"({"trackId":)" + std::to_string(song) + "}"),
                         local_answer("clips/Song.webm", "clips_dir")));
    EXPECT_EQ(logs.count("could not allow a clip in the asset scope"), before + 1);
}

TEST_F(ClipCommandsTest, RemoteTrackClips) {
    auto server = std::make_shared<FakeClipServer>();
    // Holds the whole test online whatever the flag was before. The inner blocks go offline for
    // single calls.
    const OfflineFor online(false);

    // A confirmed, available linked copy with a clip wins, even offline.
    const auto linked = local_track("Song.flac");
    video("video.mp4", "Song.m4v");
    link(linked, "r-linked");
    // has_clip is 0 here, yet the clip beside the linked local file is answered, so the local copy
    // is looked at before the server's word.
    remote_track("r-linked", "0");
    {
        const OfflineFor offline(true);
        EXPECT_TRUE(Succeeds(remote_clip("r-linked", true), local_answer("Song.m4v", "sibling")));
    }
    // A linked copy missing on disk leaves it to the server side.
    const auto gone = local_track("Gone.flac");
    // Only the file goes; the track row and the confirmed link stay. The link alone must not count
    // as a local copy.
    fs::remove(album / "Gone.flac");
    link(gone, "r-gone");
    remote_track("r-gone", "1");
    // has_clip is 1, so the server clip is reported without a probe and before a companion server
    // is registered.
    EXPECT_TRUE(Succeeds(remote_clip("r-gone", false), R"({"kind":"server"})"));

    remote_track("r-zero", "0");
    remote_track("r-unknown", "NULL");
    // No companion server signed in.
    EXPECT_TRUE(Succeeds(remote_clip("r-unknown", true), "null"));

    // From here on the commands can find a server. Before this, the same probe of r-unknown had
    // nobody to ask and gave null.
    h.app->state->manage<library::clips::ClipProbe>(server);
    EXPECT_TRUE(Succeeds(remote_clip("r-gone", true), R"({"kind":"server"})"));
    EXPECT_TRUE(Succeeds(remote_clip("r-zero", true), "null"));
    EXPECT_TRUE(Succeeds(remote_clip("r-unknown", false), "null"));
    EXPECT_TRUE(Succeeds(remote_clip("r-missing", false), "null"));
    // None of the four requests above needed the server: 1 and 0 are final even with probe on, and
    // the other two came without permission to probe.
    EXPECT_EQ(server->calls, 0);
    // An unknown has_clip together with probe is the combination that asks the server. Its URL is
    // not passed on; the answer only says that the clip is on the server.
    EXPECT_TRUE(Succeeds(remote_clip("r-unknown", true), R"({"kind":"server"})"));
    EXPECT_EQ(server->asked, "r-unknown");
    // The same track is asked about again and the new reply counts, so the earlier yes was not
    // kept as the final word.
    server->answer = std::optional<std::string>();
    EXPECT_TRUE(Succeeds(remote_clip("r-unknown", true), "null"));
    // A server error fails the command with the server's own text and is not turned into "no
    // clip".
    server->answer = tl::unexpected(std::string("ticket refused"));
    EXPECT_TRUE(Fails(remote_clip("r-unknown", true), R"("ticket refused")"));
    {
        const OfflineFor offline(true);
        // Offline, even a clip known to be on the server is answered with null, while the linked
        // local file above was still served.
        EXPECT_TRUE(Succeeds(remote_clip("r-gone", false), "null"));
    }
    // The three calls are the probes of r-unknown that got a URL, nothing and an error.
    EXPECT_EQ(server->calls, 3);
}

// Breaks one condition at a time: the file is deleted, the link is stale, the track is marked
// unavailable, or there is no link. Only r-kept meets them all.
TEST_F(ClipCommandsTest, LinkedLocalFileIsAConfirmedAvailableCopyOnDisk) {
    const auto kept = local_track("Kept.flac");
    link(kept, "r-kept");
    const auto gone = local_track("Gone.flac");
    fs::remove(album / "Gone.flac");
    link(gone, "r-gone");
    link(local_track("Stale.flac"), "r-stale", "stale");
    const auto hidden = local_track("Hidden.flac");
    // The file is still on disk, so it is the row's flag alone that rules this copy out.
    run("UPDATE track SET is_available = 0 WHERE id = ?", hidden);
    link(hidden, "r-hidden");

    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"r-kept", (album / "Kept.flac").string()},
        {"r-gone", std::nullopt},
        {"r-stale", std::nullopt},
        {"r-hidden", std::nullopt},
        {"r-none", std::nullopt},
    };
    for (const auto& [remote_id, expected] : cases) {
        auto found = library::clips::links::linked_local_file(pool(), remote_id);
        // Having no usable copy is a normal result, an empty optional, and must not appear as an
        // error.
        ASSERT_TRUE(found) << remote_id;
        EXPECT_EQ(*found, expected) << remote_id;
    }
}

TEST_F(ClipCommandsTest, ClipGainFollowsTheEngine) {
    auto [tx, rx] = audio::command_channel();
    // The test and the engine share this state, so setting a field here changes what the command
    // sees without sending the engine a command.
    auto playback = std::make_shared<audio::PlaybackState>();
    h.app->state->manage(std::make_shared<audio::AudioEngine>(std::move(tx), playback, audio::EngineHooks{}));
    const auto song = local_track("Song.flac");
    // A stored gain of -6 dB is a factor of 10^(-6/20), about 0.501, which is the value expected
    // once track gain is in use.
    run("UPDATE track SET rg_track_gain_db = -6.0 WHERE id = ?", song);
    const std::string args = R"({"trackId":)" + std::to_string(song) + R"(,"remote":false})";

    // With both switches off the stored -6 dB is ignored and the clip plays at full level.
    EXPECT_TRUE(Succeeds(h.call("get_clip_gain", args), "1.0"));
    playback->normalize = true;
    // Normalising alone gives 0.707, not the 0.501 of the stored gain, so the two settings stay
    // distinguishable.
    EXPECT_TRUE(Succeeds(h.call("get_clip_gain", args), "0.707"));
    // Switched off again so that the next figure comes from the stored gain only.
    playback->normalize = false;
    playback->replaygain_enabled = true;
    playback->replaygain_mode = 1;  // track gain
    const auto stored = h.call("get_clip_gain", args);
    ASSERT_TRUE(stored.ok) << stored.json;
    // Compared as a number with a tolerance, since the exact digits of the converted decibel value
    // do not matter.
    EXPECT_NEAR(std::stod(stored.json), 0.501, 0.001);
    // The server's track uses no stored gains, and neither does a closed profile.
    EXPECT_TRUE(Succeeds(h.call("get_clip_gain", R"({"trackId":)" + std::to_string(song) + R"(,"remote":true})"),
                         "1.0"));
    state::deactivate(*state);
    // A closed profile gives the neutral gain here, where get_track_clip fails in the same
    // situation.
    EXPECT_TRUE(Succeeds(h.call("get_clip_gain", args), "1.0"));
}

}  // namespace
}  // namespace larkspin::test
