/*
 * Wires an audio engine, a profile database and a set of services together, so that a test can
 * drive file playback and then look at its effects. The constructor keeps the receiving end of the
 * engine's command channel, and commands stay there until sent() or one_load() drains them.
 * Library plays take another path: the play_tracks callback appends each request to a list that
 * plays() copies. The tests steer the rest through plain members and small helpers that write to
 * the database.
 */
#pragma once
// A file player over real things: audio files made by ffmpeg in a temporary
// folder, a real profile database with library tracks, and an engine whose
// command channel the test reads. The library play of "player_play_tracks" is a
// recording fake.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/audio/sources/file_load.hpp"
#include "app/external_playback/services.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class ExternalPlayer {
public:
    // The callbacks set here capture this, so the object must outlive every call made through
    // services, even when a test keeps its own shared pointer to them.
    ExternalPlayer() {
        auto [tx, rx] = audio::command_channel();
        decoder = std::move(rx);
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        library_id = db.library("Music");
        services = std::make_shared<external_playback::Services>();
        services->engine = engine;
        services->files = std::make_shared<external_playback::FileSession>();
        services->clear_other_queues = [this] { ++other_queue_clears; };
        // profile_active is read at each call, so a test can clear it midway and later lookups
        // fail. A successful answer carries its own ProfileLease on leases.
        services->profile_pool = [this]() -> tl::expected<LeasedPool, AppError> {
            if (!profile_active) return tl::unexpected(AppError::other("no profile is currently active"));
            return LeasedPool{db.shared_pool(), ProfileLease(leases)};
        };
        services->artwork_folder = dir.path() / "artwork";
        std::filesystem::create_directories(services->artwork_folder);
        services->track_ids = std::make_shared<external_playback::SyntheticTrackIds>();
        services->play_tracks = [this](const external_playback::LibraryPlayRequest& request) {
            std::lock_guard lock(mutex);
            library_plays.push_back(request);
            return tl::expected<void, AppError>{};
        };
    }

    // A short tone with the given title tag; the format follows the extension.
    std::filesystem::path make_audio(const std::string& name, const std::string& title) {
        const auto file = dir.path() / name;
        std::filesystem::create_directories(file.parent_path());
        // -y overwrites a file of the same name. A failed ffmpeg run is recorded as a test
        // failure, but the path is still returned.
        EXPECT_TRUE(run_tool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3",
                              "-metadata", "title=" + title, file.string()}));
        return file;
    }

    // The title is the file name without its extension, not the tag inside the file, which is
    // never opened here.
    std::int64_t add_library_track(const std::filesystem::path& file, bool available = true) {
        TrackSpec spec;
        spec.library_id = library_id;
        spec.title = file.stem().string();
        spec.file_path = file.string();
        spec.available = available;
        return db.track(spec);
    }

    void set_repeat(const std::string& mode) {
        db.exec("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('player.repeat_mode', ?,"
                " 'string', 1) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                mode);
    }

    // Every command sent so far, in order.
    std::vector<audio::AudioCmd> sent() {
        // Reading empties the channel, so a second call returns only what was sent in between.
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder.try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    // The one command sent since the last read, which must be an outside-file load.
    FileLoad one_load() {
        auto cmds = sent();
        EXPECT_EQ(cmds.size(), 1U);
        const auto load = cmds.size() == 1 ? file_load(cmds[0]) : std::nullopt;
        // A value has to be returned, which rules out the ASSERT macros; the failure is recorded
        // and an empty load handed back.
        if (!load) {
            ADD_FAILURE() << "expected one file load";
            return {};
        }
        return *load;
    }

    // Unlike sent(), this leaves the record in place, so each call returns all requests since
    // construction.
    std::vector<external_playback::LibraryPlayRequest> plays() {
        std::lock_guard lock(mutex);
        return library_plays;
    }

    std::uint64_t claimed_intent() const { return engine->state().newest_intent.load(); }

    TempDir dir;
    ProfileDb db;
    std::int64_t library_id = 0;
    audio::CommandReceiver decoder;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<external_playback::Services> services;
    std::shared_ptr<ProfileLeases> leases = std::make_shared<ProfileLeases>();
    bool profile_active = true;
    int other_queue_clears = 0;
    std::mutex mutex;
    std::vector<external_playback::LibraryPlayRequest> library_plays;
};

}  // namespace larkspin::test
