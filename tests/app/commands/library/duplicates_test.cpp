// Duplicate groups and the trash, on real audio files scanned by the scanner,
// with copies made by cp, a hard link made by ln and the trash of a temporary
// XDG_DATA_HOME checked on disk.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include "support/json_value.hpp"
#include "support/log_capture.hpp"

#include "app/scan/folder/folder_fixture.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/base/percent.hpp"
#include "app/scan/folder.hpp"
#include "library_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;
using Json = wire::Value;

// Scans real audio files into a library, asks for groups of identical files and moves chosen
// copies to a trash folder. The fixture lays out one song as an original, a byte copy and a hard
// link, plus an unrelated file, and notes their track ids. Tests send groups through trash_call()
// and then compare the JSON answer, the files on disk, the database rows and the emitted events.
// This helper returns a command's standard output; a pipe that cannot be opened gives an empty
// string, and the exit status is dropped, so callers judge by the text.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Keeps spaces in a path from splitting the shell argument; the path itself must hold no single
// quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Gives each test a freshly scanned library, its own trash and an engine whose playing track can
// be set by hand.
class DuplicatesTest : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        auto [tx, rx] = audio::command_channel();
        // The fixture holds the receiving end, so the engine's command channel keeps both its ends
        // during a test.
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        // The trash command learns from this engine which track is playing.
        h.app->state->manage(engine);

        const auto fixture = scan::folder::folder_fixture();
        fs::create_directories(root() / "a");
        fs::create_directories(root() / "b");
        fs::create_directories(root() / "c");
        ASSERT_TRUE(run_shell_in(root(), "cp " + quoted(fixture / "Album" / "01.flac") + " a/song.flac"));
        // cp makes a second file with the same bytes, while ln makes a second name for the same
        // file. The commands must treat the two differently: trashing a link would free no space.
        ASSERT_TRUE(run_shell_in(root(), "cp a/song.flac b/song.flac && ln a/song.flac c/link.flac"));
        ASSERT_TRUE(run_shell_in(root(), "cp " + quoted(fixture / "single.mp3") + " single.mp3"));
        music = library("Music");
        folder(music, root().string());
        ASSERT_TRUE(h.call("rescan_library", R"({"libraryId":)" + std::to_string(music) + R"(,"deep":false})").ok);
        a = id_of(root() / "a" / "song.flac");
        b = id_of(root() / "b" / "song.flac");
        link = id_of(root() / "c" / "link.flac");
        single = id_of(root() / "single.mp3");
        // Every id must be real before the tests build requests from them; 0 stands for a track
        // not found.
        ASSERT_TRUE(a > 0 && b > 0 && link > 0 && single > 0);
        // The dates make the oldest-first order b, a, link, which differs from the order of the
        // paths, so a sort by path would be noticed.
        run("UPDATE track SET added_at = 20 WHERE id = ?", a);
        run("UPDATE track SET added_at = 10 WHERE id = ?", b);
        run("UPDATE track SET added_at = 30 WHERE id = ?", link);
        song_hash = output_of("b3sum --no-names " + quoted(root() / "a" / "song.flac"));
        // Drops the line break that follows the 64 hex digits of the BLAKE3 hash.
        song_hash = song_hash.substr(0, 64);
        // Takes away the events of the scan, so that each test sees only its own.
        events();
    }

    fs::path root() const { return lib.path(); }
    fs::path trash() const { return data.path() / "Trash"; }
    std::int64_t id_of(const fs::path& file) {
        return count("SELECT id FROM track WHERE file_path = ?", file.string());
    }
    // The groups go in as raw text, which lets a test send malformed or repeated keys.
    Answer trash_call(const std::string& groups) {
        return h.call("move_tracks_to_trash", R"({"groups":)" + groups + "}");
    }

    TempDir lib;
    TempDir data;
    // Initialised from `data`, so it must be declared after it. The variable is set before SetUp
    // runs, and the trash therefore lands in the temporary folder.
    ScopedEnv env{{{"XDG_DATA_HOME", data.path().string()}}};
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
    std::int64_t music = 0, a = 0, b = 0, link = 0, single = 0;
    std::string song_hash;
};

TEST_F(DuplicatesTest, GroupsIdenticalLocalFilesOldestFirst) {
    // Equal sizes, other content; a network copy; a row whose file is gone.
    const auto size = fs::file_size(root() / "a" / "song.flac");
    // Two files of the song's size but with different content, so equal size alone must not form a
    // group.
    const std::string other(size, 'x');
    std::ofstream(root() / "x1.bin", std::ios::binary) << other;
    std::ofstream(root() / "x2.bin", std::ios::binary) << std::string(size, 'y');
    for (const auto& path : {(root() / "x1.bin").string(), (root() / "x2.bin").string(),
                             std::string("lsnet://nas/song.flac"), (root() / "gone.flac").string()}) {
        const auto id = track(music, std::nullopt, path);
        // All four rows get the song's size, so size cannot be what excludes them. Their added_at
        // of 1 would put any that slipped in ahead of the real copies.
        run("UPDATE track SET file_size = ?, added_at = 1 WHERE id = ?", static_cast<std::int64_t>(size), id);
    }

    const auto answer = h.call("find_duplicates");
    ASSERT_TRUE(answer.ok) << answer.json;
    const auto groups = test::parse_json(answer.json);
    ASSERT_EQ(groups.size(), 1U) << answer.json;
    // The group's hash is the plain BLAKE3 hash of the file, as the external tool computes it.
    EXPECT_EQ(groups[0]["file_hash"], song_hash);
    std::vector<std::int64_t> ids;
    for (const auto& t : groups[0]["tracks"].elements()) ids.push_back(test::as<std::int64_t>(t["id"]));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{b, a, link}));
    const auto& first = groups[0]["tracks"][0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : first.members()) keys.push_back(k);
    // Compares the order of the keys as well as their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "artist_name", "album_title", "file_path", "file_size",
                                              "bitrate", "sample_rate", "duration_ms", "added_at"}));
    EXPECT_EQ(first["title"], "Song 1");
    EXPECT_EQ(first["artist_name"], "Alice");
    EXPECT_EQ(first["album_title"], "First Light");
    EXPECT_EQ(first["file_path"], (root() / "b" / "song.flac").string());
    EXPECT_EQ(first["file_size"], size);
    EXPECT_EQ(first["sample_rate"], 44100);
    EXPECT_EQ(first["added_at"], 10);
}

TEST_F(DuplicatesTest, MovesTheSurplusCopyToTheTrashAndRefusesTheHardLink) {
    const auto p = playlist("Mix");
    add_to_playlist(p, b, 0);
    add_to_playlist(p, single, 1);
    // The doubled braces are fmt's escape for a single one. The list names the kept track itself,
    // a true copy, an unknown id and the hard link, in that order.
    const auto keep = fmt::format(R"([{{"keep_id":{},"trash_ids":[{},{},{},{}]}}])", a, a, b, 999999, link);

    const auto answer = trash_call(keep);
    // Of the four ids only b is trashed. The kept id and the unknown id are passed over without a
    // failure entry, and only the link is reported.
    EXPECT_TRUE(Succeeds(answer, fmt::format(R"({{"trashed":1,"failed":[{{"track_id":{},"file_path":"{}",)"
                                             R"("reason":{{"kind":"kept_copy_gone"}}}}]}})",
                                             link, (root() / "c" / "link.flac").string())));
    // The copy sits in the trash with its record; the kept file and the link stay.
    EXPECT_FALSE(fs::exists(root() / "b" / "song.flac"));
    EXPECT_TRUE(fs::exists(trash() / "files" / "song.flac"));
    EXPECT_TRUE(fs::exists(root() / "a" / "song.flac"));
    EXPECT_TRUE(fs::exists(root() / "c" / "link.flac"));
    std::ifstream info(trash() / "info" / "song.flac.trashinfo");
    std::string header, path_line, date_line;
    std::getline(info, header);
    std::getline(info, path_line);
    std::getline(info, date_line);
    EXPECT_EQ(header, "[Trash Info]");
    // The restore record's path is percent-encoded, as a space in the temporary folder shows.
    EXPECT_EQ(path_line, "Path=" + base::percent_encode((root() / "b" / "song.flac").string(), /*keep_slash=*/true));
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(date_line.rfind("DeletionDate=", 0), 0U);
    // The time of the run is unknown, so only the length is compared: 13 characters for the key
    // and 19 for the time, 32 in all.
    EXPECT_EQ(date_line.size(), std::string("DeletionDate=2026-12-18T00:00:00").size());
    // gio lists the trash only where a virtual file system daemon runs.
    const auto listed =
        output_of("XDG_DATA_HOME=" + quoted(data.path()) + " gio trash --list 2>/dev/null && echo gio-ok");
    // The echo after && marks success in the text, since output_of() drops the exit status.
    // Without the marker the check is skipped.
    if (listed.find("gio-ok") != std::string::npos) {
        EXPECT_NE(listed.find((root() / "b" / "song.flac").string()), std::string::npos) << listed;
    }

    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id = ?", b), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id IN (?, ?)", a, link), 2);
    // The trashed track has left the playlist too, and the other entry remains.
    EXPECT_EQ(value("SELECT group_concat(track_id) FROM playlist_track WHERE playlist_id = ?", p),
              std::to_string(single));
    EXPECT_GT(count("SELECT updated_at FROM playlist WHERE id = ?", p), 5);
    // The playlist is announced before the library, each once.
    EXPECT_EQ(events(), (std::vector<std::string>{"playlist:changed " + std::to_string(p), "library:rescanned null"}));

    // A second copy of the same name takes the next free name in the trash.
    ASSERT_TRUE(run_shell_in(root(), "cp a/song.flac b/song.flac"));
    // The earlier row was deleted with its file, so the new copy needs a row, and an id, of its
    // own.
    const auto again = track(music, std::nullopt, (root() / "b" / "song.flac").string());
    // A group may also be written as a pair, [keep, [ids]], in place of the object with named
    // keys.
    EXPECT_TRUE(Succeeds(trash_call(fmt::format(R"([[{},[{}]]])", a, again)), R"({"trashed":1,"failed":[]})"));
    // The number goes before the extension, and the record takes the same name, so file and record
    // still belong together.
    EXPECT_TRUE(fs::exists(trash() / "files" / "song.2.flac"));
    EXPECT_TRUE(fs::exists(trash() / "info" / "song.2.flac.trashinfo"));
}

TEST_F(DuplicatesTest, TwoTrashedCopiesInOnePlaylistAnnounceItOnce) {
    fs::create_directories(root() / "d");
    ASSERT_TRUE(run_shell_in(root(), "cp a/song.flac d/song.flac"));
    const auto d = track(music, std::nullopt, (root() / "d" / "song.flac").string());
    const auto p = playlist("Both");
    add_to_playlist(p, b, 0);
    add_to_playlist(p, d, 1);
    int refreshes = 0;
    auto hooks = std::make_shared<scan::folder::LibraryChangeHooks>();
    // Counts through a reference to a local variable, so the hook may run only while this test's
    // body is active.
    hooks->refresh_now = [&](db::Pool&, const framework::AppHandle*) { ++refreshes; };
    h.app->state->manage(std::move(hooks));

    EXPECT_TRUE(Succeeds(trash_call(fmt::format(R"([{{"keep_id":{},"trash_ids":[{},{}]}}])", a, b, d)),
                         R"({"trashed":2,"failed":[]})"));
    EXPECT_EQ(refreshes, 1) << "one smart-playlist refresh for the whole request";
    EXPECT_TRUE(fs::exists(trash() / "files" / "song.flac"));
    EXPECT_TRUE(fs::exists(trash() / "files" / "song.2.flac"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_track WHERE playlist_id = ?", p), 0);
    // Two tracks left the playlist, yet it is announced once: the events are gathered over the
    // whole request.
    EXPECT_EQ(events(), (std::vector<std::string>{"playlist:changed " + std::to_string(p), "library:rescanned null"}));
}

TEST_F(DuplicatesTest, RefusedCopiesStayOnDiskAndInTheLibrary) {
    // `prepare` brings about the state that causes the refusal; `refusals` lists the expected
    // failures in the order of the request.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string groups;
        std::vector<std::pair<std::int64_t, std::string>> refusals;  // track, kind
    };
    const auto b_path = root() / "b" / "song.flac";
    // The cases share one set of files and run in this order, because the edit to the kept file
    // and the removal of the copy are not undone. In the last case the kept file is still edited,
    // yet the answer is "missing": an absent copy is reported as such first.
    const Case cases[] = {
        {"playing",
         [&] { engine->state().clock_track_id.store(b); },
         fmt::format(R"([{{"keep_id":{},"trash_ids":[{}]}}])", a, b),
         {{b, "playing"}}},
        {"kept track gone",
         [] {},
         fmt::format(R"([{{"keep_id":424242,"trash_ids":[{}]}}])", b),
         {{b, "kept_copy_gone"}}},
        {"kept file edited",
         [&] { std::ofstream(root() / "a" / "song.flac", std::ios::binary | std::ios::app) << "edited"; },
         fmt::format(R"([{{"keep_id":{},"trash_ids":[{},{}]}}])", a, b, link),
         {{b, "kept_copy_gone"}, {link, "kept_copy_gone"}}},
        {"copy gone",
         [&] { fs::remove(b_path); },
         fmt::format(R"([{{"keep_id":{},"trash_ids":[{}]}}])", a, b),
         {{b, "missing"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto failed = Json::array();
        for (const auto& [id, kind] : c.refusals) {
            // The answer must name the path even when the file is gone, so the expected one is
            // read from the row.
            const auto path = value("SELECT file_path FROM track WHERE id = ?", id).value_or("");
            failed.push_back(
                Json::object({{"track_id", id}, {"file_path", path}, {"reason", Json::object({{"kind", kind}})}}));
        }
        const auto expected = Json::object({{"trashed", 0}, {"failed", failed}});
        // The answer is compared as text, so the key order of the built object counts.
        EXPECT_TRUE(Succeeds(trash_call(c.groups), expected.dump()));
        EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id IN (?, ?, ?)", a, b, link), 3);
        EXPECT_FALSE(fs::exists(trash() / "files" / "song.flac"));
        EXPECT_TRUE(events().empty());
        // Stops the playing track of the first case from deciding the later ones.
        engine->state().clock_track_id.store(0);
    }
}

TEST_F(DuplicatesTest, ARowThatCannotGoIsReportedAndItsFileStaysInTheTrash) {
    // Makes the database refuse the deletion, which happens only after the file has been moved.
    run("CREATE TRIGGER keep_tracks BEFORE DELETE ON track BEGIN SELECT RAISE(ABORT, 'kept by test'); END");
    auto& log = LogCapture::instance();
    // The log writes the field quoted, its own quotes escaped.
    const std::string reason = R"x(reason="RowKept(\"database error: kept by test\")")x";
    // The log capture is shared, so the test measures the increase and not the total.
    const auto logged_before = log.count(reason);
    // `trashed` stays 0 although the file did move: a copy counts only when its row has gone as
    // well.
    EXPECT_TRUE(Succeeds(trash_call(fmt::format(R"([{{"keep_id":{},"trash_ids":[{}]}}])", a, b)),
                         fmt::format(R"({{"trashed":0,"failed":[{{"track_id":{},"file_path":"{}",)"
                                     R"("reason":{{"kind":"row_kept","message":"database error: kept by test"}}}}]}})",
                                     b, (root() / "b" / "song.flac").string())));
    EXPECT_EQ(log.count(reason), logged_before + 1);
    EXPECT_TRUE(fs::exists(trash() / "files" / "song.flac"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id = ?", b), 1);
    // With no row removed, nothing changed for the interface, and nothing is announced.
    EXPECT_TRUE(events().empty());
}

TEST_F(DuplicatesTest, ATrackPathStoredAsAnotherTypeFailsTheLookUpBeforeAnyFileMoves) {
    // The bytes still spell the copy's path: only the stored type is wrong.
    run("UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE id = ?", b);
    const auto answer = trash_call(fmt::format(R"([{{"keep_id":{},"trash_ids":[{}]}}])", a, b));
    // A failed look-up fails the whole command, unlike the refusals above, which are listed inside
    // a successful answer.
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.json.find(fmt::format("lookup track {}: ", b)), std::string::npos) << answer.json;
    EXPECT_NE(answer.json.find("file_path"), std::string::npos) << answer.json;
    // All checks down to the last show that the request stopped before touching disk, rows or
    // events.
    EXPECT_TRUE(fs::exists(root() / "b" / "song.flac"));
    EXPECT_FALSE(fs::exists(trash() / "files" / "song.flac"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM track WHERE id = ?", b), 1);
    EXPECT_TRUE(events().empty());
}

TEST_F(DuplicatesTest, ArgumentsAndEmptyRequests) {
    EXPECT_TRUE(Succeeds(trash_call("[]"), R"({"trashed":0,"failed":[]})"));
    // Only the kept track and an unknown id are named, so nothing remains to trash and no failure
    // is reported.
    EXPECT_TRUE(Succeeds(trash_call(fmt::format(R"([{{"keep_id":{},"trash_ids":[{},777777]}}])", a, a)),
                         R"({"trashed":0,"failed":[]})"));
    // A repeated key is an error that names the key; neither of the two values is silently chosen.
    const auto repeated = trash_call(R"([{"keep_id":1,"keep_id":2,"trash_ids":[]}])");
    EXPECT_FALSE(repeated.ok);
    EXPECT_NE(repeated.json.find("keep_id"), std::string::npos) << repeated.json;
    const auto missing = trash_call(R"([{"keep_id":1}])");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("trash_ids"), std::string::npos) << missing.json;
    // Holds for all four calls above: no file was moved and no event sent.
    EXPECT_TRUE(fs::exists(root() / "b" / "song.flac"));
    EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace larkspin::test
