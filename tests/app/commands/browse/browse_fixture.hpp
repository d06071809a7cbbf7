#pragma once
// A real application state whose active profile holds one library folder of
// real audio files (made once per build by sox, ffmpeg and mutagen) scanned by
// the real scanner, with the browse commands registered on the harness table.
//
// The library:
//   First Light   (Alice, 2001)  tracks 1, 2, 4 as 16-bit FLAC (genre Rock),
//                                 cover.jpg; a second copy of track 1 as
//                                 24-bit/48 kHz FLAC (genre pop)
//   Zebra Nights  (Bob, 2010)    tracks 1, 2 as MP3, cover.jpg
//   Middle Ground (Carol, -)     track 1 credits "Carol; Bob"
//   Various Hits  (Various Artists, 1999) track 1 by Alice, 2 and 3 by Dave
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "support/json_value.hpp"
#include "support/wait.hpp"

#include "app/commands/artist/artist_commands.hpp"
#include "app/profiles/fixture.hpp"
#include "app/scan/active_folder.hpp"
#include "app/state/activation.hpp"
#include "core/db/pool.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "app/commands/album/album_commands.hpp"
#include "app/commands/library/library_commands.hpp"

namespace larkspin::test {

inline constexpr const char* kBrowseLibraryScript = R"PY(
import os, subprocess
from mutagen.flac import FLAC
from mutagen.id3 import ID3, TIT2, TPE1, TPE2, TALB, TRCK, TDRC

def sox(out, freq, bits, rate):
    subprocess.run(['sox', '-n', '-b', str(bits), '-r', str(rate), '-c', '2', out, 'synth', '1', 'sine', str(freq)],
                   check=True)

def flac(out, freq, bits, rate, **tags):
    sox(out, freq, bits, rate)
    f = FLAC(out)
    for k, v in tags.items():
        f[k] = v
    f.save()

def cover(folder, colour):
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'color=c=%s:s=300x300' % colour,
                    '-frames:v', '1', os.path.join(folder, 'cover.jpg')], check=True)

for d in ['First Light', 'First Light HD', 'Zebra Nights', 'Middle Ground', 'Various Hits']:
    os.makedirs(d, exist_ok=True)

for n, freq in [(1, 300), (2, 310), (4, 320)]:
    flac('First Light/%02d.flac' % n, freq, 16, 44100, title='Light %d' % n, artist='Alice',
         album='First Light', tracknumber=str(n), date='2001', genre='Rock')
cover('First Light', 'red')
flac('First Light HD/01.flac', 330, 24, 48000, title='Light 1', artist='Alice', album='First Light',
     tracknumber='1', date='2001', genre='pop')

for n, freq in [(1, 400), (2, 410)]:
    out = 'Zebra Nights/%02d.mp3' % n
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=%d:duration=1' % freq,
                    '-c:a', 'libmp3lame', out], check=True)
    t = ID3()
    t.add(TIT2(encoding=3, text='Stripe %d' % n))
    t.add(TPE1(encoding=3, text=['Bob']))
    t.add(TALB(encoding=3, text='Zebra Nights'))
    t.add(TRCK(encoding=3, text=str(n)))
    t.add(TDRC(encoding=3, text='2010'))
    t.save(out, v2_version=4)
cover('Zebra Nights', 'blue')

flac('Middle Ground/01.flac', 500, 16, 44100, title='Between', artist=['Carol', 'Bob'], albumartist='Carol',
     album='Middle Ground', tracknumber='1')

for n, who, freq in [(1, 'Alice', 600), (2, 'Dave', 610), (3, 'Dave', 620)]:
    flac('Various Hits/%02d.flac' % n, freq, 16, 44100, title='Hit %d' % n, artist=who,
         albumartist='Various Artists', album='Various Hits', tracknumber=str(n), date='1999')
)PY";

inline std::filesystem::path browse_library_fixture() {
    static const auto made = cached_fixture("browse-library", kBrowseLibraryScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kBrowseLibraryScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : std::filesystem::path{};
}

class BrowseFixture : public ProfilesFixture {
protected:
    void SetUp() override {
        set_up_with_profile("Ann", profile_id);
        if (HasFatalFailure()) return;
        commands::register_album_browse_commands(h.table);
        commands::register_browse_commands(h.table);
        commands::register_library_browse_commands(h.table);
        ASSERT_TRUE(state::activate_profile(*state, profile_id));
        artwork = state->paths().profile_artwork_dir(profile_id);
        metadata_artwork = state->paths().metadata_artwork_dir();
        library = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)");
    }

    // Copies the generated library into a fresh folder, adds it to the library and
    // scans it with the real scanner.
    void scan_generated_library() {
        std::filesystem::copy(browse_library_fixture(), music.path(), std::filesystem::copy_options::recursive);
        const auto folder = insert("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library,
                                   music.path().string());
        auto summary = scan::scan_active_profile_folder(*state, h.app.get(), folder, false);
        ASSERT_TRUE(summary) << summary.error().to_string();
        ASSERT_EQ(summary->added, 10u);
    }

    // Whether every cover in the artwork folder has both its thumbnails, waiting
    // for the background workers that the scan handed them to (they run at low
    // priority, so on a busy machine they may finish long after the scan).
    bool thumbnails_made(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
        return wait_until([&] {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(artwork, ec)) {
                const std::string stem = entry.path().stem().string();
                if (stem.ends_with("_1x") || stem.ends_with("_2x") || !entry.is_regular_file(ec)) continue;
                for (const char* suffix : {"_1x.jpg", "_2x.jpg"})
                    if (!std::filesystem::exists(artwork / (stem + suffix), ec)) return false;
            }
            return !ec;
        }, limit);
    }

    template <class... Values>
    void exec(std::string_view sql, const Values&... values) {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        auto done = active->first->with_connection(
            [&](db::SqliteConnection& c) { return c.execute(sql, values...); });
        ASSERT_TRUE(done) << done.error().message << " in " << sql;
    }

    template <class... Values>
    std::int64_t insert(std::string_view sql, const Values&... values) {
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        if (!active) return 0;
        auto id = active->first->with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::int64_t, DatabaseError> {
                if (auto done = c.execute(sql, values...); !done) return tl::unexpected(done.error());
                return c.last_insert_rowid();
            });
        EXPECT_TRUE(id) << id.error().message << " in " << sql;
        return id.value_or(0);
    }

    template <class... Values>
    std::optional<std::int64_t> integer(std::string_view sql, const Values&... values) {
        auto active = state->active_profile();
        if (!active) return std::nullopt;
        auto value = active->first->with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
                auto stmt = c.prepare(sql);
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto bound = stmt->bind_all(values...); !bound) return tl::unexpected(bound.error());
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row || stmt->column_is_null(0)) return std::nullopt;
                return stmt->column_int64(0);
            });
        EXPECT_TRUE(value) << sql;
        return value ? *value : std::nullopt;
    }

    // A track row written directly (for cases the generated files cannot show).
    std::int64_t seed_track(std::optional<std::int64_t> album, std::string_view title,
                            std::optional<std::int64_t> library_id = std::nullopt, bool available = true) {
        return insert(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " duration_ms, added_at, is_available) VALUES (?, ?, 'h', 1000, 1, ?, ?, 1000, 1, ?)",
            library_id.value_or(library), "/seeded/" + std::to_string(++seeded_) + ".flac", title, album,
            std::int64_t{available ? 1 : 0});
    }
    // An album row (canonical title in ASCII lower case) with one available track.
    std::int64_t seed_album(std::string_view title, std::optional<std::int64_t> artwork_id = std::nullopt) {
        const auto album = insert("INSERT INTO album (title, canonical_title, artwork_id) VALUES (?, lower(?), ?)",
                                  title, title, artwork_id);
        seed_track(album, title);
        return album;
    }
    std::int64_t seed_artwork(std::string_view hash, std::string_view format = "jpg") {
        return insert("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, ?, 'embedded', 0)", hash,
                      format);
    }

    std::int64_t album_id(std::string_view title) {
        return integer("SELECT id FROM album WHERE title = ?", title).value_or(0);
    }
    std::int64_t artist_id(std::string_view name) {
        return integer("SELECT id FROM artist WHERE name = ?", name).value_or(0);
    }

    // Calls a command that must succeed and answers its JSON.
    wire::Value ok(const std::string& name, const std::string& args = "{}") {
        const auto answer = h.call(name, args);
        EXPECT_TRUE(answer.ok) << name << " " << args << " failed with " << answer.json;
        if (!answer.ok) return nullptr;
        return test::parse_json(answer.json);
    }

    std::int64_t profile_id = 0;
    std::int64_t library = 0;
    std::filesystem::path artwork;
    std::filesystem::path metadata_artwork;
    TempDir music;

private:
    int seeded_ = 0;
};

}  // namespace larkspin::test
