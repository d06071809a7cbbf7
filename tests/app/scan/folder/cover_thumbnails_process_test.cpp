// A scan's covers through the real program: the thumbnails of a JPEG cover in a
// tag and of a PNG cover beside the tracks are made, and the program never
// opens the image library for them (with the libraries it brings, it was a
// large share of a first scan's resident peak).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "scan_program.hpp"
#include "support/fixture_cache.hpp"
#include "support/process_memory.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// Two albums: one track carrying a JPEG front cover in its tag, and one track
// beside a folder cover in PNG.
constexpr const char* kCoveredAlbums = R"PY(
import os, subprocess
def ffmpeg(*args):
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y'] + list(args), check=True)
os.makedirs('embedded')
os.makedirs('beside')
ffmpeg('-f', 'lavfi', '-i', 'testsrc=size=300x300:rate=1', '-frames:v', '1', 'front.jpg')
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-i', 'front.jpg', '-map', '0:a', '-map', '1:v',
       '-c:a', 'libmp3lame', '-c:v', 'copy', '-id3v2_version', '3', '-disposition:v', 'attached_pic',
       '-metadata', 'title=Tagged', '-metadata', 'album=Embedded', 'embedded/track.mp3')
os.remove('front.jpg')
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=200x200:rate=1', '-frames:v', '1', 'beside/cover.png')
ffmpeg('-f', 'lavfi', '-i', 'sine=frequency=660:duration=2', '-c:a', 'libmp3lame', '-id3v2_version', '3',
       '-metadata', 'title=Plain', '-metadata', 'album=Beside', 'beside/track.mp3')
)PY";

fs::path covered_albums() {
    static const auto made = test::python_fixture("scan-cover-thumbnail-albums", kCoveredAlbums);
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// The names of the thumbnails under `root` whose file names end in `suffix`.
std::set<std::string> thumbnails_under(const fs::path& root, const std::string& suffix) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(suffix)) names.insert(name);
    }
    return names;
}

TEST(CoverThumbnailsProcess, JpegAndPngCoversOfAScanGetThumbnailsWithoutTheImageLibrary) {
    const fs::path albums = covered_albums();
    ASSERT_FALSE(albums.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    fs::copy(albums, music, fs::copy_options::recursive);

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    ASSERT_FALSE(test::open_library_folder(dir.path(), music).empty()) << program.report();
    const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;

    const fs::path data = dir.path() / "data";
    EXPECT_TRUE(test::wait_until(
        [&] { return thumbnails_under(data, "_1x.jpg").size() == 2 && thumbnails_under(data, "_2x.jpg").size() == 2; },
        std::chrono::seconds(30)))
        << "small: " << thumbnails_under(data, "_1x.jpg").size()
        << ", large: " << thumbnails_under(data, "_2x.jpg").size() << "\n"
        << program.report();
    EXPECT_FALSE(test::has_mapped("libvips", program.pid()));
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
