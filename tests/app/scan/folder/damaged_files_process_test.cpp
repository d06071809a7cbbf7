// A folder of cut, malformed and too deeply nested M4A files scanned through the
// running program:
// the program survives the scan and the rescan, counts each broken file as an
// error (or lists it from its audio stream when only its tag is broken), logs
// the reason for every one, and reads the whole file beside them.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"
#include "support/damaged_wavpack.hpp"
#include "support/json_value.hpp"
#include "scan_program.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The number after "key": in a JSON answer.
std::size_t count_in(const std::string& answer, const std::string& key) {
    const auto at = answer.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::stoul(answer.substr(at + key.size() + 3));
}

TEST(DamagedFilesProcess, BrokenM4aFilesAreCountedAndLoggedAndTheProgramLives) {
    test::TempDir dir;
    const fs::path source = test::damaged_m4a_folder();
    auto damaged = test::damaged_m4a_files(source);
    ASSERT_FALSE(damaged.empty());
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    fs::copy_file(source / "whole_aac.m4a", music / "whole_aac.m4a");
    for (const auto& file : damaged) fs::copy_file(file, music / file.filename());
    // Nested deep enough to overflow the stack of TagLib's recursive reader.
    const fs::path deep = music / "damaged_deep.m4a";
    test::write_file(deep, test::mp4_atom_tree(100'000));
    damaged.push_back(deep);

    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const fs::path db = test::wait_for_profile_db(dir.path(), 30s);
    ASSERT_FALSE(db.empty()) << program.report();
    test::sqlite_answer(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");

    // A broken file is an error of the scan unless its audio stream can still be
    // probed (a cut inside its tag, after the audio's own atoms): then it is
    // listed under its file name, its tags reported unreadable.
    std::optional<std::size_t> errors;
    for (const char* args : {R"({"folderId":1,"deep":false})", R"({"folderId":1,"deep":true})"}) {
        const auto scanned = test::call(dir.path(), "scan_folder", args);
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err << program.report();
        ASSERT_FALSE(program.exit_status().has_value()) << program.report();
        EXPECT_EQ(count_in(scanned.out, "scanned"), damaged.size() + 1) << scanned.out;
        // A rescan reads the broken files again and fails on the same ones.
        if (errors) {
            EXPECT_EQ(count_in(scanned.out, "errors"), *errors) << args << ": " << scanned.out;
        }
        errors = count_in(scanned.out, "errors");
    }
    EXPECT_GT(*errors, 0U);
    const auto listed = std::stoul(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE title != 'Whole';"));
    EXPECT_EQ(listed + *errors, damaged.size());
    EXPECT_EQ(test::sqlite_answer(db, "SELECT count(*) FROM track WHERE title = 'Whole';"), "1");
    for (const auto& file : damaged) {
        const std::string title = test::sqlite_answer(
            db, "SELECT title FROM track WHERE file_path = '" + (music / file.filename()).string() + "';");
        EXPECT_TRUE(title.empty() || title == file.stem().string()) << file.filename() << ": " << title;
    }

    // Every broken file, listed or not, is in the log with its reason.
    const auto reason = [&](const fs::path& file) -> std::string {
        return file == deep ? "the file's MP4 atoms are nested more than 32 deep" : "the file could not be read as MP4";
    };
    EXPECT_TRUE(test::wait_until(
        [&] {
            const std::string logs = test::program_logs(dir.path());
            for (const auto& file : damaged)
                if (test::line_with(logs, file.filename().string()).find(reason(file)) == std::string::npos) return false;
            return true;
        },
        10s))
        << test::program_logs(dir.path());
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

// A WavPack file whose header gives no length, and a wrong rate: the track the
// interface is shown has the length, rate, depth and channels of its stream.
TEST(DamagedFilesProcess, AWavPackFileWhoseHeaderGivesNoLengthShowsItsStreamsProperties) {
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    test::Program program(dir.path());
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    fs::create_directories(music);
    fs::copy_file(test::damaged_wavpack_folder() / "header_without_length.wv", music / "tone.wv");
    const fs::path db = test::open_library_folder(dir.path(), music);
    ASSERT_FALSE(db.empty()) << program.report();
    const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})");
    ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
    const std::string id = test::sqlite_answer(db, "SELECT id FROM track;");
    ASSERT_FALSE(id.empty()) << scanned.out;

    const auto track = test::parse_json_or_null(test::call(dir.path(), "get_track", R"({"trackId":)" + id + "}").out);
    ASSERT_TRUE(track.is_object()) << track.dump();
    EXPECT_EQ(test::member_or<std::int64_t>(track, "duration_ms", -1),
              static_cast<std::int64_t>(test::damaged_wavpack_whole_ms()))
        << track.dump();
    EXPECT_EQ(test::member_or<std::int64_t>(track, "sample_rate", -1), 44'000) << track.dump();
    EXPECT_EQ(test::member_or<std::int64_t>(track, "bit_depth", -1), 16) << track.dump();
    EXPECT_EQ(test::member_or<std::int64_t>(track, "channels", -1), 2) << track.dump();
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

}  // namespace
}  // namespace larkspin
