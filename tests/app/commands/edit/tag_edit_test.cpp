// update_track_tags, get_track_file_stamp and update_tracks_batch through the
// command table on a real profile database, over files of every writable
// container made by ffmpeg: mutagen and ffprobe read the new tags back, the
// audio stays bit for bit, and the rows equal what a fresh scan of the edited
// files stores.
#include "edit_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {
namespace {

// Runs the full edit on one file per container, then compares the database rows with those of a
// fresh scan. If the edit stored something the files do not say, the two sets of rows would
// differ.
TEST_F(TagEditTest, EditOfEveryContainerReadsBackAndEqualsARescan) {
    for (const auto* name : kEditFormats) {
        SCOPED_TRACE(name);
        const fs::path file = music() / name;
        // Taken before the edit, so the same digest afterwards shows that rewriting the tags left
        // the audio alone.
        const std::string md5 = audio_md5(file);
        const std::int64_t id = id_of(name);
        // The edit is given the stamp read just before it, as an editor would hold it, and answers
        // with the next one. A caller can pass that answer on to a further edit.
        const std::string stamp = stamp_of(id);
        ASSERT_NE(stamp, "null");
        const auto a = edit(id, kFullEdit, stamp);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_NE(a.json, stamp);
        EXPECT_EQ(a.json, stamp_of(id)) << "the answer is the file's new stamp";
        EXPECT_EQ(mutagen_title_album(file), "New Title|New Album\n");
        EXPECT_EQ(ffprobe_title(file), "New Title\n");
        EXPECT_EQ(audio_md5(file), md5);
        // The row takes the digest of the whole rewritten file and its length.
        EXPECT_EQ(value("SELECT file_hash || ' ' || file_size FROM track WHERE id = ?", id).value_or(""),
                  edit_capture("b3sum --no-names '" + file.string() + "'").substr(0, 64) + " " +
                      std::to_string(fs::file_size(file)));
        // The whole list is compared on each pass, so events of the previous file must not be left
        // in it.
        EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(id), "library:rescanned null",
                                                      "player:queue-changed null"}));
    }
    EXPECT_EQ(refreshes, static_cast<int>(kEditFormats.size())) << "one smart-playlist refresh per edit";
    // The rows as the edits left them, kept as text for the comparison after the scan.
    const std::string edited = rows_but_hashes();
    EXPECT_NE(edited.find("New Title | 2001 | 3/9 1/2 | Ann | New Album [Ann by Ann 2001] | Ann;Bob | Pop;Rock | Cleo"),
              std::string::npos)
        << edited;
    scan(true);
    EXPECT_EQ(rows_but_hashes(), edited);
}

// A Monkey's Audio file tagged with ID3v2 alone, and an AIFF file with text
// chunks beside its ID3v2 chunk: the edit lands where their players read it.
TEST_F(TagEditTest, MonkeysAudioAndAiffTextChunksTakeTheEditWhereTheirPlayersLook) {
    const fs::path wav = tmp.path() / "plain.wav";
    const fs::path ape = music() / "song.ape";
    const fs::path aiff = music() / "chunks.aiff";
    // The closing echo runs only when every command before it succeeded, so the output "made"
    // vouches for the whole chain.
    ASSERT_EQ(edit_capture("ffmpeg -v error -f lavfi -i sine=duration=0.3 -ac 2 '" + wav.string() +
                           "' && java -jar /usr/share/java/jmac.jar c2000 '" + wav.string() + "' '" + ape.string() +
                           "' >/dev/null && ffmpeg -v error -f lavfi -i sine=duration=0.3 -metadata title=Old "
                           "-metadata author=Someone -write_id3v2 1 '" + aiff.string() + "' && echo made"),
              "made\n");
    // Puts an ID3v2 tag on the APE file and no APEv2 tag, which is the state the edit has to cope
    // with.
    ASSERT_EQ(run_mutagen("import mutagen.id3\nt=mutagen.id3.ID3()\n"
                          "t.add(mutagen.id3.TIT2(encoding=3,text='Old'))\nt.save(sys.argv[1])\nprint('tagged')\n",
                          ape),
              "tagged\n");
    // Both digests are taken after the files are tagged and before the edit, so they isolate what
    // the edit does.
    const std::string ape_md5 = audio_md5(ape);
    const std::string aiff_md5 = audio_md5(aiff);
    // The files were made after the fixture's own, so they need a scan before id_of can find their
    // rows.
    scan(false);
    for (const auto& file : {ape, aiff}) {
        const auto a = edit(id_of(file.filename().string()), R"({"title":"New Title","artist":"Ann"})");
        ASSERT_TRUE(a.ok) << file << a.json;
    }
    // The title and artist must be in an APEv2 tag, and the file must no longer begin with the ID3
    // marker. The False at the end stands for that second condition.
    EXPECT_EQ(run_mutagen("import mutagen.apev2\nt=mutagen.apev2.APEv2(sys.argv[1])\n"
                          "print(t['TITLE'], t['ARTIST'], open(sys.argv[1],'rb').read(3) == b'ID3')\n",
                          ape),
              "New Title Ann False\n");
    // The edited artist has to show up as "author", the name under which the old value was stored,
    // or a player that reads the text chunks would still show Someone.
    EXPECT_EQ(edit_capture("ffprobe -v error -show_entries format_tags=title,author -of default=nw=1 '" +
                           aiff.string() + "'"),
              "TAG:author=Ann\nTAG:title=New Title\n");
    EXPECT_EQ(audio_md5(ape), ape_md5);
    EXPECT_EQ(audio_md5(aiff), aiff_md5);
}

// The cached full digest that cannot be dropped is only logged: the edit and
// the new hash stand.
TEST_F(TagEditTest, ACachedDigestThatCannotBeDroppedIsLoggedWithItsTrack) {
    const std::int64_t id = id_of("song.flac");
    // With the table gone, dropping the cached digest must fail, while everything else the edit
    // needs is still in place.
    run("DROP TABLE local_full_hash");
    const std::string line = "could not drop the cached full hash track=" + std::to_string(id) + " err=";
    // The log capture is a single shared instance, so the test counts from what is already there
    // instead of expecting exactly one line.
    const auto before = LogCapture::instance().count(line);
    const auto a = edit(id, R"({"title":"Still Written"})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(LogCapture::instance().count(line), before + 1) << LogCapture::instance().text();
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", id), "Still Written");
}

// Neither stamp matches the file. The edit must stop before writing, which the unchanged bytes,
// unchanged rows and missing events show together.
TEST_F(TagEditTest, StaleStampLeavesTheFileUntouched) {
    const std::int64_t id = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    const std::string rows_before = rows();
    for (const std::string stamp : {R"("")", R"("1:2")"}) {
        const auto a = edit(id, R"({"title":"Nope"})", stamp);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.json, "\"the file changed on disk since the editor opened it\"");
    }
    EXPECT_EQ(file_bytes(music() / "song.flac"), before);
    EXPECT_EQ(rows(), rows_before);
    EXPECT_TRUE(events().empty());
}

TEST_F(TagEditTest, RefusalsBeforeAnythingIsTouched) {
    const std::int64_t id = id_of("song.mp3");
    const std::string before = file_bytes(music() / "song.mp3");
    // A track known to the database whose path is no local file. It must be refused for that
    // reason and not reported as missing.
    const std::int64_t net = track(library("Net"), std::nullopt, "lsnet://share/song.flac");
    struct Case {
        std::int64_t id;
        std::string edit;
        std::string answer;
    };
    // The order of the checks matters. Year 65536, one above the largest value of 16 bits, is
    // reported even for the unknown track 424242, so the edit is judged before the track is looked
    // up.
    const std::vector<Case> cases = {
        {id, R"({"year":65536})", "\"year 65536 is out of range for a tag (0-65535)\""},
        {424242, R"({"year":65536})", "\"year 65536 is out of range for a tag (0-65535)\""},
        {424242, R"({"title":"x"})", "\"track 424242 not found\""},
        {net, R"({"title":"x"})", "\"this track is on a network share, which Larkspin only reads\""},
    };
    for (const auto& c : cases) {
        const auto a = edit(c.id, c.edit);
        EXPECT_FALSE(a.ok) << c.edit;
        EXPECT_EQ(a.json, c.answer);
    }
    EXPECT_EQ(file_bytes(music() / "song.mp3"), before);
    EXPECT_EQ(stamp_of(net), "null");
    // A repeated field is an error of the request itself. It is not settled by letting the first
    // or the last value win.
    EXPECT_TRUE(h.call("update_track_tags", R"({"trackId":1,"edit":{"title":"a","title":"b"}})").json.find(
                    "duplicate field") != std::string::npos);
    EXPECT_FALSE(h.call("update_track_tags", R"({"trackId":1,"edit":{"musicbrainz":null}})").ok);
}

// Each edited track's row is read by column name: a stored value of another type
// fails the edit with the column's name before the file is written, in the single
// edit and in a batch.
TEST_F(TagEditTest, AMistypedStoredValueFailsTheEditBeforeTheFileIsTouched) {
    const std::int64_t id = id_of("song.flac");
    const std::string before = file_bytes(music() / "song.flac");
    const std::string rows_before = rows();
    // Both ids are kept so that the end of each pass can restore the row.
    const std::int64_t artist = count("SELECT primary_artist FROM track WHERE id = ?", id);
    const std::int64_t album = count("SELECT album_id FROM track WHERE id = ?", id);
    struct Case {
        std::string column;
        std::string spoil;
    };
    // Each statement stores a value of the wrong type: a blob for text, text for an integer and a
    // blob for an integer. SQLite keeps such values as they are in ordinary tables, so the
    // mismatch only shows when the row is read.
    const std::vector<Case> cases = {
        {"file_path", "UPDATE track SET file_path = CAST(file_path AS BLOB) WHERE id = ?"},
        {"primary_artist", "UPDATE track SET primary_artist = 'someone' WHERE id = ?"},
        {"album_id", "UPDATE track SET album_id = X'01' WHERE id = ?"},
    };
    for (const auto& c : cases) {
        {
            auto conn = pool().acquire();
            ASSERT_TRUE(conn);
            // Off for this one write: the mistyped ids name no row.
            ASSERT_TRUE((*conn)->exec("PRAGMA foreign_keys = OFF"));
            ASSERT_TRUE((*conn)->execute(c.spoil, id)) << c.spoil;
            ASSERT_TRUE((*conn)->exec("PRAGMA foreign_keys = ON"));
        }

        const auto single = edit(id, R"({"title":"Nope"})");
        EXPECT_FALSE(single.ok) << c.column;
        EXPECT_NE(single.json.find("error decoding column"), std::string::npos) << single.json;
        EXPECT_NE(single.json.find(c.column), std::string::npos) << single.json;
        // The batch meets the same bad row but answers ok, with nothing updated and the failure in
        // its error list. The single edit fails outright.
        const auto batch =
            h.call("update_tracks_batch", R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{"title":"Nope"}})");
        ASSERT_TRUE(batch.ok) << batch.json;
        EXPECT_NE(batch.json.find(R"("updated":0)"), std::string::npos) << batch.json;
        EXPECT_NE(batch.json.find("track read failed"), std::string::npos) << batch.json;
        EXPECT_EQ(file_bytes(music() / "song.flac"), before) << c.column;
        // Restores all three columns, or the next case would stop at this one's bad value and name
        // the wrong column.
        run("UPDATE track SET file_path = ?, primary_artist = ?, album_id = ? WHERE id = ?",
            (music() / "song.flac").string(), artist, album, id);
    }
    EXPECT_EQ(rows(), rows_before);
}

TEST_F(TagEditTest, YearAtTheBoundAndArrayFormAreWritten) {
    const std::int64_t id = id_of("song.flac");
    // In the array form the position decides the field: the first value is the title and the
    // fourth the year. 65535 is the highest year accepted.
    const auto array_form = edit(id, R"(["Arr", null, null, 65535])");
    ASSERT_TRUE(array_form.ok) << array_form.json;
    EXPECT_EQ(value("SELECT title || ' ' || year FROM track WHERE id = ?", id), "Arr 65535");
    ASSERT_TRUE(edit(id, R"({"year":0,"album":""})").ok) << "0 clears the year, an empty album leaves it";
    // Both columns should be null now. Without ifnull the joined text would be null as a whole and
    // could not show which of them was cleared.
    EXPECT_EQ(value("SELECT ifnull(year, 'none') || ' ' || ifnull(album_id, 'none') FROM track WHERE id = ?", id),
              "none none");
    const std::string edited = rows_but_hashes();
    // The cleared year and album must be gone from the file too, or this scan would bring them
    // back into the row.
    scan(true);
    EXPECT_EQ(rows_but_hashes(), edited);
}

TEST_F(TagEditTest, LoadedTrackIsPausedAndStaysPaused) {
    const std::int64_t id = id_of("song.ogg");
    // Marks the track as the one loaded in the player, which is what the edit looks at.
    engine->state().clock_track_id.store(id);
    ASSERT_TRUE(edit(id, R"({"title":"Heard"})").ok);
    const auto cmds = sent();
    // Exactly one command, a pause: the edit does not start playback again when it is done.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(cmds[0].value));
    ASSERT_TRUE(edit(id_of("song.mp3"), R"({"title":"Quiet"})").ok);
    EXPECT_TRUE(sent().empty()) << "another track is not paused";
}

TEST_F(TagEditTest, ReadOnlyFileIsWrittenAndStaysReadOnly) {
    for (const std::string name : {"song.flac", "song.m4a"}) {
        SCOPED_TRACE(name);
        const fs::path file = music() / name;
        // Takes away every write permission, the owner's included. The edit must get past that and
        // still leave the same permission bits behind.
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        ASSERT_TRUE(edit(id_of(name), R"({"album":"Locked"})").ok);
        // The edit names only the album, so the old title has to survive the rewrite.
        EXPECT_EQ(mutagen_title_album(file), "Old Title|Locked\n");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
}

TEST_F(TagEditTest, BatchReportsMissingTracksAndWritesTheRest) {
    const std::int64_t mp3 = id_of("song.mp3");
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t net = track(library("Net"), std::nullopt, "lsnet://share/song.flac");
    // The two bad ids stand between the good ones, so the flac file is written only if the batch
    // goes on after a failure.
    const auto a = h.call("update_tracks_batch", R"({"trackIds":[)" + std::to_string(mp3) + ",999999," +
                                                     std::to_string(net) + "," + std::to_string(flac) +
                                                     R"(],"edit":{"album":"Batch","genre":"Ambient"}})");
    ASSERT_TRUE(a.ok) << a.json;
    // Errors come as pairs of id and message in the order of the request, and the batch still
    // answers ok.
    EXPECT_EQ(a.json, R"({"updated":2,"errors":[[999999,"track not found"],[)" + std::to_string(net) +
                          R"(,"this track is on a network share, which Larkspin only reads"]]})");
    // Each written track is announced by itself, but the rescan and the queue change are sent
    // once, after all of them.
    EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(mp3),
                                                  "track:updated " + std::to_string(flac), "library:rescanned null",
                                                  "player:queue-changed null"}));
    EXPECT_EQ(mutagen_title_album(music() / "song.mp3"), "Old Title|Batch\n");
    EXPECT_EQ(refreshes, 1) << "one smart-playlist refresh for the batch";
    // Both tracks got the same album name and must share one album row, not one row each.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT album_id) FROM track WHERE id IN (?, ?)", mp3, flac), 1);
    // The network track has no file in the music folder, so its row is removed before the rows are
    // compared with a scan.
    run("DELETE FROM track WHERE id = ?", net);
    const std::string edited = rows_but_hashes();
    scan(true);
    EXPECT_EQ(rows_but_hashes(), edited);

    refreshes = 0;
    // An empty list is a valid request. It still sends the two closing events, but it must not
    // trigger a smart-playlist refresh.
    const auto empty = h.call("update_tracks_batch", R"({"trackIds":[],"edit":{}})");
    EXPECT_EQ(empty.json, R"({"updated":0,"errors":[]})");
    EXPECT_EQ(refreshes, 0) << "no refresh when nothing was updated";
    EXPECT_EQ(events(), (std::vector<std::string>{"library:rescanned null", "player:queue-changed null"}));
    // A year out of range belongs to the edit and not to one track, so the whole call fails
    // instead of listing an error per track.
    EXPECT_FALSE(h.call("update_tracks_batch", R"({"trackIds":[1],"edit":{"year":70000}})").ok);
}

}  // namespace
}  // namespace larkspin::test
