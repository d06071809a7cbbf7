/*
 * Sets up a profile in which the lyrics commands can run with every outside party replaced. SetUp
 * points all the online services at one loopback peer, builds the plug-in call runner over a fake
 * host, and hands the profile state, services and calls to the app state behind the command
 * harness. A test then adds rows with insert or track, places files with copy_of, plans the peer
 * and host, calls a command through the harness, and checks stored rows with value. Plans and
 * plug-ins must be in place before the command runs. TearDown releases hung plug-ins and resets
 * the process-wide switches.
 */
#pragma once
// The lyrics lookups on a real profile: tracks whose files (made by ffmpeg and
// tagged by mutagen) are copied into the test's folder, a loopback stand-in for
// LRCLIB and the other lyrics services that answers "no lyrics" unless a test
// plans otherwise, a fake plug-in host behind the program's own call threads,
// and the lyrics commands in a command table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/harness.hpp"
#include "app/commands/lrclib/lrclib_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/lyrics/provider_health.hpp"
#include "app/lyrics/services.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/musixmatch.hpp"
#include "core/lyrics_search/lrclib_backoff.hpp"
#include "core/plugins/enricher_calls.hpp"
#include "support/active_profile.hpp"
#include "support/audio_fixture.hpp"
#include "support/fake_plugins.hpp"
#include "support/fixture_cache.hpp"
#include "support/metadata_peer.hpp"

namespace larkspin::test {

namespace fs = std::filesystem;

inline constexpr const char* kLyricsFilesScript = R"PY(
import subprocess
import mutagen.flac, mutagen.id3, mutagen.mp4
def ff(out, *args):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=0.3',
                    *args, out], check=True)
def mp3(out, *frames):
    ff(out, '-c:a', 'libmp3lame')
    t = mutagen.id3.ID3()
    for f in frames: t.add(f)
    t.save(out, v2_version=4)
LRC = '[00:01.00]one\n[00:02.00]two'
mp3('both.mp3', mutagen.id3.USLT(encoding=3, lang='eng', desc='', text='plain words'),
    mutagen.id3.TXXX(encoding=3, desc='SYNCEDLYRICS', text=[LRC]))
mp3('lower.mp3', mutagen.id3.TXXX(encoding=3, desc='syncedlyrics', text=[LRC]))
mp3('blank.mp3', mutagen.id3.USLT(encoding=3, lang='eng', desc='', text='   '),
    mutagen.id3.TXXX(encoding=3, desc='UNSYNCED LYRICS', text=['custom words']))
mp3('bare.mp3')
ff('synced.flac'); f = mutagen.flac.FLAC('synced.flac'); f['syncedlyrics'] = [LRC]; f.save()
ff('desc3.flac'); f = mutagen.flac.FLAC('desc3.flac'); f['DESCRIPTION'] = ['a\nb\nc\n']; f.save()
ff('desc4.flac'); f = mutagen.flac.FLAC('desc4.flac'); f['DESCRIPTION'] = ['a\nb\nc\nd']; f.save()
ff('bare.flac')
ff('lyr.m4a', '-c:a', 'aac'); m = mutagen.mp4.MP4('lyr.m4a'); m['\xa9lyr'] = ['mp4 words']; m.save()
)PY";

// The tagged files, made once per build.
inline fs::path lyrics_files() {
    // The static keeps the outcome for the whole process, a failure included: a failed build is
    // not tried again, and each later call reports the same error.
    static const auto made = cached_fixture("lyrics-files", kLyricsFilesScript, [](const fs::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kLyricsFilesScript}, dir);
    });
    // This failure does not stop the test. The caller gets an empty path, to which a fixture name
    // is then appended as a relative path.
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

inline void write_text(const fs::path& file, std::string_view text) {
    // An output stream creates the file but not the folders above it.
    fs::create_directories(file.parent_path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller goes on.
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "No lyrics" from every service of the fallback chain and from LRCLIB's lookup.
inline constexpr const char* kNothingAnywhere = R"({
  "/api/get": [{"status": 404, "json": {"code": 404}}],
  "/api/search": [{"json": []}],
  "/api/search/pc": [{"json": {"result": {}}}],
  "/search/all": [{"body": "<html><body>nothing</body></html>"}]
})";

class LyricsFixture : public ActiveProfileTest {
protected:
    // The tests of a silent plug-in step the program clock to exactly this limit, so changing it
    // means changing them too.
    static constexpr auto kPluginLimit = std::chrono::milliseconds(20'000);

    void SetUp() override {
        ActiveProfileTest::SetUp();
        commands::register_lyrics_commands(h.table);
        commands::register_lrclib_commands(h.table);
        commands::register_lyrics_settings_commands(h.table);
        h.app->state->manage(state);
        lyrics_search::SearchSettings search;
        // One peer plays all the services, so a test can tell them apart only by request path.
        // That is why the plans are keyed by path.
        search.lrclib_base = peer.base();
        search.netease_base = peer.base();
        search.megalobiz_base = peer.base();
        search.genius_base = peer.base();
        search.musixmatch_base = peer.base() + "/ws/1.1";
        search.connect_timeout = std::chrono::seconds(2);
        search.total_timeout = std::chrono::seconds(5);
        // The lambda reads the offline switch each time it is asked, so a test may flip the switch
        // after SetUp.
        lyrics_search::LrclibConfig lrclib{peer.base() + "/api/get", std::chrono::seconds(2), std::chrono::seconds(5),
                                      [] { return offline::is_offline(); }};
        services = std::make_shared<lyrics::LyricsServices>(std::move(search), std::move(lrclib));
        h.app->state->manage(services);
        calls = std::make_shared<plugins::EnricherCalls>(host, plugins::EnricherCalls::Options{kPluginLimit});
        h.app->state->manage(calls);
        peer.plan(kNothingAnywhere);
        // Provider health also outlives a test: a back-off left behind would make the chain skip a
        // provider that this test expects to be asked.
        lyrics::lyrics_providers::reset_health_for_tests();
        // The LRCLIB back-off is process-wide: an answer clears what a test left.
        lyrics_search::lrclib_backoff::record(lyrics_search::LrclibAnswer::NoLyrics);
        music = tmp.path() / "music";
        fs::create_directories(music);
        library_id = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)");
    }
    void TearDown() override {
        // Plug-in calls may still be hanging here, so they are let go before the fixture's members
        // are destroyed.
        host->release();
        offline::set_offline(false);
        musixmatch::set_enabled(false);
    }

    // The row id is read on the connection that ran the statement, because SQLite keeps it per
    // connection. A failed statement marks the test as failed and gives 0.
    template <class... Values>
    std::int64_t insert(std::string_view sql, const Values&... values) {
        auto pool = state->profile_pool();
        auto id =
            (*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
                if (auto done = conn.execute(sql, values...); !done) return tl::unexpected(done.error());
                return conn.last_insert_rowid();
            });
        EXPECT_TRUE(id) << sql << ": " << id.error().message;
        return id ? *id : 0;
    }

    // A track of the file `path` (no file needs to exist) with its recording's hash.
    std::int64_t track(const fs::path& path, std::string_view hash, std::string_view title = "Song",
                       std::optional<std::string> artist = "Ann", std::int64_t duration_ms = 215'000) {
        std::optional<std::int64_t> artist_id;
        if (artist) {
            // An ignored duplicate leaves SQLite's last row id at an earlier insert, so the id
            // from insert cannot be used here. The artist is looked up by name instead, which
            // works for new and known artists alike.
            insert("INSERT OR IGNORE INTO artist (name, canonical_name) VALUES (?, ?)", *artist, *artist);
            artist_id = std::stoll(value("SELECT id FROM artist WHERE canonical_name = ?", *artist).value_or("0"));
        }
        // Size 1000 and modification time 1 are fixed, whatever file is at the path. Without an
        // artist the column is stored as NULL.
        return insert(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, primary_artist,"
            " duration_ms, added_at, is_available) VALUES (?, ?, ?, 1000, 1, ?, ?, ?, 1, 1)",
            library_id, path.string(), hash, title, artist_id, duration_ms);
    }

    // A copy of a fixture file in the music folder, named `name`.
    fs::path copy_of(std::string_view fixture, std::string_view name) {
        const fs::path target = music / std::string(name);
        fs::copy_file(lyrics_files() / std::string(fixture), target, fs::copy_options::overwrite_existing);
        return target;
    }

    // The first column of the first row, "NULL" for NULL, none without a row.
    template <class... Values>
    std::optional<std::string> value(std::string_view sql, const Values&... values) {
        auto pool = state->profile_pool();
        auto v = (*pool)->with_connection(
            [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
                auto stmt = conn.prepare(sql);
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto b = stmt->bind_all(values...); !b) return tl::unexpected(b.error());
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                // A query without a row is no error: it gives an empty optional. A failed query
                // also ends as an empty optional, but marks the test as failed.
                if (!*row) return std::optional<std::string>{};
                // Values come back as text, so a count of none is "0", distinct from both "NULL"
                // and no row.
                return stmt->column_is_null(0) ? std::string("NULL") : stmt->column_text(0).value_or("");
            });
        EXPECT_TRUE(v) << sql;
        return v ? *v : std::nullopt;
    }

    static std::string id_args(std::int64_t track_id) { return R"({"trackId":)" + std::to_string(track_id) + "}"; }

    CommandHarness h;
    // The lambda creates the peer's folder before the peer is constructed with it. It needs the
    // temporary folder to exist by then, so that cannot wait for SetUp.
    MetadataPeer peer{[this] {
        fs::create_directories(tmp.path() / "peer");
        return tmp.path() / "peer";
    }()};
    std::shared_ptr<lyrics::LyricsServices> services;
    std::shared_ptr<FakeEnricherHost> host = std::make_shared<FakeEnricherHost>();
    std::shared_ptr<plugins::EnricherCalls> calls;
    fs::path music;
    std::int64_t library_id = 0;
};

}  // namespace larkspin::test
