// A queue of a good track, a broken one and a good one, played through the running
// program with a private sound server. Whether the broken file cannot be read
// at all or its sample table claims 4 GiB (so that it holds no packet), the
// first track plays to its end, the player then fails the broken one as a file
// it cannot open and stops on it, and the listener's next press plays the third.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/occurrences.hpp"
#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::call;

// Three AAC tones of 2 s, and two broken copies of the second: one whose "free"
// atom, ahead of the audio and of "moov", claims 4 GiB (no reader finds the
// tracks), one whose "stts" atom claims 4 GiB (the track has no packets).
constexpr const char* kBrokenQueueScript = R"PY(
import struct, subprocess
for i, freq in enumerate([330, 440, 550]):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=2:sample_rate=48000' % freq, '-ac', '2', '-c:a', 'aac',
                    '-metadata', 'title=Tone %d' % (i + 1), '-fflags', '+bitexact', '-flags:a', '+bitexact',
                    '%02d.m4a' % (i + 1)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
data = open('02.m4a', 'rb').read()
for atom in (b'free', b'stts'):
    at = data.index(atom) - 4
    patched = data[:at] + struct.pack('>I', 0xFFFFFFFF) + data[at + 4:]
    open('broken_%s.m4a' % atom.decode(), 'wb').write(patched)
)PY";

fs::path broken_queue_files() {
    static const auto made = test::python_fixture("broken-queue-tracks", std::string(kBrokenQueueScript));
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

class PlayerBrokenTracks : public test::PlayerProgram {
protected:
    void SetUp() override {
        const fs::path album = album_dir.path() / "album";
        fs::create_directories(album);
        for (const char* name : {"01.m4a", "02.m4a", "03.m4a"}) fs::copy_file(broken_queue_files() / name, album / name);
        start_with(album, 3);
    }

    test::Shown shown() { return test::shown_in(call(dir.path(), "player_get_state", "{}").out); }
    bool shows(const std::string& state, std::int64_t track) {
        const auto s = shown();
        return s.state == state && s.track == track;
    }

    test::TempDir album_dir;
};

TEST_F(PlayerBrokenTracks, TheQueueStopsOnABrokenTrackWithItsOpenFailureAndNextPlaysOn) {
    const fs::path broken = dir.path() / "music" / "02.m4a";
    const std::string queue = R"({"sourceType":"album","trackIds":[)" + std::to_string(tracks[0]) + "," +
                              std::to_string(tracks[1]) + "," + std::to_string(tracks[2]) + R"(],"startIndex":0})";
    const std::string failed_open = "open failed err=";
    const std::string first_ended =
        "play_track ended naturally finished_track_id=" + std::to_string(tracks[0]) + " listened_ms=";
    for (const char* kind : {"broken_free.m4a", "broken_stts.m4a"}) {
        SCOPED_TRACE(kind);
        // The file went bad after the scan listed it.
        fs::copy_file(broken_queue_files() / kind, broken, fs::copy_options::overwrite_existing);
        const auto before = test::program_logs(dir.path());
        ASSERT_EQ(call(dir.path(), "player_play_tracks", queue).status, 0);
        ASSERT_TRUE(test::wait_until([&] { return shows("playing", tracks[0]); }, 10s)) << shown().state;

        EXPECT_TRUE(test::wait_until([&] { return shows("idle", tracks[1]); }, 15s))
            << shown().state << " " << shown().track.value_or(0);
        const auto logs = test::program_logs(dir.path());
        const std::string since = logs.substr(std::min(before.size(), logs.size()));
        EXPECT_EQ(test::occurrences(since, first_ended), 1U) << since;
        EXPECT_NE(test::line_with(since, failed_open).find(broken.string()), std::string::npos) << since;
        EXPECT_EQ(test::sqlite_answer(db, "SELECT value FROM profile_setting WHERE key = 'queue.current_index';"), "1");
        // Nothing moves on by itself.
        EXPECT_EQ(test::occurrences(since, "decoding start"), 1U) << since;

        ASSERT_EQ(call(dir.path(), "player_next", "{}").status, 0);
        EXPECT_TRUE(test::wait_until([&] { return shows("playing", tracks[2]); }, 10s)) << shown().state;
        ASSERT_EQ(call(dir.path(), "player_stop", "{}").status, 0);
    }
}

}  // namespace
}  // namespace larkspin
