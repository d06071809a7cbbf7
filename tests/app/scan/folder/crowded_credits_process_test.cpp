// A file that names a hundred thousand artists, scanned through the running
// program while the user keeps writing: the scan keeps the first names only and
// says so in the log, and no other writer finds the database locked meanwhile.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "scan_program.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCrowdScript = R"PY(
import subprocess
from mutagen.oggvorbis import OggVorbis
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1', '-ac', '1',
                '-c:a', 'libvorbis', '-fflags', '+bitexact', '-flags:a', '+bitexact', 'crowd.ogg'],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
tags = OggVorbis('crowd.ogg')
tags['TITLE'] = 'Crowd'
tags['ARTIST'] = ['Artist %d' % i for i in range(100000)]
tags.save()
)PY";

fs::path crowd_folder() {
    static const auto made = test::python_fixture("crowded-credits", std::string(kCrowdScript));
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

TEST(CrowdedCreditsProcess, AFileOfManyArtistsKeepsTheFirstAndLocksNoWriterOut) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    fs::copy_file(crowd_folder() / "crowd.ogg", music / "crowd.ogg");
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();

    // The user's writes go on while the scan runs; each of them must get the
    // database in the time a writer waits for it.
    // The scan's call writes its answer to files of its own, apart from the others'.
    test::TempDir scan_out;
    auto launch = test::program_launch(dir.path());
    launch.argv = {test::larkspin_binary().string(), "call", "scan_folder", R"({"folderId":1,"deep":false})"};
    launch.out = scan_out.path() / "out.txt";
    launch.err = scan_out.path() / "err.txt";
    auto scan = std::async(std::launch::async, [&] { return test::run(launch, 180s); });
    int made = 0;
    do {
        const auto created = test::call(dir.path(), "create_playlist",
                                        R"({"input":{"name":"Mix )" + std::to_string(made) + R"("}})");
        ASSERT_EQ(created.status, 0) << created.out << created.err;
        ++made;
    } while (scan.wait_for(0ms) != std::future_status::ready);
    const auto scanned = scan.get();
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err << program.report();
    EXPECT_NE(scanned.out.find(R"("added":1)"), std::string::npos) << scanned.out;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM playlist;"), std::to_string(made));

    const std::string track = test::sqlite_answer(db, "SELECT id FROM track;");
    const auto artists = test::call(dir.path(), "get_track_artists", R"({"trackId":)" + track + "}");
    ASSERT_EQ(artists.status, 0) << artists.out;
    const auto names = test::as<std::vector<std::string>>(test::parse_json(artists.out));
    ASSERT_EQ(names.size(), 256U);
    EXPECT_EQ(names.front(), "Artist 0");
    EXPECT_EQ(names.back(), "Artist 255");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM artist;"), "256");

    const std::string cut = test::line_with(test::program_logs(dir.path()), "artist credit cut");
    EXPECT_NE(cut.find("kept=256"), std::string::npos) << cut;
    EXPECT_NE(cut.find("found=100000"), std::string::npos) << cut;
    EXPECT_NE(cut.find((music / "crowd.ogg").string()), std::string::npos) << cut;
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin
