// The arguments of a launch as the player sees them: which name a hand-over file
// and which name files to play, and how launches that arrive close together
// become one play list.
#include "app/startup/launch_args.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/external_playback/fixture.hpp"
#include "app/external_playback/opened_batch.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::startup::launch_args {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Paths = std::vector<fs::path>;
using OpenedFiles = external_playback::launch_args::OpenedFiles;

TEST(LaunchArgs, NormalisationIsLexical) {
    const std::pair<const char*, const char*> cases[] = {
        {"/music/./x/../a.flac", "/music/a.flac"},
        {"/music//a.flac", "/music/a.flac"},
        {"/music/album/", "/music/album"},
        {"/../a.flac", "/../a.flac"},  // nothing above the root to remove
        {"a/../../b.flac", "../b.flac"},
        {"../../b.flac", "../../b.flac"},  // a ".." never removes another
        {"./a.flac", "a.flac"},
    };
    for (const auto& [given, normal] : cases) EXPECT_EQ(normalize_path(given), fs::path(normal)) << given;
}

TEST(LaunchArgs, FileLocationsBecomeLocalPaths) {
    const std::pair<const char*, std::optional<fs::path>> cases[] = {
        {"file:///music/a%20b.flac", "/music/a b.flac"},
        {"file://localhost/music/a.flac", "/music/a.flac"},
        {"file://LocalHost/music/a.flac", "/music/a.flac"},
        {"file:///music/%C3%A4.flac?x=1#frag", "/music/\xC3\xA4.flac"},
        {"file://server/share/a.flac", std::nullopt},  // no paths on other machines here
        {"file://localhost", std::nullopt},
        {"file:///music/a%2.flac", std::nullopt},
        {"file:///music/a%zz.flac", std::nullopt},
        {"file:///music/a.flac%00.txt", std::nullopt},  // would name a.flac where the system reads it
    };
    for (const auto& [url, path] : cases) EXPECT_EQ(file_url_path(url), path) << url;
}

TEST(LaunchArgs, TheFirstHandoffFlagNamesTheFile) {
    const std::optional<fs::path> cwd = fs::path("/home/u");
    struct Case {
        Args args;
        std::optional<fs::path> working_dir;
        std::optional<fs::path> handoff;
    };
    const Case cases[] = {
        {{"larkspin", "a.flac"}, cwd, std::nullopt},
        {{"larkspin", "a.flac", "--handoff"}, cwd, std::nullopt},  // last: no hand-over
        {{"larkspin", "--handoff", "h.json", "a.flac"}, cwd, "/home/u/h.json"},
        {{"larkspin", "--handoff", "/tmp/h.json", "--handoff", "x.json"}, cwd, "/tmp/h.json"},
        {{"larkspin", "--handoff", "h.json"}, std::nullopt, "h.json"},  // no folder: stays relative
        {{"larkspin", "--HANDOFF", "h.json"}, cwd, std::nullopt},
        {{"--handoff", "h.json"}, cwd, std::nullopt},  // the program path is not an argument
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(find_handoff(c.args, c.working_dir), c.handoff);
    }
    EXPECT_EQ(working_dir_from(""), std::nullopt);
    EXPECT_EQ(working_dir_from("/home/u"), cwd);
}

TEST(LaunchArgs, FilesAreTheExistingPathsThatAreNotOptions) {
    test::TempDir dir;
    const auto music = dir.path() / "music";
    fs::create_directories(music / "album");
    std::ofstream(music / "b.flac") << "x";
    std::ofstream(music / "a b.mp3") << "x";
    std::ofstream(music / "-dash.flac") << "x";
    const Args args{"larkspin",
                    "--minimized",
                    "b.flac",
                    "missing.flac",
                    "",
                    "-dash.flac",
                    "./x/../album",
                    "file://" + (music / "a%20b.mp3").string(),
                    "file://elsewhere" + (music / "b.flac").string(),
                    "b.flac",
                    "--handoff"};
    EXPECT_EQ(collect_files(args, music), (Paths{music / "b.flac", music / "album", music / "a b.mp3", music / "b.flac"}));
    // Another working directory resolves the relative names elsewhere; the
    // location stays where it points.
    EXPECT_EQ(collect_files(args, dir.path()), Paths{music / "a b.mp3"});
}

struct LaunchHandling : ::testing::Test {
    test::ExternalPlayer player;
    framework::AppHandle app;
    std::vector<std::function<void()>> jobs;
    std::shared_ptr<OpenedFiles> opened;

    LaunchHandling() {
        app.state = std::make_shared<framework::ManagedState>();
        opened = std::make_shared<OpenedFiles>(player.services,
                                               [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        app.state->manage(opened);
    }
};

TEST_F(LaunchHandling, LaunchesCloseTogetherPlayAsOneSortedList) {
    const auto b = player.make_audio("one/b.flac", "B");
    const auto c = player.make_audio("two/C.mp3", "C");
    const auto a = player.make_audio("two/a.flac", "A");
    // Three launches from two folders, each naming its file relative to its own.
    handle(app, Args{"larkspin", "b.flac"}, player.dir.path() / "one");
    handle(app, Args{"larkspin", "C.mp3", "--minimized"}, player.dir.path() / "two");
    handle(app, Args{"larkspin", "a.flac", "../one/b.flac"}, player.dir.path() / "two");
    ASSERT_EQ(jobs.size(), 1U);  // one task for the batch
    jobs[0]();

    EXPECT_EQ(player.one_load().path, b);
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_EQ(player.services->files->snapshot()->items, (Paths{b, a, c}));
}

TEST_F(LaunchHandling, AHandOverIsTakenOverAndTheLaunchsFilesAreNot) {
    const auto a = player.make_audio("a.flac", "A");
    const auto b = player.make_audio("b.flac", "B");
    std::ofstream(player.dir.path() / "h.json") << R"([1,[")" + b.string() + R"("],0,0,true])";
    handle(app, Args{"larkspin", "--handoff", "h.json", a.string()}, player.dir.path());
    ASSERT_EQ(jobs.size(), 1U);
    EXPECT_FALSE(opened->pending().quiet_for(std::chrono::steady_clock::now()));  // a.flac not queued
    jobs[0]();
    EXPECT_EQ(player.one_load().path, b);

    // Without the player's services registered a launch changes nothing.
    framework::AppHandle bare;
    bare.state = std::make_shared<framework::ManagedState>();
    handle(bare, Args{"larkspin", a.string()}, std::nullopt);
    EXPECT_EQ(jobs.size(), 1U);
}

}  // namespace
}  // namespace larkspin::startup::launch_args
