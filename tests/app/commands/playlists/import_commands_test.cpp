// Importing playlist files into a real profile whose library a real scan read
// from audio made by ffmpeg: the tracks and placeholders each format gives, the
// refusals that leave no row, and a later scan that fills an awaited place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/library/library_fixture.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/playlist/playlist_commands.hpp"
#include "app/scan/folder.hpp"
#include "support/audio_fixture.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

// Three tagged one-second tracks in lib/, and one more that arrives later.
constexpr const char* kLibraryScript = R"PY(
import os, subprocess
def ff(out, title, artist):
    os.makedirs(os.path.dirname(out), exist_ok=True)
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=1',
                    '-metadata', 'title=' + title, '-metadata', 'artist=' + artist, out], check=True)
ff('lib/Alice/01 Song One.flac', 'Song One', 'Alice')
ff('lib/Alice/02 Song Two.flac', 'Song Two', 'Alice')
ff('lib/Bob/Lone.flac', 'Lone Tune', 'Bob')
ff('later/Late.flac', 'Late Song', 'Carol')
)PY";

// Writes `text` to `name` in the encoding python3 calls `encoding`.
constexpr const char* kEncodeScript = R"PY(
import sys
open(sys.argv[1], 'wb').write(sys.argv[2].encode(sys.argv[3]))
)PY";

// Starts each test from a scanned library of three tracks, with the import and placeholder
// commands registered. Playlist files are written beside lib/, so relative entries such as
// lib/Bob/Lone.flac resolve to real tracks.
class ImportCommands : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_playlist_import_commands(h.table);
        commands::register_playlist_placeholder_commands(h.table);
        // The script uses relative paths, so it is run in root(), where the rest of the fixture
        // looks for lib/ and later/.
        ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c", kLibraryScript}, root()));
        // Only lib/ is registered as a library folder. The file in later/ therefore stays unknown
        // until a test copies it in.
        lib_folder = folder(library("Music"), (root() / "lib").string());
        scan();
        ASSERT_EQ(count("SELECT COUNT(*) FROM track WHERE is_available = 1"), 3);
        // Drops the events of the first scan, so that a test comparing events sees just those it
        // caused.
        events();
    }

    fs::path root() { return tmp.path(); }
    // ASSERT_TRUE needs a function returning void, and on failure it leaves this helper, not the
    // calling test. SetUp still notices a failed scan through its track count.
    void scan() {
        auto done = scan::folder::scan_one_folder(pool(), root() / "artwork", lib_folder, h.app.get(), false);
        ASSERT_TRUE(done) << done.error().to_string();
    }
    // Python encodes the text and writes it in binary mode, so line ends stay as given. Its
    // "utf-16" codec puts a byte order mark first. EXPECT is used because ASSERT cannot appear in
    // a function that returns a value.
    fs::path write(const std::string& name, const std::string& text, const std::string& encoding = "utf-8") {
        const fs::path path = root() / name;
        EXPECT_TRUE(run_tool({"/usr/bin/python3", "-c", kEncodeScript, path.string(), text, encoding}));
        return path;
    }
    // The path goes into the JSON unescaped, so file names must hold no quotes or backslashes.
    Answer import(const fs::path& path) {
        return h.call("import_playlist_file", R"({"sourcePath":")" + path.string() + R"("})");
    }
    // Relies on each title occurring once in the test library.
    std::int64_t track_id(const std::string& title) {
        return count("SELECT id FROM track WHERE title = ?", title);
    }
    // The playlist as read: placeholders ("?title") before the track holding
    // their position, by ordinal; tracks by title.
    std::vector<std::string> reading(std::int64_t playlist) {
        std::vector<std::string> out;
        auto conn = pool().acquire();
        // A placeholder gets kind 0 and a track kind 1, so at equal positions the placeholder
        // sorts first. With "?Late Song" and "Lone Tune" both at position 1, the placeholder is
        // read before the track. The parameter ?1 is bound once and serves both halves of the
        // union.
        auto stmt = (*conn)->prepare(
            "SELECT label FROM (SELECT position, 0 AS kind, ordinal, '?' || title AS label FROM playlist_placeholder"
            " WHERE playlist_id = ?1 UNION ALL SELECT pt.position, 1, 0, t.title FROM playlist_track pt"
            " JOIN track t ON t.id = pt.track_id WHERE pt.playlist_id = ?1) ORDER BY position, kind, ordinal");
        (void)stmt->bind(1, playlist);
        while (*stmt->step()) out.push_back(*stmt->column_text(0));
        return out;
    }
    // Sums the three tables an import writes to, so a row left behind in one of them changes the
    // total.
    std::int64_t rows() {
        return count("SELECT (SELECT COUNT(*) FROM playlist) + (SELECT COUNT(*) FROM playlist_track)"
                     " + (SELECT COUNT(*) FROM playlist_placeholder)");
    }

    // Set in SetUp before the first scan and used by each later one.
    std::int64_t lib_folder = 0;
};

TEST_F(ImportCommands, EachFormatGivesItsTracksAndPlaceholders) {
    const std::string lib = (root() / "lib").string();
    struct Case {
        fs::path file;
        std::string answer_tail;  // after "playlist_id":N,
        std::vector<std::string> reading;
    };
    // The files are written while this array is built, before the first import runs. In road.m3u8
    // the third file is found by its path although its #EXTINF line names something else. In
    // semi.csv a semicolon inside quotes does not split a field and a doubled quote stands for
    // one. In tabs.tsv "song two" by "ALICE" matches a track already taken, so it counts as a
    // duplicate. A file that gives no name of its own lends its stem, as in "semi".
    const Case cases[] = {
        {write("road.m3u8", "#EXTM3U\n#PLAYLIST:Road Mix\n"
                            "#EXTINF:1,Nobody - Missing One\nnowhere/missing.flac\n"
                            "lib/Alice/01 Song One.flac\n"              // relative to the playlist's folder
                            "#EXTINF:1,Carol - Late Song\n" + lib + "/Carol/Late.flac\n"
                            "#EXTINF:1,Whoever - Whatever\n" + lib + "/Bob/Lone.flac\n"  // the path wins
                            "C:\\Users\\me\\Music\\02 Song Two.flac\n"),  // a Windows playlist, by file name
         R"("name":"Road Mix","imported":3,"placeholders":2,"duplicates":0})",
         {"?Missing One", "Song One", "?Late Song", "Lone Tune", "Song Two"}},
        {write("semi.csv", "\"Title\";\"Artist\";\"Album\";\"Duration\"\r\n"
                           "\"Song One\";\"Alice\";\"x; y\";\"0:01\"\r\n"
                           "\"Missing; \"\"Two\"\"\";\"Nobody\";\"\";\"\"\r\n"),
         R"("name":"semi","imported":1,"placeholders":1,"duplicates":0})", {"Song One", "?Missing; \"Two\""}},
        {write("tabs.tsv", "Title\tArtist\nLone Tune\tBob\nSong Two\tAlice\nsong two\tALICE\n"),
         R"("name":"tabs","imported":2,"placeholders":0,"duplicates":1})", {"Lone Tune", "Song Two"}},
        {write("wide.csv", "Title,Artist\n\u0421\u043e\u043d,\u041d\u0435\u0442\nSong One,Alice\n", "utf-16"),
         R"("name":"wide","imported":1,"placeholders":1,"duplicates":0})", {"?\u0421\u043e\u043d", "Song One"}},
        {write("cyr.m3u",
               "#EXTINF:200,\u041a\u0438\u043d\u043e - \u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e"
               "\u0432\u0438\n\u041a\u0438\u043d\u043e/\u0413\u0440\u0443\u043f\u043f\u0430.flac\n"
               "#EXTINF:180,\u0410\u043b\u0438\u0441\u0430 - \u0412\u0441\u0451 \u044d\u0442\u043e "
               "\u0440\u043e\u043a-\u043d-\u0440\u043e\u043b\u043b\n\u0410\u043b\u0438\u0441\u0430/\u0440\u043e\u043a.flac\n",
               "cp1251"),
         R"("name":"cyr","imported":0,"placeholders":2,"duplicates":0})",
         {"?\u0413\u0440\u0443\u043f\u043f\u0430 \u043a\u0440\u043e\u0432\u0438",
          "?\u0412\u0441\u0451 \u044d\u0442\u043e \u0440\u043e\u043a-\u043d-\u0440\u043e\u043b\u043b"}},
        {write("list.JSON", R"({"name":"From JSON","tracks":[{"title":"Lone Tune","artists":[{"name":"Bob"}],)"
                            R"("duration":1},{"title":"Nothing","artist":"Zed","isrc":"us-zzz-00-00001"}]})"),
         R"("name":"From JSON","imported":1,"placeholders":1,"duplicates":0})", {"Lone Tune", "?Nothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const Answer a = import(c.file);
        ASSERT_TRUE(a.ok) << a.json;
        // Ids grow with each import, so the largest belongs to the playlist just made.
        const auto id = count("SELECT MAX(id) FROM playlist");
        EXPECT_EQ(a.json, R"({"playlist_id":)" + std::to_string(id) + "," + c.answer_tail);
        EXPECT_EQ(reading(id), c.reading);
        // An imported playlist is an ordinary one, not a smart one, and gets the same default look
        // whatever its format.
        EXPECT_EQ(value("SELECT color_id || ' ' || color_mode || ' ' || icon_id || ' ' || is_smart FROM playlist"
                        " WHERE id = ?",
                        id),
                  "violet auto music 0");
    }
    // The UTF-16 file's Cyrillic entry and the Windows-1251 one's artist, decoded.
    EXPECT_EQ(value("SELECT title FROM playlist_placeholder WHERE source = 'csv' AND artist = ?",
                    std::string("\u041d\u0435\u0442")),
              "\u0421\u043e\u043d");
    // This finds the artist only if the bytes were read as Windows-1251; decoded otherwise, the
    // name would be different text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM playlist_placeholder WHERE artist = ?", std::string("\u041a\u0438\u043d\u043e")),
              1);
    // The file says us-zzz-00-00001; the ISRC is stored without hyphens and in upper case.
    EXPECT_EQ(value("SELECT isrc || ' ' || source FROM playlist_placeholder WHERE title = 'Nothing'"),
              "USZZZ0000001 json");
    // A relative entry is resolved against the playlist's folder even when no such file exists,
    // and the #EXTINF length of 1 second is kept as 1000 ms.
    EXPECT_EQ(value("SELECT locator || ' ' || duration_ms FROM playlist_placeholder WHERE title = 'Missing One'"),
              (root() / "nowhere/missing.flac").string() + " 1000");
}

TEST_F(ImportCommands, RefusalsAnswerTheirTextAndLeaveNoRow) {
    std::string big = "Title\nT\n";
    // One byte over the limit of 16777216. The text starts with a valid header and row, so the
    // size is the reason for the refusal.
    big.resize(16'777'217, ' ');
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is imported.
    std::ofstream(root() / "big.csv", std::ios::binary) << big;
    struct Case {
        fs::path file;
        std::string text;
    };
    // An #EXTINF line with no path after it makes no entry, which leaves only.m3u8 empty. The
    // empty text for bad.json marks the case whose message is compared by its beginning alone.
    const Case cases[] = {
        {write("list.xspf", "<playlist/>"), "playlist-import: unsupported file: .xspf"},
        {write("only.m3u8", "#EXTM3U\n#EXTINF:1,A - B\n"), "playlist-import: empty: the playlist has no entry"},
        {root() / "big.csv", "playlist-import: unreadable: larger than 16777216 bytes"},
        {write("nt.csv", "Artist\nAlice\n"), "playlist-import: no title column: no title column in the header"},
        {write("bad.json", "[1, 2"), ""},
    };
    // Taken after the files are written and before the first import, and compared once after the
    // loop, so it covers the refusals together.
    const auto before = rows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const Answer a = import(c.file);
        EXPECT_FALSE(a.ok);
        if (!c.text.empty()) {
            EXPECT_EQ(a.json, "\"" + c.text + "\"");
        } else {
            // What follows this prefix describes the JSON error itself and is not pinned.
            EXPECT_EQ(a.json.rfind("\"playlist-import: unreadable: not a playlist JSON: ", 0), 0u) << a.json;
        }
    }
    EXPECT_EQ(rows(), before);
}

TEST_F(ImportCommands, AScanBringingAnAwaitedFileFillsItsPlaceAndSaysSoOnce) {
    const std::string lib = (root() / "lib").string();
    // Two entries match and two do not. "Late Song" waits at position 1, in front of "Lone Tune";
    // "Never" waits at position 2, which equals the number of tracks, so no track follows it.
    const Answer a = import(write("wait.m3u", "lib/Alice/01 Song One.flac\n#EXTINF:1,Carol - Late Song\n" + lib +
                                                  "/Carol/Late.flac\nlib/Bob/Lone.flac\n#EXTINF:1,Zed - Never\nz.flac\n"));
    ASSERT_TRUE(a.ok) << a.json;
    const auto id = count("SELECT MAX(id) FROM playlist");
    ASSERT_EQ(reading(id), (std::vector<std::string>{"Song One", "?Late Song", "Lone Tune", "?Never"}));

    // The listing names the track each placeholder stands before; the tail none.
    const Answer listed = h.call("list_playlist_placeholders", R"({"playlistId":)" + std::to_string(id) + "}");
    ASSERT_TRUE(listed.ok) << listed.json;
    const auto late = count("SELECT id FROM playlist_placeholder WHERE title = 'Late Song'");
    const auto never = count("SELECT id FROM playlist_placeholder WHERE title = 'Never'");
    // This one time is expected for both placeholders below, since entries of one import share
    // their added_at.
    const auto added = count("SELECT added_at FROM playlist_placeholder WHERE id = ?", late);
    EXPECT_EQ(listed.json,
              "[{\"id\":" + std::to_string(late) + ",\"playlist_id\":" + std::to_string(id) +
                  ",\"position\":1,\"ordinal\":0,\"title\":\"Late Song\",\"artist\":\"Carol\",\"album\":null,"
                  "\"duration_ms\":1000,\"isrc\":null,\"locator\":\"" + lib + "/Carol/Late.flac\",\"source\":\"m3u\","
                  "\"added_at\":" + std::to_string(added) + ",\"before_track_id\":" +
                  std::to_string(track_id("Lone Tune")) + "},{\"id\":" + std::to_string(never) + ",\"playlist_id\":" +
                  std::to_string(id) + ",\"position\":2,\"ordinal\":0,\"title\":\"Never\",\"artist\":\"Zed\","
                  "\"album\":null,\"duration_ms\":1000,\"isrc\":null,\"locator\":\"" + (root() / "z.flac").string() +
                  "\",\"source\":\"m3u\",\"added_at\":" + std::to_string(added) + ",\"before_track_id\":null}]");

    // A scan that changes nothing leaves the placeholders and says nothing.
    scan();
    // Also shows that the import itself left no event here, as nothing has read the events since
    // SetUp.
    EXPECT_EQ(events(), std::vector<std::string>{});

    fs::create_directories(root() / "lib/Carol");
    // The copy lands on the very path the placeholder holds as its locator, and its tags carry the
    // same title and artist.
    fs::copy_file(root() / "later/Late.flac", root() / "lib/Carol/Late.flac");
    scan();
    // The new track takes the placeholder's place between its neighbours instead of going to the
    // end, and "Never" keeps waiting.
    EXPECT_EQ(reading(id), (std::vector<std::string>{"Song One", "Late Song", "Lone Tune", "?Never"}));
    // One event for the playlist, though the scan both added a track and removed a placeholder.
    EXPECT_EQ(events(), (std::vector<std::string>{"playlist:changed " + std::to_string(id)}));

    EXPECT_TRUE(Succeeds(h.call("remove_playlist_placeholder", R"({"placeholderId":)" + std::to_string(never) + "}"),
                         "null"));
    // Removing a placeholder that is already gone succeeds with the same answer, so a repeated
    // request does no harm.
    EXPECT_TRUE(Succeeds(h.call("remove_playlist_placeholder", R"({"placeholderId":)" + std::to_string(never) + "}"),
                         "null"));
    EXPECT_EQ(reading(id), (std::vector<std::string>{"Song One", "Late Song", "Lone Tune"}));
    // An unknown playlist id gives an empty list, not an error.
    EXPECT_TRUE(Succeeds(h.call("list_playlist_placeholders", R"({"playlistId":999})"), "[]"));
}

}  // namespace
}  // namespace larkspin::test
