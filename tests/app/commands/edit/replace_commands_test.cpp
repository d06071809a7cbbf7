// The check and the replacement of a track's file through the commands, on
// ffmpeg-made files in a real library folder and a real profile database.
#include <gtest/gtest.h>

#include <regex>

#include "app/library/services/replace/replace_fixture.hpp"
#include "support/json_value.hpp"

namespace larkspin::test {
namespace {

// Adds one helper to the shared fixture. It folds the two outcomes of a check, an error or an
// answer that carries a refusal, into a single string, so a table of cases can compare either with
// plain equality.
class ReplaceCommandsTest : public ReplaceFixture {
protected:
    // The answer's refusal as JSON text ("null" when allowed); the whole answer on an error.
    std::string refusal_of(std::int64_t track_id, const fs::path& source) {
        const auto a = check(track_id, source);
        // The error text is itself a JSON string and keeps its quotes, so an unknown track reads
        // as error: "track 9999 not found", quotes included.
        if (!a.ok) return "error: " + a.json;
        return parse_json(a.json)["refusal"].dump();
    }
};

// The target takes its folder and stem from the track's current file and its extension, in lower
// case, from the proposed one: song.mp3 checked against new.FLAC gives song.flac.
TEST_F(ReplaceCommandsTest, CheckReportsBothSidesAndWhereTheNewFileWillLive) {
    const auto a = check(song_id, incoming() / "new.FLAC");
    ASSERT_TRUE(a.ok) << a.json;
    const auto v = parse_json(a.json);
    // The expected path goes through the same parse and dump as the answer, so both sides are
    // escaped alike.
    EXPECT_EQ(v["current"]["path"].dump(), parse_json(R"(")" + song().string() + R"(")").dump());
    EXPECT_EQ(v["current"]["duration_ms"].dump(), value("SELECT duration_ms FROM track WHERE id = ?", song_id));
    EXPECT_EQ(v["replacement"].dump(),
              R"({"path":")" + (incoming() / "new.FLAC").string() +
                  R"(","codec":"FLAC","duration_ms":3000,"sample_rate":44100,"bit_depth":16})");
    EXPECT_EQ(v["target_path"].dump(), R"(")" + (music() / "song.flac").string() + R"(")");
    EXPECT_EQ(v["adopts"].dump(), "false");
    EXPECT_EQ(v["refusal"].dump(), "null");
    // Member order is checked on the raw text. Cutting at the first "path" key leaves only the
    // opening of "current", which proves that "current" comes first and that "path" is its first
    // member.
    const std::string keys = a.json.substr(0, a.json.find(R"("path")"));
    EXPECT_EQ(keys, R"({"current":{)");
    EXPECT_LT(a.json.find(R"("replacement")"), a.json.find(R"("target_path")"));
    EXPECT_LT(a.json.find(R"("adopts")"), a.json.find(R"("refusal")"));
    expect_untouched("the check changes nothing");
}

// Each case arranges its own state just before its check, and the end of the loop body undoes it,
// so the cases must not depend on one another.
TEST_F(ReplaceCommandsTest, CheckRefusesEachWayTheReplacementCouldGoWrong) {
    // A second track whose path the last case moves onto the destination. The loop puts it back at
    // other.mp3 after every case.
    const std::int64_t other = track(lib, lib_folder, (music() / "other.mp3").string());
    struct Case {
        const char* name;
        std::function<fs::path()> arrange;  // answers the proposed file
        std::string refusal;
    };
    // Three cases share this refusal: a file, a dangling link and a mere database row at the
    // destination all count as the path being taken.
    const std::string taken_flac = R"({"kind":"target_taken","path":")" + (music() / "song.flac").string() + R"("})";
    const Case cases[] = {
        {"allowed", [&] { return incoming() / "new.FLAC"; }, "null"},
        {"same extension targets the current path, which counts as free",
         [&] { return incoming() / "second.mp3"; }, "null"},
        {"playing hides every other problem",
         [&] {
             // long.flac alone would be refused for its duration, so getting "playing" here shows
             // which refusal wins.
             play(song_id);
             return incoming() / "long.flac";
         },
         R"({"kind":"playing"})"},
        {"own file by another route", [&] { return music() / "." / "song.mp3"; }, R"({"kind":"same_file"})"},
        {"own file by a hard link",
         [&] {
             // A hard link has a path of its own that resolves to nothing else, so comparing paths
             // cannot reveal it. Only the identity of the file on disk shows that both names are
             // one file.
             fs::create_hard_link(song(), incoming() / "link.mp3");
             return incoming() / "link.mp3";
         },
         R"({"kind":"same_file"})"},
        {"text named .mp3", [&] { return incoming() / "fake.mp3"; }, R"({"kind":"not_audio"})"},
        {"audio named .txt", [&] { return incoming() / "audio.txt"; }, R"({"kind":"not_audio"})"},
        {"missing file", [&] { return incoming() / "missing.flac"; }, R"({"kind":"not_audio"})"},
        {"too long", [&] { return incoming() / "long.flac"; }, "duration"},
        {"destination on disk",
         [&] {
             std::ofstream(music() / "song.flac") << "someone's file";
             return incoming() / "new.FLAC";
         },
         taken_flac},
        // The new file is renamed into place without ever replacing what stands
        // there, so a link whose target is gone counts as taken already here.
        {"dangling link at the destination",
         [&] {
             // A lookup that follows links, as fs::exists does, would report nothing here. The
             // link itself has to be seen.
             fs::create_symlink(music() / "gone.flac", music() / "song.flac");
             return incoming() / "new.FLAC";
         },
         taken_flac},
        {"destination is another track's path",
         [&] {
             // Nothing stands on disk at song.flac in this case. The row of the other track is
             // enough to claim the path.
             run("UPDATE track SET file_path = ? WHERE id = ?", (music() / "song.flac").string(), other);
             return incoming() / "new.FLAC";
         },
         taken_flac},
    };
    for (const auto& c : cases) {
        const fs::path source = c.arrange();
        std::string expected = c.refusal;
        // "duration" is a marker, not a refusal. The real text holds the current track's stored
        // length, which is read from the database instead of being fixed here, while the
        // ten-second file gives 10000.
        if (expected == "duration") {
            const auto current = value("SELECT duration_ms FROM track WHERE id = ?", song_id).value_or("?");
            expected = R"({"kind":"duration_mismatch","current_ms":)" + current + R"(,"replacement_ms":10000})";
        }
        EXPECT_EQ(refusal_of(song_id, source), expected) << c.name;
        // Undo whatever the case arranged. The removal takes away a link itself rather than its
        // target and does nothing when no file is there, so it can run after every case.
        play(0);
        fs::remove(music() / "song.flac");
        run("UPDATE track SET file_path = ? WHERE id = ?", (music() / "other.mp3").string(), other);
    }
    // A file that cannot be read leaves the "replacement" side null, and the check still answers
    // instead of failing.
    const auto missing = check(song_id, incoming() / "missing.flac");
    EXPECT_EQ(parse_json(missing.json)["replacement"].dump(), "null");
    expect_untouched("checks change nothing");
}

// Choosing the file that already stands at the destination is no conflict, unlike choosing another
// file while the destination is taken: the answer says "adopts" and carries no refusal.
TEST_F(ReplaceCommandsTest, AFileAlreadyAtTheDestinationIsAdoptedUnlessItsTrackPlays) {
    fs::copy_file(incoming() / "new.FLAC", music() / "song.flac");
    // The scan gives the copied file a track row of its own, so the adoption involves two tracks,
    // and the assertion on its id makes sure of that.
    scan();
    const std::int64_t absorbed = id_at(music() / "song.flac");
    ASSERT_GT(absorbed, 0);

    const auto a = check(song_id, music() / "song.flac");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(parse_json(a.json)["adopts"].dump(), "true");
    EXPECT_EQ(parse_json(a.json)["refusal"].dump(), "null");

    // song_id itself is not playing now. The track that owns the adopted file is, and that alone
    // must block the replacement.
    play(absorbed);
    EXPECT_EQ(refusal_of(song_id, music() / "song.flac"), R"({"kind":"playing"})");
}

// These tracks end in an error, not in a refusal inside a successful answer, because there is no
// replacement to judge.
TEST_F(ReplaceCommandsTest, CheckFailsForUnknownNetworkAndFolderlessTracks) {
    const std::int64_t network = track(lib, lib_folder, "lsnet://share/song.mp3");
    const std::int64_t folderless = track(lib, std::nullopt, (music() / "loose.mp3").string());
    EXPECT_EQ(refusal_of(9999, incoming() / "new.FLAC"), R"(error: "track 9999 not found")");
    EXPECT_EQ(refusal_of(network, incoming() / "new.FLAC"),
              R"(error: "this track is on a network share, which Larkspin only reads")");
    // Only the prefix and the column name are matched, so the rest of the wording may change
    // freely.
    const std::string no_folder = refusal_of(folderless, incoming() / "new.FLAC");
    EXPECT_TRUE(no_folder.starts_with("error: ") && no_folder.find("folder_id") != std::string::npos) << no_folder;
    EXPECT_FALSE(replace(folderless, incoming() / "new.FLAC").ok);
}

TEST_F(ReplaceCommandsTest, ReplacingByAnotherFormatKeepsTheTrackAndTrashesTheOldFile) {
    // Give the track one row of each kind that hangs on its id. Rating, like, play and playlist
    // entry must survive the replacement, while the analysis describes the old audio and must go.
    run("UPDATE track SET rating = 4 WHERE id = ?", song_id);
    run("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 7)", song_id);
    run("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, 7, 1000)", song_id);
    run("INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (?, 120, 7)", song_id);
    const std::int64_t list = playlist("Mine");
    add_to_playlist(list, song_id, 0);
    // The bytes are read before the replacement, so that a change to the proposed file would show
    // afterwards.
    const std::string source_bytes = replace_file_bytes(incoming() / "new.FLAC");

    const auto a = replace(song_id, incoming() / "new.FLAC");
    ASSERT_TRUE(a.ok) << a.json;
    const fs::path flac = music() / "song.flac";
    EXPECT_EQ(a.json, R"({"kind":"replaced","file_path":")" + flac.string() + R"(","old_file":{"kind":"trashed"}})");

    EXPECT_FALSE(fs::exists(song()));
    EXPECT_EQ(replace_file_bytes(flac), source_bytes);
    EXPECT_EQ(replace_file_bytes(incoming() / "new.FLAC"), source_bytes);  // the proposed file stays as it was
    EXPECT_EQ(probed_stream(flac), "flac,44100\n");
    const std::string decoded = decoded_md5(flac);
    // Without this check, two failed decodes with equal output would pass the comparison below.
    EXPECT_TRUE(decoded.starts_with("MD5=")) << decoded;
    EXPECT_EQ(decoded, decoded_md5(incoming() / "new.FLAC"));
    // In SQL, joining with a null gives null, so this one comparison also proves that none of the
    // three columns is empty.
    EXPECT_EQ(value("SELECT file_path || ' ' || codec || ' ' || is_available FROM track WHERE id = ?", song_id),
              flac.string() + " FLAC 1");
    // The rescan that follows must recognise the new file as this track and not add a second row
    // for it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 1);
    EXPECT_EQ(count("SELECT rating FROM track WHERE id = ?", song_id), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM liked_track WHERE track_id = ?", song_id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM play_event WHERE track_id = ?", song_id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_track WHERE playlist_id = ? AND track_id = ?", list, song_id), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track_analysis WHERE track_id = ?", song_id), 0);
    // The replacement asks once for the new file; its rescan leaves the analysis to it.
    EXPECT_EQ(analyses, 1);

    const auto in_trash = trashed();
    ASSERT_EQ(in_trash.size(), 1U);
    // The trashed name is a UUID in its usual 8-4-4-4-12 form, then a dash and the old file name.
    EXPECT_TRUE(std::regex_match(in_trash[0], std::regex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}-song\\.mp3")))
        << in_trash[0];
    EXPECT_EQ(replace_file_bytes(xdg() / "Trash" / "files" / in_trash[0]), old_bytes);
    // The work folder itself stays, but both of its subfolders are gone once nothing is left in
    // them.
    EXPECT_TRUE(fs::is_directory(work()));
    EXPECT_FALSE(fs::exists(work() / "replacing"));
    EXPECT_FALSE(fs::exists(work() / "replaced"));

    const auto sent = events();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "track:updated " + std::to_string(song_id)), 1);
    EXPECT_EQ(sent.back(), "library:rescanned null");
}

// Here the destination is the path of the old file. The new bytes must end up there and the old
// ones in the trash, so both are compared.
TEST_F(ReplaceCommandsTest, ReplacingByTheSameFormatReusesThePath) {
    const auto a = replace(song_id, incoming() / "second.mp3");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, R"({"kind":"replaced","file_path":")" + song().string() + R"(","old_file":{"kind":"trashed"}})");
    EXPECT_EQ(replace_file_bytes(song()), replace_file_bytes(incoming() / "second.mp3"));
    EXPECT_EQ(id_at(song()), song_id);
    ASSERT_EQ(trashed().size(), 1U);
    EXPECT_EQ(replace_file_bytes(xdg() / "Trash" / "files" / trashed()[0]), old_bytes);
}

TEST_F(ReplaceCommandsTest, AnOldFileTheBinRefusesIsKeptAside) {
    // A regular file now stands where the trash folder would be made. No directory can be created
    // beneath it, so moving the old file to the trash fails.
    std::ofstream(xdg().string()) << "a file where the trash would go";
    const auto a = replace(song_id, incoming() / "new.FLAC");
    ASSERT_TRUE(a.ok) << a.json;
    const auto v = parse_json(a.json);
    ASSERT_EQ(v["old_file"]["kind"].dump(), R"("kept_aside")") << a.json;
    const fs::path aside = as<std::string>(v["old_file"]["path"]);
    // The replacement still counts as done. The old file waits under "replaced" with its bytes
    // intact, and the answer gives its path and the reason.
    EXPECT_EQ(aside.parent_path(), work() / "replaced");
    EXPECT_TRUE(aside.filename().string().ends_with("-song.mp3"));
    EXPECT_EQ(replace_file_bytes(aside), old_bytes);
    EXPECT_FALSE(as<std::string>(v["old_file"]["message"]).empty());
    EXPECT_FALSE(fs::exists(work() / "replacing"));
    EXPECT_EQ(id_at(music() / "song.flac"), song_id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM track"), 1);  // the scan never reads the work folders
}

TEST_F(ReplaceCommandsTest, ARefusedReplacementTouchesNothing) {
    play(song_id);
    const auto a = replace(song_id, incoming() / "new.FLAC");
    ASSERT_TRUE(a.ok) << a.json;
    // A refusal is a successful answer of another kind, so a caller has to look at "kind" and not
    // only at ok.
    EXPECT_EQ(a.json, R"({"kind":"refused","refusal":{"kind":"playing"}})");
    expect_untouched("refused");
    // The refusal comes before any preparation: not even the work folder is made, and no analysis
    // is asked for.
    EXPECT_FALSE(fs::exists(work()));
    EXPECT_EQ(analyses, 0);
}

}  // namespace
}  // namespace larkspin::test
