// A track-file replacement cut short by a kill leaves its staging beside the
// track: the old file in ".larkspin/replaced", maybe the new file's copy in
// ".larkspin/replacing". The next start settles each one by what its files and
// its row show, through the running program: a copy still waiting undoes it, a
// row on the new file in place finishes it (the old file to the recycle bin), a
// row on the old path puts the old file back.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::vector<std::vector<std::string>> kInterruptedAudioRecipe = {
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-metadata",
     "title=Old", "old.flac"},
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=0.3", "-metadata",
     "title=New", "new.ogg"},
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=880:duration=0.3", "-metadata",
     "title=Newer", "new.flac"},
};

fs::path interrupted_audio() {
    static const auto made = test::cached_fixture(
        "interrupted-replacement-audio", test::recipe_text(kInterruptedAudioRecipe),
        [](const fs::path& dir) { return test::run_tools_side_by_side_in(dir, kInterruptedAudioRecipe); });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

std::string bytes_of(const fs::path& file) { return test::read_text(file); }

std::size_t interrupted_count_of(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

void interrupted_copy(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TEST(InterruptedReplacementProcess, TheNextStartFinishesOrUndoesEachStagingByWhatItsRowShows) {
    const fs::path audio = interrupted_audio();
    ASSERT_FALSE(audio.empty());
    test::TempDir dir;
    const fs::path music = dir.path() / "music";
    // One track a folder, each of which a kill cut short in another state.
    const std::vector<std::string> folders = {"waiting", "relinked", "placed",  "pointed-back",
                                              "same-name", "copying",  "foreign", "untracked"};
    for (const auto& folder : folders) interrupted_copy(audio / "old.flac", music / folder / "song.flac");
    const fs::path db = dir.path() / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
    const auto sql = [&](const std::string& text) { return test::sqlite_answer(db, text); };
    {
        test::Program program(test::clean_session_launch(dir.path()));
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        const auto ready = [&] {
            return test::call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})", program.env())
                       .status == 0;
        };
        ASSERT_TRUE(test::wait_until(ready, 30s)) << program.report();
        sql("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
            "INSERT INTO library_folder (library_id, path) VALUES (1, '" + music.string() + "');");
        const auto scanned = test::call(dir.path(), "scan_folder", R"({"folderId":1,"deep":false})", program.env());
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        ASSERT_EQ(sql("SELECT count(*) FROM track"), std::to_string(folders.size()));
        ASSERT_EQ(program.stop(SIGTERM), 0) << program.report();
    }
    const auto id_of = [&](const std::string& folder) {
        return sql("SELECT id FROM track WHERE file_path = '" + (music / folder / "song.flac").string() + "'");
    };
    std::map<std::string, std::string> ids;
    for (const auto& folder : folders) ids[folder] = id_of(folder);
    const auto path_of = [&](const std::string& folder) {
        return sql("SELECT file_path FROM track WHERE id = " + ids[folder]);
    };
    const auto point = [&](const std::string& folder, const fs::path& path) {
        sql("UPDATE track SET file_path = '" + path.string() + "', file_modified = 0 WHERE id = " + ids[folder]);
    };
    const std::string uuid = "0f1e2d3c-4b5a-4978-8a6b-5c4d3e2f1a0b";
    const auto staging = [&](const std::string& folder) { return music / folder / ".larkspin"; };
    const auto aside = [&](const std::string& folder) { return staging(folder) / "replaced" / (uuid + "-song.flac"); };
    const auto copy = [&](const std::string& folder, const std::string& ext) {
        return staging(folder) / "replacing" / (uuid + "." + ext);
    };
    const auto put_aside = [&](const std::string& folder) {
        fs::create_directories(aside(folder).parent_path());
        fs::rename(music / folder / "song.flac", aside(folder));
    };

    // Staged, the row still on the old path.
    interrupted_copy(audio / "new.ogg", copy("waiting", "ogg"));
    put_aside("waiting");
    // Staged and the row pointed at the new path, the copy not yet in place.
    interrupted_copy(audio / "new.ogg", copy("relinked", "ogg"));
    put_aside("relinked");
    point("relinked", music / "relinked" / "song.ogg");
    // The new file in place and the row on it.
    put_aside("placed");
    interrupted_copy(audio / "new.ogg", music / "placed" / "song.ogg");
    point("placed", music / "placed" / "song.ogg");
    // Being undone: the row back on the old path and the placed file removed.
    put_aside("pointed-back");
    fs::create_directories(staging("pointed-back") / "replacing");
    // A new file of the same extension in place, under the old name.
    put_aside("same-name");
    interrupted_copy(audio / "new.flac", music / "same-name" / "song.flac");
    // The kill came while the copy was made: the old file never moved.
    interrupted_copy(audio / "new.ogg", copy("copying", "ogg"));
    // An old file kept aside whose track names neither file since: no row says
    // what to do.
    put_aside("untracked");
    point("untracked", music / "elsewhere" / "other.flac");
    // Names the program never makes stay.
    const std::vector<fs::path> foreign = {staging("foreign") / "replaced" / "notes-song.flac",
                                           staging("foreign") / "replacing" / (uuid + ".tar.gz"),
                                           staging("foreign") / "replaced" / (uuid + "song.flac")};
    for (const auto& path : foreign) interrupted_copy(audio / "old.flac", path);

    test::Program program(test::clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const auto logs = [&] { return test::program_logs(dir.path()); };
    const auto swept = [&] { return interrupted_count_of(logs(), "library folders swept for leftovers") == 2; };
    ASSERT_TRUE(test::wait_until(swept, 60s)) << program.report();

    const std::string old_bytes = bytes_of(audio / "old.flac");
    const fs::path trash = dir.path() / "data" / "Trash";
    for (const std::string folder : {"waiting", "relinked", "pointed-back"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(bytes_of(music / folder / "song.flac"), old_bytes);
        EXPECT_FALSE(fs::exists(music / folder / "song.ogg"));
        EXPECT_EQ(path_of(folder), (music / folder / "song.flac").string());
        EXPECT_FALSE(fs::exists(staging(folder) / "replaced"));
        EXPECT_FALSE(fs::exists(staging(folder) / "replacing"));
        EXPECT_TRUE(fs::exists(staging(folder)));
    }
    EXPECT_EQ(bytes_of(music / "placed" / "song.ogg"), bytes_of(audio / "new.ogg"));
    EXPECT_FALSE(fs::exists(music / "placed" / "song.flac"));
    EXPECT_EQ(path_of("placed"), (music / "placed" / "song.ogg").string());
    EXPECT_EQ(bytes_of(music / "same-name" / "song.flac"), bytes_of(audio / "new.flac"));
    EXPECT_EQ(path_of("same-name"), (music / "same-name" / "song.flac").string());
    for (const std::string folder : {"placed", "same-name"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(fs::exists(aside(folder)));
        EXPECT_FALSE(fs::exists(staging(folder) / "replaced"));
    }
    // Both old files are in the recycle bin, each with a record that restores it.
    std::size_t trashed = 0;
    for (const auto& entry : fs::directory_iterator(trash / "files")) {
        EXPECT_EQ(bytes_of(entry.path()), old_bytes);
        const std::string record = test::read_text(trash / "info" / (entry.path().filename().string() + ".trashinfo"));
        EXPECT_NE(record.find("/.larkspin/replaced/" + uuid + "-song.flac\n"), std::string::npos) << record;
        ++trashed;
    }
    EXPECT_EQ(trashed, 2U);
    EXPECT_FALSE(fs::exists(copy("copying", "ogg")));
    EXPECT_FALSE(fs::exists(staging("copying") / "replacing"));
    EXPECT_EQ(bytes_of(music / "copying" / "song.flac"), old_bytes);
    for (const auto& path : foreign) EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(fs::exists(music / "foreign" / "song.flac"));
    EXPECT_TRUE(fs::exists(aside("untracked")));
    EXPECT_FALSE(fs::exists(music / "untracked" / "song.flac"));

    const std::string text = logs();
    EXPECT_EQ(interrupted_count_of(text, "undid an interrupted replacement; the old file is back in place"), 3U)
        << text;
    EXPECT_EQ(interrupted_count_of(text, "finished an interrupted replacement; the old file went to the recycle bin"),
              2U)
        << text;
    EXPECT_EQ(interrupted_count_of(text, "removed the copy of an interrupted replacement"), 3U) << text;
    EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
}

// Five minutes of sound: as a WAV file, large enough that the replacement's copy
// and the rescan that reads it take a while to kill the program in.
const std::vector<std::vector<std::string>> kLongAudioRecipe = {
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=300",
     "old.flac"},
    {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=48000:duration=300", "-ac",
     "2", "new.wav"},
};

fs::path long_audio() {
    static const auto made = test::cached_fixture(
        "interrupted-replacement-long-audio", test::recipe_text(kLongAudioRecipe),
        [](const fs::path& dir) { return test::run_tools_side_by_side_in(dir, kLongAudioRecipe); });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

bool holds_a_file(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
}

// Entries created in or moved into one folder (which exists), seen from when
// this is made, so that a kill can follow the entry at once.
class EntryWatch {
public:
    explicit EntryWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~EntryWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    EntryWatch(const EntryWatch&) = delete;
    EntryWatch& operator=(const EntryWatch&) = delete;

    // Whether an entry named `name` (any entry for an empty name) came within `limit`.
    bool wait_for(const std::string& name, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::array<char, 4096> buffer{};
        while (fd_ >= 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->len > 0 && (name.empty() || name == event->name)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    int fd_ = -1;
};

// When the kill comes: while the new file is copied beside the old one, as the
// old file is put aside, or as the new file takes its place.
enum class KillMoment { DuringCopy, AtAside, AtPlace };

// A kill -9 at three moments of a replacement (a kill lands in the copy, or,
// with the renames done, in the rescan before the old file reaches the recycle
// bin: the states in between last too short to hit); the next start leaves the track
// on a file that stands, and the old file either back in its place (the new
// file gone) or in the recycle bin (the new file in place), never in the
// staging folder, and says what it did.
TEST(InterruptedReplacementProcess, AKillDuringAReplacementIsSettledAtTheNextStart) {
    const fs::path audio = long_audio();
    ASSERT_FALSE(audio.empty());
    std::size_t settled = 0;
    for (const auto moment : {KillMoment::DuringCopy, KillMoment::AtAside, KillMoment::AtPlace}) {
        SCOPED_TRACE(static_cast<int>(moment));
        test::TempDir dir;
        const fs::path music = dir.path() / "music";
        interrupted_copy(audio / "old.flac", music / "song.flac");
        // As an earlier replacement whose old file was kept aside leaves it; so it
        // can be watched before the old file comes.
        fs::create_directories(music / ".larkspin" / "replaced");
        const fs::path db = dir.path() / "data" / "app.larkspin" / "larkspin" / "profiles" / "1" / "data.db";
        const auto launch = test::clean_session_launch(dir.path());
        std::string id;
        {
            test::Program program(launch);
            ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
            ASSERT_FALSE(test::wait_for_profile_db(dir.path()).empty()) << program.report();
            const auto scanned = test::scan_new_library(dir.path(), db, music);
            ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
            id = test::sqlite_answer(db, "SELECT id FROM track");
            ASSERT_FALSE(id.empty());

            EntryWatch aside(music / ".larkspin" / "replaced");
            EntryWatch placed(music);
            std::thread replacing([&] {
                (void)test::call(dir.path(), "replace_track_file",
                                 R"({"trackId":)" + id + R"(,"sourcePath":")" + (audio / "new.wav").string() + "\"}",
                                 program.env());
            });
            bool reached = false;
            switch (moment) {
                case KillMoment::DuringCopy:
                    reached = test::wait_until([&] { return holds_a_file(music / ".larkspin" / "replacing"); }, 30s);
                    break;
                case KillMoment::AtAside: reached = aside.wait_for("", 30s); break;
                case KillMoment::AtPlace: reached = placed.wait_for("song.wav", 30s); break;
            }
            EXPECT_EQ(program.stop(SIGKILL), 128 + SIGKILL);
            replacing.join();
            ASSERT_TRUE(reached) << "the replacement never got there";
        }
        // The killed run may or may not have logged its own sweep.
        const auto logs = [&] { return test::program_logs(dir.path()); };
        const std::size_t swept_before = interrupted_count_of(logs(), "library folders swept for leftovers");
        test::Program program(launch);
        ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
        const auto swept = [&] {
            return interrupted_count_of(logs(), "library folders swept for leftovers") == swept_before + 1;
        };
        ASSERT_TRUE(test::wait_until(swept, 60s)) << program.report();

        EXPECT_FALSE(holds_a_file(music / ".larkspin" / "replaced"));
        EXPECT_FALSE(holds_a_file(music / ".larkspin" / "replacing"));
        const fs::path row = test::sqlite_answer(db, "SELECT file_path FROM track WHERE id = " + id);
        const fs::path trash = dir.path() / "data" / "Trash" / "files";
        if (row == music / "song.flac") {
            EXPECT_EQ(bytes_of(music / "song.flac"), bytes_of(audio / "old.flac"));
            EXPECT_FALSE(fs::exists(music / "song.wav"));
            EXPECT_FALSE(holds_a_file(trash));
        } else {
            EXPECT_EQ(row, music / "song.wav");
            EXPECT_TRUE(fs::exists(music / "song.wav"));
            EXPECT_FALSE(fs::exists(music / "song.flac"));
            ASSERT_TRUE(holds_a_file(trash));
            EXPECT_EQ(bytes_of(fs::directory_iterator(trash)->path()), bytes_of(audio / "old.flac"));
        }
        const std::string text = logs();
        for (const char* line : {"removed the copy of an interrupted replacement",
                                 "undid an interrupted replacement; the old file is back in place",
                                 "finished an interrupted replacement; the old file went to the recycle bin"})
            settled += interrupted_count_of(text, line);
        EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    }
    // The kills land inside the replacement's work: while the copy is made, or
    // before the old file reaches the recycle bin.
    EXPECT_GE(settled, 1U);
}

}  // namespace
}  // namespace larkspin
