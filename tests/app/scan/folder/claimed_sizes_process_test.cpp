// A scan of files whose tags claim far more than the files hold, through the real
// program: MP3s of real audio behind an ID3v2 header that claims 256 MiB, and
// FLACs whose comment or picture block claims 16 MiB. The scan's memory follows
// the bytes the files have, not the sizes they claim.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "scan_program.hpp"
#include "support/fixture_cache.hpp"
#include "support/json_value.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr int kClaimingFiles = 8;

// Fifteen seconds of a tone (about 240 kB), and copies of it behind a tag header
// whose size field holds the largest value it can.
constexpr const char* kClaimingMp3s = R"PY(
import subprocess
subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=15',
                '-c:a', 'libmp3lame', '-b:a', '128k', '-id3v2_version', '0', 'tone.mp3'], check=True)
audio = open('tone.mp3', 'rb').read()
for i in range(8):
    open('claims-%d.mp3' % i, 'wb').write(b'ID3\x04\x00\x00\x7f\x7f\x7f\x7f' + audio)
)PY";

fs::path claiming_mp3s() {
    static const auto made = test::python_fixture("claimed-size-mp3s", kClaimingMp3s);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// A scan of a copy of `files` through the program, with the program's resident
// size before it and its peak during it; a scan that could not run fails the test.
struct MeasuredScan {
    test::RunResult answer;
    std::string tracks;  // the tracks the scan stored
    std::uint64_t before_kib = 0;
    std::uint64_t peak_kib = 0;
};

MeasuredScan measured_scan(const fs::path& files) {
    MeasuredScan scan;
    if (files.empty()) return scan;
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::copy(files, music);
    test::Program program(dir.path());
    if (program.wait_for_address().empty()) {
        ADD_FAILURE() << program.report();
        return scan;
    }
    const fs::path db = test::open_library_folder(dir.path(), music);
    if (db.empty()) {
        ADD_FAILURE() << program.report();
        return scan;
    }
    test::reset_peak_resident(program.pid());
    scan.before_kib = test::status_kib("VmRSS:", program.pid());
    scan.answer = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    scan.peak_kib = test::status_kib("VmHWM:", program.pid());
    scan.tracks = test::sqlite_answer(db, "SELECT count(*) FROM track;");
    EXPECT_EQ(scan.answer.status, 0) << scan.answer.out << scan.answer.err;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    return scan;
}

TEST(ClaimedSizesProcess, AScanOfTagsClaimingMoreThanTheirFilesHoldStaysSmall) {
    if (!test::kResidentSizeTellsOurUse) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
    const MeasuredScan scan = measured_scan(claiming_mp3s());
    ASSERT_EQ(scan.answer.status, 0);
    // Every file was looked at: a track, or an error of its own.
    EXPECT_EQ(std::stoull(scan.tracks) + test::member_or<std::uint64_t>(test::parse_json(scan.answer.out), "errors", 0),
              static_cast<std::uint64_t>(kClaimingFiles + 1))
        << scan.answer.out;
    // One claim held would be 256 MiB; the files themselves are 2 MB in all.
    EXPECT_LT(scan.peak_kib, scan.before_kib + 128 * 1024)
        << "peak " << scan.peak_kib << " KiB, before the scan " << scan.before_kib << " KiB";
}

constexpr int kClaimingFlacs = 15;

// A tenth of a second of a tone (about 4 kB), and copies of it whose comment
// block, or a picture block put before it, claims 16 MiB, the most a block can.
constexpr const char* kClaimingFlacScript = R"PY(
import subprocess
subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.1',
                '-ac', '1', '-c:a', 'flac', 'tone.flac'], check=True)
plain = open('tone.flac', 'rb').read()
at = 4
while plain[at] & 0x7F != 4:
    at += 4 + int.from_bytes(plain[at + 1:at + 4], 'big')
for i in range(15):
    data = bytearray(plain)
    if i % 2 == 0:
        data[at + 1:at + 4] = b'\xff\xff\xff'
    else:
        data[at:at] = bytes([6]) + b'\xff\xff\xff' + bytes(32)
    open('claims-%d.flac' % i, 'wb').write(data)
)PY";

fs::path claiming_flacs() {
    static const auto made = test::python_fixture("claimed-size-flacs", kClaimingFlacScript);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

TEST(ClaimedSizesProcess, AScanOfFlacBlocksClaimingMoreThanTheirFilesHoldStaysSmall) {
    if (!test::kResidentSizeTellsOurUse) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
    const MeasuredScan scan = measured_scan(claiming_flacs());
    ASSERT_EQ(scan.answer.status, 0);
    // The clean tone is a track; each claiming copy is an error of its own.
    EXPECT_EQ(scan.tracks, "1");
    EXPECT_EQ(test::member_or<std::uint64_t>(test::parse_json(scan.answer.out), "errors", 0),
              static_cast<std::uint64_t>(kClaimingFlacs))
        << scan.answer.out;
    // A scan of 16 clean copies adds about 20 MiB (the decoders' libraries paged
    // in, the workers' stacks); each claim held would add 16 MiB more, and at
    // least two files are read at once. The files are 64 kB in all.
    EXPECT_LT(scan.peak_kib, scan.before_kib + 40 * 1024)
        << "peak " << scan.peak_kib << " KiB, before the scan " << scan.before_kib << " KiB";
}

}  // namespace
}  // namespace larkspin
