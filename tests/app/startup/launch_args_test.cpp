// What the player does with a launch's arguments: a hand-over is taken over, and
// launches that arrive close together become one play list.
#include "app/startup/launch_args.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/external_playback/fixture.hpp"
#include "app/external_playback/opened_batch.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/single_instance/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::startup::launch_args {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Paths = std::vector<fs::path>;
using OpenedFiles = external_playback::launch_args::OpenedFiles;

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
    // Three launches from two folders, each naming its files relative to its own;
    // b is named twice, so it plays twice.
    handle(app, Args{"larkspin", "b.flac"}, player.dir.path() / "one");
    handle(app, Args{"larkspin", "C.mp3", "--minimized"}, player.dir.path() / "two");
    handle(app, Args{"larkspin", "a.flac", "../one/b.flac"}, player.dir.path() / "two");
    ASSERT_EQ(jobs.size(), 1U);  // one task for the batch
    jobs[0]();

    EXPECT_EQ(player.one_load().path, b);
    ASSERT_TRUE(player.services->files->snapshot());
    EXPECT_EQ(player.services->files->snapshot()->items, (Paths{b, b, a, c}));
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

TEST_F(LaunchHandling, TheOwnLaunchResolvesItsFilesAgainstItsCurrentDirectory) {
    fs::create_directories(player.dir.path() / "own");
    std::ofstream(player.dir.path() / "own/a.flac") << "x";
    // No current directory could be read: the relative name stays relative and
    // names nothing here.
    handle_own_launch(app, single_instance::HandOver{"", {"larkspin", "a.flac"}});
    EXPECT_TRUE(jobs.empty());

    handle_own_launch(app, single_instance::HandOver{(player.dir.path() / "own").string(), {"larkspin", "a.flac"}});
    EXPECT_EQ(jobs.size(), 1U);
    EXPECT_TRUE(opened->pending().quiet_for(std::chrono::steady_clock::now()));
}

}  // namespace
}  // namespace larkspin::startup::launch_args
