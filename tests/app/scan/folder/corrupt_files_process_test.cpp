// Broken files in a scanned folder, through the real program: every damaged file
// the scan gives up on, whether the walk refuses it or the reading fails, counts
// in the answer's "errors" and is named in the log with its reason; none is left
// out silently (a WavPack file the reader refuses counts, as damage can read as
// any feature it lacks). An intact Ogg Speex file, a stream this build leaves
// out, is no error: it is only logged at info level.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/json_value.hpp"
#include "scan_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// A WavPack file from a sox tone, and copies of it broken in the ways a damaged
// disk or an interrupted copy breaks files: cut short at several lengths, and
// bytes overwritten in the block header, the wrapped RIFF header and the audio;
// and a file of zeros under each other audio extension.
constexpr const char* kBrokenWavpack = R"PY(
import subprocess, os
subprocess.run(['sox', '-n', '-r', '44100', '-c', '2', '-b', '16', 'tone.wav', 'synth', '3', 'sine', '440'], check=True)
subprocess.run(['wavpack', '-q', '-y', 'tone.wav', '-o', 'good.wv'], check=True)
subprocess.run(['wavpack', '-q', '-y', '-b256', 'tone.wav', '-o', 'hybrid.wv'], check=True)
subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=duration=0.3',
                '-c:a', 'libspeex', '-ar', '16000', '-ac', '1', 'speex.ogg'], check=True)
os.remove('tone.wav')
data = open('good.wv', 'rb').read()
def write(name, content):
    open(name, 'wb').write(content)
write('cut-in-header.wv', data[:20])
write('cut-in-first-block.wv', data[:200])
write('cut-at-half.wv', data[:len(data) // 2])
for at in (0, 4, 8, 12, 24, 32, 40):
    write('junk-at-%d.wv' % at, data[:at] + b'\xa5' * 16 + data[at + 16:])
write('junk-in-audio.wv', data[:len(data) // 3] + b'\x00' * 4096 + data[len(data) // 3 + 4096:])
write('zeros.wv', b'\x00' * 4096)
write('empty.wv', b'')
# The same silent skip looked for in the other formats the scan reads.
for ext in ('flac', 'mp3', 'ogg', 'opus', 'm4a', 'wav', 'aiff', 'ape', 'dsf'):
    write('zeros.' + ext, b'\x00' * 4096)
)PY";

fs::path broken_wavpack() {
    static const auto made = test::cached_fixture("broken-wavpack", kBrokenWavpack, [](const fs::path& dir) {
        return test::run_tool({"/usr/bin/python3", "-c", kBrokenWavpack}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

TEST(CorruptFilesProcess, EveryFileTheScanGivesUpOnIsAnErrorWithItsReason) {
    const fs::path files = broken_wavpack();
    ASSERT_FALSE(files.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::copy(files, music);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(music)) names.push_back(entry.path().filename().string());

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();

    const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;

    // Each file is either a track or an error named in the log with a reason.
    const std::string logs = test::program_logs(dir.path());
    std::uint64_t without_track = 0;
    const std::vector<std::string> left_out = {"speex.ogg"};
    for (const auto& name : left_out) {
        SCOPED_TRACE(name);
        const std::string path = (music / name).string();
        EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE file_path = '" + path + "';"), "0");
        std::size_t lines = 0;
        for (auto at = logs.find(path); at != std::string::npos; at = logs.find(path, at + path.size())) {
            const auto begin = logs.rfind('\n', at) + 1;
            const auto line = logs.substr(begin, logs.find('\n', at) - begin);
            ++lines;
            EXPECT_NE(line.find(" info "), std::string::npos) << line;
            EXPECT_NE(line.find("not indexing it"), std::string::npos) << line;
        }
        EXPECT_EQ(lines, 1u);
    }
    for (const auto& name : names) {
        if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) continue;
        SCOPED_TRACE(name);
        const auto rows =
            test::sqlite_answer(db, "SELECT count(*) FROM track WHERE file_path = '" + (music / name).string() + "';");
        if (rows == "1") continue;
        ++without_track;
        const auto at = logs.find((music / name).string());
        ASSERT_NE(at, std::string::npos) << "not named in the log";
        const auto line = logs.substr(logs.rfind('\n', at) + 1, logs.find('\n', at) - logs.rfind('\n', at) - 1);
        EXPECT_NE(line.find(" warning "), std::string::npos) << line;
        EXPECT_NE(line.find(" error="), std::string::npos) << line;
    }
    EXPECT_GE(without_track, 3u) << "the broken files should not all be readable";
    EXPECT_EQ(test::member_or<std::uint64_t>(test::parse_json(scanned.out), "errors", 0), without_track) << scanned.out;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
