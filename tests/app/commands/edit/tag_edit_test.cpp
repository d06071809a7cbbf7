// update_track_tags, get_track_file_stamp and update_tracks_batch through the
// command table on a real profile database, over files of every writable
// container made by ffmpeg: mutagen and ffprobe read the new tags back, the
// audio stays bit for bit, and the rows equal what a fresh scan of the edited
// files stores.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/edit/edit_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/scan/folder.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

namespace fs = std::filesystem;

constexpr std::array kEditFormats = {"song.mp3", "song.flac", "song.m4a", "song.ogg",
                                     "song.opus", "song.wav", "song.aiff", "song.wv"};

constexpr const char* kEditFixtureScript = R"PY(
import subprocess
def ff(out, *codec):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=0.5',
                    '-metadata', 'title=Old Title', '-metadata', 'artist=Old Artist', '-metadata', 'album=Old Album',
                    '-metadata', 'date=1990', '-metadata', 'genre=Jazz', *codec, out], check=True)
ff('song.mp3', '-c:a', 'libmp3lame')
ff('song.flac')
ff('song.m4a', '-c:a', 'aac')
ff('song.ogg', '-c:a', 'libvorbis')
ff('song.opus', '-c:a', 'libopus')
ff('song.wav', '-write_id3v2', '1')
ff('song.aiff', '-write_id3v2', '1')
ff('song.wv', '-c:a', 'wavpack')
)PY";

fs::path edit_fixture() {
    static const auto made = cached_fixture("tag-edit", kEditFixtureScript, [](const fs::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kEditFixtureScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

std::string edit_capture(const std::string& cmd) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
    return out;
}

// The first title and album mutagen finds, "title|album".
std::string mutagen_title_album(const fs::path& file) {
    const std::string script =
        "import mutagen,sys\n"
        "f=mutagen.File(sys.argv[1],easy=True)\n"
        "t=f.tags or {}\n"
        "get=lambda k,i:[str(v) for v in (t.get(k) or t.get(i) or [''])][0]\n"
        "print(get('title','TIT2')+'|'+get('album','TALB'))\n";
    setenv("EDIT_READ", script.c_str(), 1);
    return edit_capture("/usr/bin/python3 -c \"$EDIT_READ\" '" + file.string() + "'");
}

std::string ffprobe_title(const fs::path& file) {
    return edit_capture("ffprobe -v error -show_entries format_tags=title:stream_tags=title -of "
                        "default=nw=1:nk=1 '" + file.string() + "' | head -n 1");
}

std::string audio_md5(const fs::path& file) {
    return edit_capture("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f md5 -");
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the library says about each track, one line per track by path: the
// columns and links a tag edit changes, with the fingerprint.
constexpr std::string_view kEditRows = R"SQL(
SELECT group_concat(line, char(10)) FROM (SELECT
  t.file_path || ' | ' || t.title || ' | ' || ifnull(t.year, '-') || ' | ' || ifnull(t.track_number, '-') || '/' ||
  ifnull(t.track_total, '-') || ' ' || ifnull(t.disc_number, '-') || '/' || ifnull(t.disc_total, '-') || ' | ' ||
  ifnull(pa.name, '-') || ' | ' || ifnull(al.title, '-') || ' [' || ifnull(al.album_artist, '-') || ' by ' ||
  ifnull(aa.name, '-') || ' ' || ifnull(al.year, '-') || '] | ' ||
  ifnull((SELECT group_concat(name, ';') FROM (SELECT a.name FROM track_artist ta JOIN artist a ON a.id = ta.artist_id
           WHERE ta.track_id = t.id ORDER BY ta.position)), '-') || ' | ' ||
  ifnull((SELECT group_concat(name, ';') FROM (SELECT g.name FROM track_genre tg JOIN genre g ON g.id = tg.genre_id
           WHERE tg.track_id = t.id ORDER BY g.name)), '-') || ' | ' ||
  ifnull((SELECT value FROM track_tag WHERE track_id = t.id AND key = 'COMPOSER'), '-') || ' | ' ||
  t.file_hash || ' ' || t.file_size AS line
FROM track t LEFT JOIN artist pa ON pa.id = t.primary_artist LEFT JOIN album al ON al.id = t.album_id
LEFT JOIN artist aa ON aa.id = al.artist_id ORDER BY t.file_path)
)SQL";

constexpr std::string_view kFullEdit =
    R"({"title":"New Title","artist":"Ann; Bob","album":"New Album","album_artist":"Ann","year":2001,)"
    R"("track_number":3,"track_total":9,"disc_number":1,"disc_total":2,"genre":"Rock;Pop","composer":"Cleo"})";

class TagEditTest : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_edit_commands(h.table);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
        fs::create_directories(music());
        for (const auto* name : kEditFormats) fs::copy_file(edit_fixture() / name, music() / name);
        lib_folder = folder(library("Music"), music().string());
        scan(false);
        ASSERT_EQ(count("SELECT COUNT(*) FROM track"), static_cast<std::int64_t>(kEditFormats.size()));
        events();
    }

    fs::path music() { return tmp.path() / "music"; }
    void scan(bool deep) {
        auto done = scan::folder::scan_one_folder(pool(), tmp.path() / "artwork", lib_folder, h.app.get(), deep);
        ASSERT_TRUE(done) << done.error().to_string();
    }
    std::int64_t id_of(const std::string& name) {
        return count("SELECT id FROM track WHERE file_path = ?", (music() / name).string());
    }
    std::string rows() { return value(kEditRows).value_or(""); }
    Answer edit(std::int64_t id, std::string_view edit_json, const std::string& stamp_json = "null") {
        return h.call("update_track_tags", R"({"trackId":)" + std::to_string(id) + R"(,"edit":)" +
                                               std::string(edit_json) + R"(,"fileStamp":)" + stamp_json + "}");
    }
    std::string stamp_of(std::int64_t id) {
        const auto a = h.call("get_track_file_stamp", R"({"trackId":)" + std::to_string(id) + "}");
        EXPECT_TRUE(a.ok) << a.json;
        return a.json;
    }
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    TempDir tmp;
    std::int64_t lib_folder = 0;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(TagEditTest, EditOfEveryContainerReadsBackAndEqualsARescan) {
    for (const auto* name : kEditFormats) {
        SCOPED_TRACE(name);
        const fs::path file = music() / name;
        const std::string md5 = audio_md5(file);
        const std::int64_t id = id_of(name);
        const std::string stamp = stamp_of(id);
        ASSERT_NE(stamp, "null");
        const auto a = edit(id, kFullEdit, stamp);
        ASSERT_TRUE(a.ok) << a.json;
        EXPECT_NE(a.json, stamp);
        EXPECT_EQ(a.json, stamp_of(id)) << "the answer is the file's new stamp";
        EXPECT_EQ(mutagen_title_album(file), "New Title|New Album\n");
        EXPECT_EQ(ffprobe_title(file), "New Title\n");
        EXPECT_EQ(audio_md5(file), md5);
        EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(id), "library:rescanned null",
                                                      "player:queue-changed null"}));
    }
    const std::string edited = rows();
    EXPECT_NE(edited.find("New Title | 2001 | 3/9 1/2 | Ann | New Album [Ann by Ann 2001] | Ann;Bob | Pop;Rock | Cleo"),
              std::string::npos)
        << edited;
    scan(true);
    EXPECT_EQ(rows(), edited);
}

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
    const std::int64_t net = track(library("Net"), std::nullopt, "lsnet://share/song.flac");
    struct Case {
        std::int64_t id;
        std::string edit;
        std::string answer;
    };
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
    EXPECT_TRUE(h.call("update_track_tags", R"({"trackId":1,"edit":{"title":"a","title":"b"}})").json.find(
                    "duplicate field") != std::string::npos);
    EXPECT_FALSE(h.call("update_track_tags", R"({"trackId":1,"edit":{"musicbrainz":null}})").ok);
}

TEST_F(TagEditTest, YearAtTheBoundAndArrayFormAreWritten) {
    const std::int64_t id = id_of("song.flac");
    const auto array_form = edit(id, R"(["Arr", null, null, 65535])");
    ASSERT_TRUE(array_form.ok) << array_form.json;
    EXPECT_EQ(value("SELECT title || ' ' || year FROM track WHERE id = ?", id), "Arr 65535");
    ASSERT_TRUE(edit(id, R"({"year":0,"album":""})").ok) << "0 clears the year, an empty album leaves it";
    EXPECT_EQ(value("SELECT ifnull(year, 'none') || ' ' || ifnull(album_id, 'none') FROM track WHERE id = ?", id),
              "none none");
    const std::string edited = rows();
    scan(true);
    EXPECT_EQ(rows(), edited);
}

TEST_F(TagEditTest, LoadedTrackIsPausedAndStaysPaused) {
    const std::int64_t id = id_of("song.ogg");
    engine->state().clock_track_id.store(id);
    ASSERT_TRUE(edit(id, R"({"title":"Heard"})").ok);
    const auto cmds = sent();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(cmds[0].value));
    ASSERT_TRUE(edit(id_of("song.mp3"), R"({"title":"Quiet"})").ok);
    EXPECT_TRUE(sent().empty()) << "another track is not paused";
}

TEST_F(TagEditTest, BatchReportsMissingTracksAndWritesTheRest) {
    const std::int64_t mp3 = id_of("song.mp3");
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t net = track(library("Net"), std::nullopt, "lsnet://share/song.flac");
    const auto a = h.call("update_tracks_batch", R"({"trackIds":[)" + std::to_string(mp3) + ",999999," +
                                                     std::to_string(net) + "," + std::to_string(flac) +
                                                     R"(],"edit":{"album":"Batch","genre":"Ambient"}})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json, R"({"updated":2,"errors":[[999999,"track not found"],[)" + std::to_string(net) +
                          R"(,"this track is on a network share, which Larkspin only reads"]]})");
    EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(mp3),
                                                  "track:updated " + std::to_string(flac), "library:rescanned null",
                                                  "player:queue-changed null"}));
    EXPECT_EQ(mutagen_title_album(music() / "song.mp3"), "Old Title|Batch\n");
    EXPECT_EQ(count("SELECT COUNT(DISTINCT album_id) FROM track WHERE id IN (?, ?)", mp3, flac), 1);
    run("DELETE FROM track WHERE id = ?", net);
    const std::string edited = rows();
    scan(true);
    EXPECT_EQ(rows(), edited);

    const auto empty = h.call("update_tracks_batch", R"({"trackIds":[],"edit":{}})");
    EXPECT_EQ(empty.json, R"({"updated":0,"errors":[]})");
    EXPECT_EQ(events(), (std::vector<std::string>{"library:rescanned null", "player:queue-changed null"}));
    EXPECT_FALSE(h.call("update_tracks_batch", R"({"trackIds":[1],"edit":{"year":70000}})").ok);
}

}  // namespace
}  // namespace larkspin::test
