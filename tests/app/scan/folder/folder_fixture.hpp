/*
 * Gives each scan test its own copy of the audio files, database and event bus, so changes made by
 * one test do not reach the next. SetUp copies the files, stores the folder row, then builds the
 * bus, the state and the registry before it subscribes. A scan then runs through the helper, its
 * progress events collect in a list guarded by a mutex, and the queries read back the rows it
 * left.
 */
#pragma once
// A small library of real audio files (made once per build by ffmpeg and
// mutagen; each carries a ReplayGain value, so no ReplayGain backfill re-reads
// them on the second scan), copied into a fresh folder for each test, a real profile database
// with one library folder pointing at it, and an application handle with an
// event bus and a task registry, so the scan registers its task and sends its
// events as it does in the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/scan/folder.hpp"
#include "app/tasks/registry.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/wire/wire.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan::folder {

// Four files in two albums, which the tests' counts rely on. The tones differ, so the FLACs hold
// different audio; their gains run from -3.00 dB (i = 0) to -5.00 dB (i = 2).
inline constexpr const char* kFolderFixtureScript = R"PY(
import os, subprocess
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TRCK, TXXX

def ff(out, freq, *extra):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=1:sample_rate=44100' % freq, '-ac', '2', '-map_metadata', '-1',
                    '-fflags', '+bitexact', '-flags:a', '+bitexact', *extra, out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

os.makedirs('Album', exist_ok=True)
for i, freq in enumerate([330, 440, 550]):
    ff('Album/%02d.flac' % (i + 1), freq, '-metadata', 'title=Song %d' % (i + 1), '-metadata', 'artist=Alice',
       '-metadata', 'album=First Light', '-metadata', 'track=%d' % (i + 1),
       '-metadata', 'REPLAYGAIN_TRACK_GAIN=-%d.00 dB' % (i + 3))
ff('single.mp3', 660, '-c:a', 'libmp3lame', '-id3v2_version', '0')
t = ID3()
t.add(TIT2(encoding=3, text='Lone Tune'))
t.add(TPE1(encoding=3, text=['Bob']))
t.add(TALB(encoding=3, text='Singles'))
t.add(TRCK(encoding=3, text='1'))
t.add(TXXX(encoding=3, desc='REPLAYGAIN_TRACK_GAIN', text='-4.50 dB'))
t.save('single.mp3', v2_version=4)
)PY";

inline std::filesystem::path folder_fixture() {
    static const auto made = test::cached_fixture("scan-folder", kFolderFixtureScript,
                                                  [](const std::filesystem::path& dir) {
                                                      return test::run_tool(
                                                          {"/usr/bin/python3", "-c", kFolderFixtureScript}, dir);
                                                  });
    // The static result is kept for the whole process, so a failed build is reported again by each
    // test that asks, and the caller gets an empty path.
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

class FolderScanTest : public ::testing::Test {
protected:
    test::ProfileDb db;
    test::TempDir music;
    test::TempDir artwork;
    std::int64_t library = db.library("Music");
    std::int64_t folder = 0;
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    std::shared_ptr<TaskRegistry> registry;
    std::mutex events_mutex;
    std::vector<ScanProgress> events;
    // Declared after the mutex and the list its callback writes to, so it is destroyed before
    // them.
    framework::Subscription progress_listener;

    void SetUp() override {
        // Without the recursive option the files inside Album would be left behind.
        std::filesystem::copy(folder_fixture(), music.path(), std::filesystem::copy_options::recursive);
        folder = db.folder(library, music.path().string());
        app->events = framework::EventBus::create();
        app->state = std::make_shared<framework::ManagedState>();
        registry = TaskRegistry::create(app);
        app->state->manage(registry);
        progress_listener = app->events->listen("scan:progress", [this](const framework::Event& event) {
            auto progress = wire::from_json<ScanProgress>(event.payload_json);
            // A failed assertion leaves only this callback: the test is marked failed and the
            // event is not recorded.
            ASSERT_TRUE(progress) << event.payload_json;
            std::lock_guard lock(events_mutex);
            events.push_back(*progress);
        });
    }

    // A failed scan is reported and answered with a default summary, so the test goes on; tests
    // that expect a failure call scan_one_folder themselves. Do not hold events_mutex here, as the
    // listener locks it.
    ScanSummary scan(bool deep = false) {
        auto summary = scan_one_folder(db.pool(), artwork.path(), folder, app.get(), deep);
        EXPECT_TRUE(summary) << (summary ? "" : summary.error().to_string());
        return summary.value_or(ScanSummary{});
    }

    ScanSummary expected(std::uint32_t scanned, std::uint32_t added, std::uint32_t updated, std::uint32_t skipped,
                         std::uint32_t removed, std::uint32_t moved, bool cancelled = false) const {
        // The fixed 0 is the error count: expected(3, 0, 0, 3, 1, 0) means three scanned, three
        // skipped, one removed, no errors.
        return ScanSummary{folder, scanned, added, updated, skipped, 0, removed, moved, cancelled};
    }

    std::int64_t available_tracks() {
        // No value becomes -1, which no real count can equal.
        return db.integer("SELECT COUNT(*) FROM track WHERE folder_id = ? AND is_available = 1", folder).value_or(-1);
    }
    std::optional<std::int64_t> track_id(const std::filesystem::path& file) {
        return db.integer("SELECT id FROM track WHERE file_path = ?", file.string());
    }
};

}  // namespace larkspin::scan::folder
