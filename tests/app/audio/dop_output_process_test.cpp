// The output fitted to each stream, through the running program on an exclusive
// ALSA device that a configuration of the test's own defines (its default PCM,
// "hw:0,0"): a DSF file goes out as DSD over PCM where the device takes the
// carrier rate and as converted PCM where it does not, and with the source rate
// matched each PCM file reopens the device at its own rate. The device hands its
// sound to a private sound server, which keeps real time; the one that takes DoP
// also copies every byte it is given into a file, where the DoP markers are
// looked for.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;
namespace dsd = test::dsd_files;

constexpr std::uint32_t kDsd64 = 2'822'400;

// The device's sound goes on to the sound server through ALSA's own plug-in.
std::string hw_pcm(const std::string& body) {
    return "pcm.hw {\n"
           "  @args [ CARD DEV SUBDEV ]\n"
           "  @args.CARD { type string default \"0\" }\n"
           "  @args.DEV { type integer default 0 }\n"
           "  @args.SUBDEV { type integer default -1 }\n" +
           body + "}\n";
}

// Takes any format and rate, DoP's 24-bit frames at 176.4 kHz included, and
// copies what it plays into `copy`.
std::string dop_taking_device(const std::filesystem::path& copy) {
    return hw_pcm("  type file\n  slave { pcm { type pulse } }\n  file \"" + copy.string() + "\"\n  format \"raw\"\n");
}

// Plays 48 kHz only: an exclusive open, which never resamples, is refused any
// other rate.
std::string plain_48k_device() { return hw_pcm("  type plug\n  slave { pcm { type pulse } rate 48000 }\n"); }

// Six seconds of a 1 kHz tone as stereo DSD64.
void write_dsf(const std::filesystem::path& path) {
    const auto channel = dsd::reversed_bits(dsd::sigma_delta_sine(std::size_t{kDsd64} * 6, 1000.0, 0.5, kDsd64));
    dsd::Dsf file;
    file.data = dsd::dsf_blocks({channel, channel}, 4096);
    dsd::write(path, dsd::build(file));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How many frames in a row, at most, carry DoP: in every sample of a frame the
// top byte of the 24 bits is the same marker, 0x05 or 0xFA, and the next frame
// has the other one. `sample_bytes` is 3 (packed 24-bit) or 4 (24 bits in 32).
std::size_t longest_dop_run(const std::vector<std::uint8_t>& bytes, std::size_t sample_bytes) {
    const std::size_t frame = sample_bytes * 2;
    std::size_t run = 0;
    std::size_t best = 0;
    std::uint8_t last = 0;
    for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) {
        const std::uint8_t left = bytes[at + sample_bytes - 1];
        const std::uint8_t right = bytes[at + frame - 1];
        const bool marked = (left == 0x05 || left == 0xFA) && right == left;
        run = marked && (run == 0 || left != last) ? run + 1 : (marked ? 1 : 0);
        last = left;
        best = std::max(best, run);
    }
    return best;
}

std::size_t dop_frames_in(const std::filesystem::path& copy) {
    std::ifstream in(copy, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::max(longest_dop_run(bytes, 3), longest_dop_run(bytes, 4));
}

// The root mean square of the left channel, full scale 1.0.
double left_level(const std::vector<std::int16_t>& interleaved) {
    double sum = 0;
    const std::size_t frames = interleaved.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) sum += double(interleaved[2 * i]) * interleaved[2 * i];
    return frames == 0 ? 0 : std::sqrt(sum / double(frames)) / 32768.0;
}

// The program with a library of one DSF file and two FLAC files, at 96 and at
// 44.1 kHz, playing on the sound server until exclusive output and DoP are
// switched on.
class ExclusiveDevice : public ::testing::Test {
protected:
    void start(const std::string& alsa_config) {
        const auto config = config_dir.path() / "asound.conf";
        std::ofstream(config) << alsa_config;
        const auto music = dir.path() / "music";
        std::filesystem::create_directories(music);
        write_dsf(music / "01 dsd.dsf");
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=10:sample_rate=96000", "-ac", "2", "-c:a", "flac",
                                    (music / "02 hires.flac").string()},
                                   music));
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=10:sample_rate=44100", "-ac", "2", "-c:a", "flac",
                                    (music / "03 cd.flac").string()},
                                   music));

        program.emplace(test::clean_session_launch(dir.path(), {"ALSA_CONFIG_PATH=" + config.string()}));
        ASSERT_FALSE(program->wait_for_address().empty()) << program->report();
        const auto db = test::wait_for_profile_db(dir.path());
        ASSERT_FALSE(db.empty());
        ASSERT_EQ(test::scan_new_library(dir.path(), db, music).status, 0);
        std::istringstream rows(test::sqlite_answer(db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; rows >> id;) tracks.push_back(id);
        ASSERT_EQ(tracks.size(), 3U);

        ASSERT_EQ(call(dir.path(), "player_set_exclusive_output", R"({"enabled":true})").out, "null");
        ASSERT_EQ(call(dir.path(), "player_set_dsd_dop", R"({"enabled":true})").status, 0);
        ASSERT_TRUE(test::wait_until([&] { return has(state(), R"("output_mode":"exclusive")"); })) << state();
    }

    void TearDown() override {
        if (program) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << program->report();
        }
    }

    std::string state() { return call(dir.path(), "player_get_state", "{}").out; }

    void play(std::size_t index) {
        const auto played = call(dir.path(), "player_play_tracks",
                                 R"({"sourceType":"album","sourceId":1,"trackIds":[)" + std::to_string(tracks[index]) +
                                     R"(],"startIndex":0})");
        ASSERT_EQ(played.status, 0) << played.out << played.err;
    }

    // Playing the track at `index` in the library on an output open at `rate`,
    // with `fragments` in the state. The rate is the state's own: the current
    // track's record carries the file's rate under the same name.
    bool playing(std::size_t index, std::int64_t rate, const std::vector<std::string>& fragments) {
        return test::wait_until([&] {
            const auto now = state();
            if (!has(now, R"("state":"playing")") || !has(now, R"("current_track":{"id":)" + std::to_string(tracks[index])))
                return false;
            if (test::member_or<std::int64_t>(test::parse_json_or_null(now), "sample_rate", 0) != rate) return false;
            for (const auto& f : fragments)
                if (!has(now, f)) return false;
            return true;
        });
    }

    std::string logs() { return test::program_logs(dir.path()); }

    test::TempDir dir;
    test::TempDir config_dir{test::short_plain_base()};  // ALSA_CONFIG_PATH splits at spaces
    test::PulseDaemon daemon{{test::NullSink{"alpha", "Alpha"}}};
    std::optional<test::Program> program;
    std::vector<std::int64_t> tracks;
};

TEST_F(ExclusiveDevice, DsdPlaysAsDopAndAMatchedSourceRateReopensTheDeviceAt96k) {
    const auto copy = dir.path() / "device-copy.raw";
    start(dop_taking_device(copy));

    play(0);
    ASSERT_TRUE(playing(0, 176400, {R"("dop_active":true)", R"("output_mode":"dop")"}))
        << state();
    EXPECT_TRUE(has(test::line_with(logs(), "DoP output engaged"), "176400")) << logs();
    // Half a second of marked frames has reached the device.
    EXPECT_TRUE(test::wait_until([&] { return dop_frames_in(copy) > 88'200; }, 10s)) << dop_frames_in(copy);

    ASSERT_EQ(call(dir.path(), "player_set_match_source_rate", R"({"enabled":true})").status, 0);
    play(1);
    EXPECT_TRUE(playing(1, 96000, {R"("dop_active":false)", R"("output_mode":"exclusive")"}))
        << state();
}

// Each file reopens the device at its own rate, from its first sample on.
TEST_F(ExclusiveDevice, AMatchedSourceRateReopensTheDeviceAtEachFilesRate) {
    start(dop_taking_device(dir.path() / "device-copy.raw"));
    ASSERT_EQ(call(dir.path(), "player_set_match_source_rate", R"({"enabled":true})").status, 0);

    play(2);
    EXPECT_TRUE(playing(2, 44100, {R"("dop_active":false)", R"("output_mode":"exclusive")"}))
        << state();
    play(1);
    EXPECT_TRUE(playing(1, 96000, {R"("dop_active":false)", R"("output_mode":"exclusive")"}))
        << state();
}

TEST_F(ExclusiveDevice, ADeviceThatRefusesTheCarrierRatePlaysTheDsdFileAsPcm) {
    start(plain_48k_device());

    play(0);
    ASSERT_TRUE(playing(0, 48000, {R"("dop_active":false)", R"("output_mode":"exclusive")"}))
        << state();
    const auto all = logs();
    EXPECT_TRUE(has(all, "DoP output refused by device; falling back to DSD -> PCM")) << all;
    EXPECT_TRUE(has(test::line_with(all, "playback notice"), "DopRefused")) << all;
    EXPECT_FALSE(has(all, "DoP output engaged")) << all;
    // The 1 kHz tone, converted, is heard.
    EXPECT_TRUE(test::wait_until([&] { return left_level(daemon.record("alpha", 200)) > 0.05; }, 5s));
}

}  // namespace
}  // namespace larkspin
