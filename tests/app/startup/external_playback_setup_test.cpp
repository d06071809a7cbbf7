// The player's handling of files from outside as start-up wires it: a real data
// root with an active profile, an engine over a real command channel, and the
// services, the player actions and the analytics hooks installed by start-up's
// own calls. Files named at launch that are library tracks replace the library
// queue; outside files play as the external-files queue, which next and the end
// of a track step through while the library queue stays as it was.
#include "app/audio/sources/library_load.hpp"
#include "app/startup/external_playback_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "../state/state_fixture.hpp"
#include "app/audio/analytics/services.hpp"
#include "app/audio/sources/file_load.hpp"
#include "app/external_playback/services.hpp"
#include "app/external_playback/synthetic_ids.hpp"
#include "app/player_actions/steps.hpp"
#include "app/queue/detached_queues.hpp"
#include "app/startup/launch_args.hpp"
#include "app/startup/player_actions_setup.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/audio/playback_state.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::file_load;

class ExternalPlaybackSetup : public ::testing::Test {
protected:
    void SetUp() override {
        test::LogCapture::instance();
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        pool = state->profile_pool()->pool;
        app->state = std::make_shared<framework::ManagedState>();
        app->events = framework::EventBus::create();
        app->runtime = std::make_shared<runtime::Runtime>(1, 2);
        app->state->manage(state);
        // Start-up's order: the queues and hooks, the engine, the services, the actions.
        startup::install_detached_queues(*app);
        auto [tx, rx] = audio::command_channel();
        decoder = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        app->state->manage(engine);
        startup::install_external_playback(app, state);
        startup::install_player_actions(*app);
        test::run_sql(*pool, "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }
    void TearDown() override { app->runtime->shutdown(); }

    fs::path audio_file(const std::string& name) {
        const auto file = dir.path() / name;
        std::ofstream(file) << "x";
        return file;
    }
    void add_library_track(std::int64_t id, const fs::path& file) {
        test::run_sql(*pool, "INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, "
                             "duration_ms, added_at, is_available) VALUES (" +
                                 std::to_string(id) + ", 1, '" + file.string() + "', 'h" + std::to_string(id) +
                                 "', 1, 0, 'Song', 1000, 0, 1)");
    }
    std::string queue_rows() {
        return test::text_of(*pool, "SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM queue_item "
                                    "ORDER BY position)")
            .value_or("");
    }
    // The next command the decoder is sent, waiting for the launch's task.
    std::optional<audio::AudioCmd> next_command() { return decoder->recv_for(std::chrono::seconds(10)); }

    test::DataRoot root;
    test::TempDir dir;
    std::shared_ptr<AppState> state;
    std::shared_ptr<db::Pool> pool;
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<audio::CommandReceiver> decoder;
};

TEST_F(ExternalPlaybackSetup, LibraryFilesNamedAtLaunchReplaceTheLibraryQueue) {
    const auto a = audio_file("a.flac");
    const auto b = audio_file("b.flac");
    add_library_track(11, a);
    add_library_track(12, b);
    startup::launch_args::handle(*app, Args{"larkspin", b.string(), a.string()}, std::nullopt);

    const auto cmd = next_command();
    ASSERT_TRUE(cmd);
    const auto load = test::as_library_load(*cmd);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->track_id, 12);
    EXPECT_EQ(load->source_type, "manual");
    EXPECT_EQ(queue_rows(), "12,11");
    EXPECT_FALSE(app->state->try_get<queue::DetachedQueues>()->external_session->is_active());
}

TEST_F(ExternalPlaybackSetup, OutsideFilesPlayAsTheExternalQueueThatNextAndTheTrackEndStepThrough) {
    const auto lib = audio_file("lib.flac");
    add_library_track(11, lib);
    test::run_sql(*pool, "INSERT INTO queue_item (track_id, position, source_type, added_at) VALUES (11, 0, 'manual', 0)");
    const auto a = audio_file("a.flac");
    const auto b = audio_file("b.mp3");
    const auto c = audio_file("c.flac");
    // One library file among outside ones: all of them play as outside files.
    startup::launch_args::handle(*app, Args{"larkspin", a.string(), lib.string(), b.string(), c.string()},
                                 std::nullopt);
    auto cmd = next_command();
    ASSERT_TRUE(cmd && file_load(*cmd));
    EXPECT_EQ(file_load(*cmd)->path, a);
    EXPECT_EQ(file_load(*cmd)->track_id, -1);
    EXPECT_EQ(queue_rows(), "11");  // the library queue is left alone

    // The player actions' next steps through the outside files.
    EXPECT_EQ(player_actions::next(*app, "test"), player_actions::StepOutcome::Started);
    cmd = decoder->try_recv();
    ASSERT_TRUE(cmd && file_load(*cmd));
    EXPECT_EQ(file_load(*cmd)->path, lib);

    // So does the end of a track, through the hooks the analytics task takes.
    const auto hooks = app->state->try_get<analytics::Services>();
    ASSERT_TRUE(hooks);
    EXPECT_TRUE(hooks->external_files.is_active());
    ASSERT_TRUE(hooks->external_files.advance(engine->state().new_intent()));
    cmd = decoder->try_recv();
    ASSERT_TRUE(cmd && file_load(*cmd));
    EXPECT_EQ(file_load(*cmd)->path, b);
    EXPECT_EQ(file_load(*cmd)->track_id, -3);

    ASSERT_TRUE(hooks->external_files.advance(engine->state().new_intent()));
    ASSERT_TRUE(hooks->external_files.advance(engine->state().new_intent()));  // past the last file
    EXPECT_TRUE(file_load(*decoder->try_recv()));
    EXPECT_TRUE(decoder->try_recv()->as<audio::AudioCmd::Stop>());
    EXPECT_FALSE(hooks->external_files.is_active());
    EXPECT_EQ(queue_rows(), "11");
}

TEST_F(ExternalPlaybackSetup, OneCounterOfSyntheticIdsAndOneSetOfDetachedQueues) {
    const auto services = app->state->try_get<external_playback::Services>();
    ASSERT_TRUE(services);
    EXPECT_EQ(services->track_ids, startup::shared_synthetic_track_ids(*app));
    const auto queues = app->state->try_get<queue::DetachedQueues>();
    EXPECT_EQ(services->files, queues->external_session);
    // Starting a file session ends the podcast and companion-server queues.
    queues->podcast_session->install({queue::PodcastQueueItem{}, queue::PodcastQueueItem{}}, 0);
    queues->remote_session->install({queue::RemoteQueueTrack{"x"}}, 0);
    services->clear_other_queues();
    EXPECT_FALSE(queues->podcast_session->is_active());
    EXPECT_FALSE(queues->remote_session->is_active());
}

}  // namespace
}  // namespace larkspin
