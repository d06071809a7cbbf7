// Clips of network tracks found through a transport that serves a local folder
// (ffmpeg-made videos, Matroska signatures), and the tokens they are played by.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/netlib/clip_search.hpp"
#include "app/netlib/clip_tokens.hpp"
#include "app/netlib/live_source.hpp"
#include "app/netlib/registry.hpp"
#include "app/preferences/offline.hpp"
#include "support/audio_fixture.hpp"
#include "support/fake_network_backend.hpp"
#include "support/fixture_cache.hpp"
#include "support/network_source_profile.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Builds a small share on disk, serves it through a fake transport and checks which file is chosen
// as a track's clip. Registering a clip gives back its address, the kind of place it was found in
// and a token; resolving needs that token together with the same address, and leads back to the
// source object. The two recipes make a real video and an audio-only file in the same container
// family, so that a file's content, not just its name, decides.
const std::vector<std::vector<std::string>> kClipCommands = {
    {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=0.2:size=32x32:rate=10", "-c:v", "mpeg4",
     "video.mp4"},
    {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "aac", "audio.m4a"},
};

// The static makes the files at most once per process, at the first call. If that fails, the
// failure is recorded in the test that asked first, and later callers get the same empty path.
fs::path clip_fixtures() {
    static const fs::path folder = [] {
        auto made = test::cached_fixture("network-clips", test::recipe_text(kClipCommands), [](const fs::path& dir) {
            // Stops at the first command that fails, so a half-made folder is reported as a
            // failure.
            for (const auto& command : kClipCommands)
                if (!test::run_tool(command, dir)) return false;
            return true;
        });
        EXPECT_TRUE(made) << made.error();
        return made ? *made : fs::path();
    }();
    return folder;
}

// Makes the missing parent folders too. The stream is a temporary, so the file is closed before
// the function returns and a search right after it sees all the bytes.
void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The base fixture is set up first and torn down last, because the share and the audio folder lie
// in its temporary folder. The backend lives as long as the fixture, so a second install brings
// new source objects over the same served files.
class NetworkClipTest : public test::NetworkSourceProfileTest {
protected:
    void SetUp() override {
        NetworkSourceProfileTest::SetUp();
        offline::set_offline(false);
        share = tmp.path() / "share";
        fs::create_directories(share / "Rock");
        serve_folder();
        install({"aaaa-1"});
    }
    void TearDown() override {
        // The offline switch is not part of the fixture, so a test that turned it on must not
        // leave it on for the next one.
        offline::set_offline(false);
        NetworkSourceProfileTest::TearDown();
    }
    // Makes new source objects on each call, even for an id that is already installed. With
    // several ids, `source` ends up as the last one.
    void install(const std::vector<std::string>& ids) {
        std::vector<std::shared_ptr<netlib::LiveNetworkSource>> made;
        for (const auto& id : ids) made.push_back(source = std::make_shared<netlib::LiveNetworkSource>(id, "NAS", backend));
        install_sources(made, tmp.path() / "network-audio");
    }
    void serve_folder() { test::serve_local_folder(*backend, share); }
    void put_video(const std::string& rel) { fs::copy_file(clip_fixtures() / "video.mp4", share / rel); }
    // The four signature bytes are all that makes this file Matroska; the text after them is
    // filler.
    void put_matroska(const std::string& rel) { write_bytes(share / rel, std::string("\x1A\x45\xDF\xA3", 4) + "rest of it"); }

    fs::path share;
    std::shared_ptr<test::FakeNetworkBackend> backend = std::make_shared<test::FakeNetworkBackend>();
    std::shared_ptr<netlib::LiveNetworkSource> source;
};

TEST_F(NetworkClipTest, TheBestClipBesideTheTrackWinsAndItsTokenResolvesToTheSource) {
    write_bytes(share / "Rock/Song.flac", "flac");
    put_video("Rock/Song.MP4");
    put_matroska("Rock/song.webm");
    fs::create_directories(share / "Rock/clips");
    const auto match = netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Rock/Song.flac");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->clip_uri, "lsnet://aaaa-1/Rock/Song.MP4");
    EXPECT_EQ(match->kind, netlib::ClipPlace::Beside);
    EXPECT_TRUE(std::regex_match(match->token, std::regex("[0-9a-f]{32}"))) << match->token;
    EXPECT_EQ(backend->stats.load(), 0);  // the listed size served the MP4 scan
    EXPECT_EQ(netlib::clip_tokens::resolve(match->token, match->clip_uri), source);
    // A token is bound to its own clip: another video from the same folder is refused with it.
    EXPECT_EQ(netlib::clip_tokens::resolve(match->token, "lsnet://aaaa-1/Rock/song.webm"), nullptr);
    std::string wrong = match->token;
    // Changes one digit but keeps the token well formed: an 'a' becomes 'b', and anything else
    // becomes 'a'. The refusal is then about an unknown token, not a malformed one.
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    EXPECT_EQ(netlib::clip_tokens::resolve(wrong, match->clip_uri), nullptr);
}

TEST_F(NetworkClipTest, MatroskaIsKnownByItsSignatureAndClipsFoldersComeNext) {
    write_bytes(share / "Rock/Song.flac", "flac");
    // The first of three files beside the track that have a fitting name but fail on their
    // content, which leaves only the one in the Clips folder.
    write_bytes(share / "Rock/Song.avi", "RIFF....AVI ");
    write_bytes(share / "Rock/Song.mkv", "\x1A\x45\xDF");  // three bytes: too short
    fs::copy_file(clip_fixtures() / "audio.m4a", share / "Rock/Song.m4v");  // no video track
    put_matroska("Rock/Clips/Song.mkv");
    const auto match = netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Rock/Song.flac");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->clip_uri, "lsnet://aaaa-1/Rock/Clips/Song.mkv");
    EXPECT_EQ(match->kind, netlib::ClipPlace::ClipsFolder);
}

TEST_F(NetworkClipTest, AMusicVideoIsItsOwnClipAndNothingIsFoundOffline) {
    put_video("Rock/Live.mp4");
    const auto itself = netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Rock/Live.mp4");
    ASSERT_TRUE(itself);
    EXPECT_EQ(itself->kind, netlib::ClipPlace::TrackItself);
    // The address names another source than the one passed in, so nothing is registered.
    EXPECT_FALSE(netlib::clip_tokens::register_clip(source, "lsnet://bbbb-2/Rock/Live.mp4"));
    offline::set_offline(true);
    // The same call succeeded above, so the offline switch alone makes the difference.
    EXPECT_FALSE(netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Rock/Live.mp4"));
}

// A track that itself lies in a clips folder is only tested as a video: neither
// its own folder nor a clips folder inside it is searched.
TEST_F(NetworkClipTest, ATrackInsideAClipsFolderIsOnlyTestedItself) {
    write_bytes(share / "Rock/clips/Song.flac", "flac");
    put_matroska("Rock/clips/Song.mkv");
    put_matroska("Rock/clips/Clips/Song.mkv");
    netlib::ClipSearchContext context(source);
    EXPECT_FALSE(netlib::find_for_track(context, "Rock/clips", "clips", "Rock/clips/Song.flac", "Song.flac"));
    EXPECT_FALSE(netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Rock/clips/Song.flac"));
    // From the folder above, the same clip is found in its clips folder.
    netlib::ClipSearchContext fresh(source);
    // The share holds no Rock/Song.flac. The search goes by the folder and the track's name, so it
    // still finds the clip.
    const auto found = netlib::find_for_track(fresh, "Rock", "Rock", "Rock/Song.flac", "Song.flac");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, "Rock/clips/Song.mkv");
    EXPECT_EQ(found->second, netlib::ClipPlace::ClipsFolder);
}

TEST_F(NetworkClipTest, TheOldestTokenGoesAtTheLimitAndAllGoWithTheirSource) {
    put_matroska("Song.mkv");
    write_bytes(share / "Song.flac", "flac");
    std::vector<std::string> issued;
    // Runs one time more than the limit, and each round gives a new token for the same clip. With
    // a limit of 3, tokens 0 to 3 would be issued: the last pushes out token 0, and token 1
    // becomes the oldest one left.
    for (std::size_t i = 0; i <= netlib::clip_tokens::kCapacity; ++i) {
        const auto match = netlib::clip_tokens::register_clip(source, "lsnet://aaaa-1/Song.flac");
        ASSERT_TRUE(match);
        issued.push_back(match->token);
    }
    const std::string clip = "lsnet://aaaa-1/Song.mkv";
    EXPECT_EQ(netlib::clip_tokens::resolve(issued.front(), clip), nullptr);
    EXPECT_EQ(netlib::clip_tokens::resolve(issued[1], clip), source);
    // The id stays the same but the source object is new, and tokens of the old object go with it.
    install({"aaaa-1"});  // a reload replaces the source
    EXPECT_EQ(netlib::clip_tokens::resolve(issued.back(), clip), nullptr);
}

}  // namespace
}  // namespace larkspin
