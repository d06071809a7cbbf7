// Folders of files without ReplayGain values, scanned through the running
// program: the first scan reads every file whole, so the next scan of the
// unchanged folder reads none of them again for the ReplayGain pass; a file
// the first scan could read only in part leaves that pass to be run; a file it
// could not read at all (no row) leaves the others alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scan_program.hpp"
#include "support/damaged_m4a.hpp"
#include "support/json_value.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

constexpr int kPlainFiles = 30;

// `count` copies of a short FLAC without any tag in `folder`.
void write_untagged_flacs(const fs::path& folder, int count) {
    fs::create_directories(folder);
    const fs::path first = folder / "t0.flac";
    test::tool_output({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.3", "-map_metadata",
                       "-1", "-fflags", "+bitexact", first.string()});
    for (int k = 1; k < count; ++k) fs::copy_file(first, folder / ("t" + std::to_string(k) + ".flac"));
}

// The field `key` of the `nth` (from 1) "scan complete" line of folder
// `folder_id`, once the program's log holds it; none after 10 s without it.
std::optional<std::uint64_t> scan_field(const fs::path& home, std::int64_t folder_id, std::size_t nth,
                                        const std::string& key) {
    using namespace std::chrono_literals;
    const std::string folder = " folder_id=" + std::to_string(folder_id) + " ";
    std::optional<std::uint64_t> value;
    test::wait_until([&] {
        std::istringstream logs(test::program_logs(home));
        std::size_t seen = 0;
        for (std::string line; std::getline(logs, line);) {
            if (line.find("scan complete ") == std::string::npos || line.find(folder) == std::string::npos) continue;
            if (++seen < nth) continue;
            const auto at = line.find(" " + key + "=");
            if (at != std::string::npos) value = std::stoull(line.substr(at + key.size() + 2));
            return true;
        }
        return false;
    }, 10s);
    return value;
}

struct Case {
    const char* what;
    // Puts the folder's files beside the untagged ones.
    void (*extra)(const fs::path& folder);
    std::uint64_t first_added;
    std::uint64_t first_errors;
    // Whether the first scan left the ReplayGain pass done.
    bool pass_done;
    // The files the second scan read again.
    std::uint64_t second_extracted;
};

void nothing_else(const fs::path&) {}

// A FLAC of nothing but zeros: no reader takes it, and it gets no row.
void unreadable_file(const fs::path& folder) {
    std::ofstream(folder / "zeros.flac", std::ios::binary) << std::string(64 << 10, '\0');
}

// An M4A whose tags cannot be read (its first "ilst" item is malformed) but
// whose audio can: its row is made from the stream alone.
void file_read_in_part(const fs::path& folder) {
    fs::copy_file(test::damaged_m4a_folder() / "damaged_aac_ilst_seven.m4a", folder / "broken.m4a");
}

TEST(ReplayGainPassProcess, TheRescanAfterAFirstScanReadsOnlyWhatThatScanCouldNotReadWhole) {
    const std::vector<Case> cases = {
        // Every file read whole: the pass has nothing left to read.
        {"untagged files", nothing_else, kPlainFiles, 0, true, 0},
        // The file no reader takes is new to every scan; the rest are not read.
        {"an unreadable file beside them", unreadable_file, kPlainFiles, 1, true, 1},
        // The file read in part is read again, as is every file without values.
        {"a file read in part beside them", file_read_in_part, kPlainFiles + 1, 0, false, kPlainFiles + 1},
    };
    test::TempDir dir;
    std::vector<fs::path> folders;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        folders.push_back(dir.path() / ("music" + std::to_string(k + 1)));
        write_untagged_flacs(folders.back(), kPlainFiles);
        cases[k].extra(folders.back());
    }

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::open_library_folder(dir.path(), folders[0]);
    ASSERT_FALSE(db.empty()) << program.report();
    // Each further folder in a library of its own, so that no scan takes another
    // folder's files for its own moved ones.
    for (std::size_t k = 1; k < folders.size(); ++k)
        test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music " +
                                    std::to_string(k + 1) + "', 1, 1); INSERT INTO library_folder (library_id, path)"
                                    " VALUES (last_insert_rowid(), '" + folders[k].string() + "');");

    const auto scan = [&](std::size_t k) {
        const auto answer = test::call(dir.path(), "scan_folder",
                                       R"({"folderId":)" + std::to_string(k + 1) + R"(,"deep":false})");
        EXPECT_EQ(answer.status, 0) << cases[k].what << ": " << answer.out << answer.err;
        return test::parse_json(answer.out);
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const auto folder_id = static_cast<std::int64_t>(k + 1);
        const auto first = scan(k);
        EXPECT_EQ(test::member_or<std::uint64_t>(first, "added", 0), c.first_added) << c.what;
        EXPECT_EQ(test::member_or<std::uint64_t>(first, "errors", 0), c.first_errors) << c.what;
        EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM profile_setting WHERE key = "
                                          "'scan.rg_backfill_done." + std::to_string(folder_id) + "';"),
                  c.pass_done ? "1" : "0")
            << c.what;
        const auto second = scan(k);
        EXPECT_EQ(test::member_or<std::uint64_t>(second, "added", 99), 0u) << c.what;
        EXPECT_EQ(test::member_or<std::uint64_t>(second, "updated", 99), 0u) << c.what;
        EXPECT_EQ(scan_field(dir.path(), folder_id, 2, "extracted"), c.second_extracted) << c.what;
    }
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
