// Files moved inside a library folder, rescanned through the real program: rows
// of thousands of files of one size follow their files, and the exit while the
// moved files are being matched ends the program at once with nothing moved.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "scan_program.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/sql_quoted.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tenth of a second of 8 kHz mono PCM whose samples come from `seed`, so files
// of different seeds have different content and the same size; `padding` bytes
// of an unknown chunk after the audio make the file that much larger without
// making it longer, and are left as a hole (no disk space, read as zeros).
void write_wav(const fs::path& file, std::uint32_t seed, std::uint32_t padding = 0) {
    constexpr std::uint32_t kDataBytes = 1600;
    const auto u32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [](std::string& out, std::uint16_t v) {
        out.push_back(static_cast<char>(v & 0xFF));
        out.push_back(static_cast<char>(v >> 8));
    };
    const std::uint32_t riff = 4 + (8 + 16) + (8 + kDataBytes) + (padding > 0 ? 8 + padding : 0);
    std::string head = "RIFF";
    u32(head, riff);
    head += "WAVEfmt ";
    u32(head, 16);
    u16(head, 1);      // PCM
    u16(head, 1);      // mono
    u32(head, 8000);   // rate
    u32(head, 16000);  // bytes per second
    u16(head, 2);
    u16(head, 16);
    head += "data";
    u32(head, kDataBytes);
    std::uint32_t state = 2166136261u ^ seed;
    for (std::uint32_t i = 0; i < kDataBytes; ++i) {
        state = state * 16777619u + 12345u;
        head.push_back(static_cast<char>((state >> 24) & 0x0F));  // quiet noise
    }
    if (padding > 0) {
        head += "JUNK";
        u32(head, padding);
    }
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << head;
    if (padding > 0) fs::resize_file(file, head.size() + padding);
}

// The bytes the process `pid` has read so far (its "rchar"); 0 when unknown.
std::uint64_t bytes_read_by(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; in >> key;) {
        std::uint64_t value = 0;
        in >> value;
        if (key == "rchar:") return value;
    }
    return 0;
}

// How long the exit may take once it is asked for: the matching ends after the
// file each worker reads, and the rest of the exit takes well under a second; a
// sanitizer reads and hashes a few times slower.
constexpr auto kMovedExitBound = test::build_bound(3s, 10s);

std::uint64_t answer_count(const test::RunResult& answer, const char* key) {
    return test::member_or<std::uint64_t>(test::parse_json(answer.out), key, 999'999);
}

// Opens `music` as the library's folder in the running program
// and scans it once, expecting `added` new tracks. The library's database, or
// an empty path (with the failure reported) when any step fails.
fs::path open_and_scan(test::Program& program, const fs::path& home, const fs::path& music,
                       std::uint64_t added) {
    const fs::path db = test::open_library_folder(home, music);
    if (db.empty()) {
        ADD_FAILURE() << "the folder was not opened\n" << program.report();
        return {};
    }
    const auto first = test::call(home, "scan_folder", R"({"folderId":1,"deep":false})");
    if (first.status != 0 || answer_count(first, "added") != added) {
        ADD_FAILURE() << "the first scan answered " << first.out << first.err;
        return {};
    }
    return db;
}

// The SQL condition of a track row whose file lies in `folder`, by the folder's
// own path.
std::string inside(const fs::path& folder) {
    return "instr(file_path, " + test::sql_quoted((folder / "").string()) + ") = 1";
}

// Each row's id and its file's name within `folder`, in id order.
std::string ids_by_name(const fs::path& db, const fs::path& folder) {
    return test::sqlite_answer(db, "SELECT group_concat(id || ':' || substr(file_path, length(" +
                                       test::sql_quoted((folder / "").string()) +
                                       ") + 1), ',') FROM (SELECT id, file_path FROM track ORDER BY id);");
}

TEST(MovedFilesProcess, RowsOfThousandsOfSameSizeFilesFollowThemInsideTheFolder) {
    constexpr int kFiles = 2000;
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    for (int k = 0; k < kFiles; ++k) write_wav(music / "before" / ("t" + std::to_string(k) + ".wav"), k);

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = open_and_scan(program, dir.path(), music, kFiles);
    ASSERT_FALSE(db.empty());
    // Each row's id by the file's name, to see that the same rows come back.
    const std::string ids_before = ids_by_name(db, music / "before");

    fs::rename(music / "before", music / "after");
    const auto again = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(answer_count(again, "moved"), static_cast<std::uint64_t>(kFiles)) << again.out;
    EXPECT_EQ(answer_count(again, "added"), 0u) << again.out;
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track;"), std::to_string(kFiles));
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE is_available = 1 AND " +
                                          inside(music / "after") + ";"),
              std::to_string(kFiles));
    EXPECT_EQ(ids_by_name(db, music / "after"), ids_before);
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// Hundreds of large files of one size, every one of which must be read whole to
// be matched (a row of that size holds other content), beside small files that
// would follow their rows once the matching ends. The exit comes while the large
// files are read.
TEST(MovedFilesProcess, TheExitDuringTheMatchingEndsItWithNothingMoved) {
    constexpr int kLarge = 400;
    constexpr int kSmall = 20;
    constexpr std::uint32_t kPadding = 256u << 20;
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    // Links to one file, and one other file of its size: the disk holds two, and
    // the reads come from the same few cached pages.
    write_wav(music / "before" / "large-other.wav", 1, kPadding);
    write_wav(music / "before" / "large-0.wav", 2, kPadding);
    for (int k = 1; k < kLarge; ++k)
        fs::create_hard_link(music / "before" / "large-0.wav", music / "before" / ("large-" + std::to_string(k) + ".wav"));
    for (int k = 0; k < kSmall; ++k) write_wav(music / "before" / ("small-" + std::to_string(k) + ".wav"), 100 + k);

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = open_and_scan(program, dir.path(), music, kLarge + 1 + kSmall);
    ASSERT_FALSE(db.empty());

    fs::rename(music / "before", music / "after");
    const std::uint64_t read_before = bytes_read_by(program.pid());
    auto rescan = std::async(std::launch::async, [&] {
        return test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    });
    // Past the quick hashes of every file (2 MiB each): the whole large files are
    // being read, which only the matching does.
    const std::uint64_t matching = static_cast<std::uint64_t>(kLarge + kSmall) * (2u << 20) + (4ull << 30);
    ASSERT_TRUE(test::wait_until([&] { return bytes_read_by(program.pid()) - read_before > matching; }, 60s))
        << "read " << bytes_read_by(program.pid()) - read_before << "\n" << program.report();
    ASSERT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE " + inside(music / "after") + ";"), "0")
        << "the matching was over before the exit";

    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(program.stop(SIGTERM, 30s), 0) << program.report();
    const auto took = std::chrono::steady_clock::now() - stopping;
    rescan.wait();
    // What is left of the matching is hundreds of files of 256 MiB: seconds of
    // reading even from the cache.
    EXPECT_LT(took, kMovedExitBound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE " + inside(music / "after") + ";"), "0");
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track;"), std::to_string(kLarge + 1 + kSmall));
    EXPECT_EQ(test::line_with(test::program_logs(dir.path()), "a file moved; its row follows it"), "");
}

}  // namespace
}  // namespace larkspin
