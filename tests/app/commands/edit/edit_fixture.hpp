#pragma once
// A real application state with an active profile whose one library folder holds
// a file of every writable container made by ffmpeg (and a PNG image named
// ".jpg"), scanned once; the edit commands registered and an engine over a real
// command channel; readers of the files through mutagen, ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/commands/track/track_commands.hpp"
#include "app/commands/library/library_fixture.hpp"
#include "app/scan/folder.hpp"
#include "core/db/pool.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/shell_quote.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

inline constexpr std::array kEditFormats = {"song.mp3", "song.flac", "song.m4a", "song.ogg",
                                     "song.opus", "song.wav", "song.aiff", "song.wv"};

inline constexpr const char* kEditFixtureScript = R"PY(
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
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=red:s=48x32', '-frames:v', '1',
                '-c:v', 'png', '-f', 'image2', 'cover.jpg'], check=True)
)PY";

inline fs::path edit_fixture() {
    static const auto made = cached_fixture("tag-edit", kEditFixtureScript, [](const fs::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kEditFixtureScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

inline std::string edit_capture(const std::string& cmd) {
    std::string out;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 512> buf{};
    while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
    pclose(pipe);
    return out;
}

// What a python script prints about `file` (its sys.argv[1]), with mutagen at hand.
// The script goes on the command line, not through the environment: setting a
// variable while the program's background threads read theirs (the JPEG
// library's, in a thumbnail job) can crash them.
inline std::string run_mutagen(const std::string& script, const fs::path& file) {
    return edit_capture("/usr/bin/python3 -c " + shell_quoted("import mutagen,sys\n" + script) + " " +
                        shell_quoted(file.string()));
}

// The first title and album mutagen finds, "title|album".
inline std::string mutagen_title_album(const fs::path& file) {
    return run_mutagen("f=mutagen.File(sys.argv[1],easy=True)\n"
                       "t=f.tags or {}\n"
                       "get=lambda k,i:[str(v) for v in (t.get(k) or t.get(i) or [''])][0]\n"
                       "print(get('title','TIT2')+'|'+get('album','TALB'))\n",
                       file);
}

inline std::string ffprobe_title(const fs::path& file) {
    return edit_capture("ffprobe -v error -show_entries format_tags=title:stream_tags=title -of "
                        "default=nw=1:nk=1 '" + file.string() + "' | head -n 1");
}

inline std::string audio_md5(const fs::path& file) {
    return edit_capture("ffmpeg -v error -i '" + file.string() + "' -map 0:a -f md5 -");
}

inline std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the library says about each track, one line per track by path: the
// columns and links a tag edit changes, with the fingerprint.
inline constexpr std::string_view kEditRows = R"SQL(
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

inline constexpr std::string_view kFullEdit =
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
        fs::copy_file(edit_fixture() / "cover.jpg", tmp.path() / "cover.jpg");
        // Counts the smart-playlist refreshes the library asks for.
        auto hooks = std::make_shared<scan::folder::LibraryChangeHooks>();
        hooks->refresh_now = [this](db::Pool&, const framework::AppHandle*) { ++refreshes; };
        h.app->state->manage(std::move(hooks));
        lib_folder = folder(library("Music"), music().string());
        scan(false);
        ASSERT_EQ(count("SELECT COUNT(*) FROM track"), static_cast<std::int64_t>(kEditFormats.size()));
        events();
        refreshes = 0;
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
    // The rows with their content hashes left out: a tag write stores the digest
    // of the whole file, a scan its quick fingerprint, so only the rest of a row
    // compares with what a rescan stores.
    std::string rows_but_hashes() {
        return std::regex_replace(rows(), std::regex(" \\| [0-9a-f]{64} "), " | ");
    }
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
    int refreshes = 0;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

}  // namespace larkspin::test
