/*
 * Makes the audio files once through the fixture cache, then gives each test its own copies in its
 * own profile. Setup registers the commands, copies the files, scans the folder and finally
 * empties the event record, in that order. A test can therefore delete or change its files without
 * touching the cached ones, and the progress events it reads are its own.
 */
#pragma once
// A real profile whose one library folder holds two short FLAC tones and an MP3
// made by ffmpeg, scanned, with the analysis commands registered.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/library/library_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/scan/folder.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"
#include "app/commands/auto/auto_commands.hpp"
#include "app/commands/lossless/lossless_commands.hpp"
#include "app/commands/track/track_commands.hpp"

namespace larkspin::test {

// The first failing ffmpeg call ends the script, so a partial set is not taken for a good one. The
// file names are relative and land in the directory the script is run in.
inline constexpr const char* kAnalysisFixtureScript =
    "set -e\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=2 -ac 2 a.flac\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=660:duration=2 -ac 2 b.flac\n"
    "ffmpeg -v error -y -f lavfi -i sine=frequency=880:duration=2 -c:a libmp3lame c.mp3\n";

// The static makes the files once per process, while a failure is reported again in every test
// that asks. ADD_FAILURE is used because the ASSERT macros cannot return from a function with a
// result.
inline std::filesystem::path analysis_fixture_files() {
    static const auto made = cached_fixture("analysis-library", kAnalysisFixtureScript,
                                            [](const std::filesystem::path& dir) {
                                                return run_shell_in(dir, kAnalysisFixtureScript);
                                            });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

class AnalysisFixture : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_analysis_commands(h.table);
        commands::register_auto_analyze_commands(h.table);
        commands::register_lossless_analysis_commands(h.table);
        commands::register_track_analysis_commands(h.table);
        const auto files = analysis_fixture_files();
        std::filesystem::create_directories(music());
        for (const auto* name : {"a.flac", "b.flac", "c.mp3"})
            std::filesystem::copy_file(files / name, music() / name);
        lib = library("Music");
        const auto folder_id = folder(lib, music().string());
        auto done = scan::folder::scan_one_folder(pool(), tmp.path() / "artwork", folder_id, nullptr, false);
        ASSERT_TRUE(done) << done.error().to_string();
        // The tests' totals count on three tracks, so a scan that succeeds but misses a file stops
        // the test here.
        ASSERT_EQ(count("SELECT COUNT(*) FROM track"), 3);
        // Reading the events also removes them; this drops what the scan raised.
        events();
    }

    std::filesystem::path music() const { return tmp.path() / "music"; }
    std::int64_t id_of(const std::string& name) {
        return count("SELECT id FROM track WHERE file_path = ?", (music() / name).string());
    }

    // The sqlite3 tool's view of the profile database, one line per row.
    std::string sqlite3(const std::string& sql) {
        // A separate process reads the database file, so it sees what has been committed. Columns
        // are joined by a bar and each row ends in a newline, as in "3|4|4\n".
        return tool_output({"sqlite3", pool().database_path().string(), sql});
    }

    std::vector<std::string> progress_events() {
        std::vector<std::string> out;
        // A prefix test: rfind from position 0 can match only at the start. The prefix with its
        // space is 18 characters long, so substr(18) leaves the JSON alone.
        for (const auto& e : events())
            if (e.rfind("analysis:progress ", 0) == 0) out.push_back(e.substr(18));
        return out;
    }

    std::int64_t lib = 0;
};

}  // namespace larkspin::test
