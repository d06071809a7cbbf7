// File names as Linux allows them: any bytes but "/" and NUL. A name that is not
// UTF-8 is refused with an error that names it; every other name is stored byte
// for byte, plays, and leaves a rescan with nothing to do.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <any>

#include "core/playback/stream/stream.hpp"
#include "folder_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/log_value.hpp"

namespace larkspin::scan::folder {
namespace {

namespace fs = std::filesystem;

std::string hex_of(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

// 117 two-byte letters, one more letter and ".flac": 240 bytes.
std::string long_name() {
    std::string name;
    for (int i = 0; i < 117; ++i) name += "\xC3\xBC";
    return name + "x.flac";
}

TEST_F(FolderScanTest, NamesThatAreNotUtf8AreRefusedAndEveryOtherNameIsStoredExactly) {
    const fs::path album = music.path() / "Album";
    const fs::path bad = music.path() / "bad\xFFname.flac";
    const std::vector<fs::path> odd = {music.path() / "new\nline.flac", music.path() / long_name()};
    ASSERT_EQ(odd[1].filename().native().size(), 240u);
    fs::copy_file(album / "01.flac", bad);
    fs::copy_file(album / "02.flac", odd[0]);
    fs::copy_file(album / "03.flac", odd[1]);
    ASSERT_EQ(::symlink(".", (music.path() / "loop").c_str()), 0);
    ASSERT_EQ(::symlink("self.flac", (music.path() / "self.flac").c_str()), 0);
    auto& log = test::LogCapture::instance();
    // The path as a field of its own, its bad byte escaped, then the reason (quoted
    // by the log for its spaces).
    const std::string refusal = "path=" + test::log_value(music.path().string() + "/bad\\xFFname.flac") +
                                " error=\"the file name is not valid UTF-8; rename the file to add it\"";
    const std::size_t refusals_before = log.count(refusal);

    ScanSummary first = expected(6, 6, 0, 0, 0, 0);
    first.errors = 1;
    EXPECT_EQ(scan(), first);
    EXPECT_EQ(log.count(refusal), refusals_before + 1);

    // Byte for byte: SQLite's own hex of every stored path against the names on disk.
    std::vector<std::string> on_disk;
    for (const auto& entry : fs::recursive_directory_iterator(music.path()))
        if (!entry.is_symlink() && entry.is_regular_file() && entry.path() != bad)
            on_disk.push_back(hex_of(entry.path().native()));
    std::sort(on_disk.begin(), on_disk.end());
    std::string expected_hex;
    for (const auto& hex : on_disk) expected_hex += (expected_hex.empty() ? "" : " ") + hex;
    EXPECT_EQ(db.text("SELECT group_concat(h, ' ') FROM (SELECT hex(file_path) AS h FROM track ORDER BY h)"),
              expected_hex);

    // Each stored path opens for playback as the player opens it.
    for (const auto& file : odd) {
        const auto stored = db.text("SELECT file_path FROM track WHERE hex(file_path) = ?", hex_of(file.native()));
        ASSERT_TRUE(stored) << file;
        auto stream = playback::PlaybackStream::open(*stored, std::any{}, "track", 0, false);
        EXPECT_TRUE(stream) << (stream ? "" : stream.error().text);
    }

    ScanSummary again = expected(6, 0, 0, 6, 0, 0);
    again.errors = 1;
    EXPECT_EQ(scan(), again);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track"), 6);
    EXPECT_EQ(available_tracks(), 6);
}

}  // namespace
}  // namespace larkspin::scan::folder
