#pragma once
// A profile signed in to the companion-server stand-in with the server-track
// commands registered, an ffmpeg-made FLAC that the stand-in streams, and the
// mirror rows a test needs, written straight into the profile's tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/commands/harness.hpp"
#include "app/commands/remote/remote_commands.hpp"
#include "app/preferences/offline.hpp"
#include "support/companion_profile.hpp"
#include "support/fixture_cache.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {

// song.flac: 4 s of a stereo 44.1 kHz tone pair; art.png, art.gif: small pictures.
inline std::filesystem::path companion_media_fixtures() {
    const std::vector<std::vector<std::string>> commands = {
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=4:sample_rate=44100", "-f",
         "lavfi", "-i", "sine=frequency=660:duration=4:sample_rate=44100", "-filter_complex",
         "[0:a][1:a]amerge=inputs=2", "-c:a", "flac", "song.flac"},
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1", "art.png"},
        {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=blue:s=8x8", "-frames:v", "1", "art.gif"},
    };
    // The recipe text comes from the same list that is run below, so the two cannot drift apart.
    auto folder = cached_fixture("companion-media", recipe_text(commands), [&](const std::filesystem::path& dir) {
        for (const auto& c : commands) {
            std::string line;
            // Single quotes keep the shell from reading the brackets of the filter graph as a
            // pattern, so no argument may hold a single quote itself.
            for (const auto& a : c) line += "'" + a + "' ";
            if (!run_shell_in(dir, line)) return false;
        }
        return true;
    });
    if (!folder) throw std::runtime_error(folder.error());
    return *folder;
}

class CompanionMediaTest : public CompanionProfileTest {
protected:
    void SetUp() override {
        // The base comes first because it makes the state, the seal, the server and the media
        // folder used below.
        CompanionProfileTest::SetUp();
        offline::set_offline(false);
        commands::register_remote_transfer_commands(harness.table);
        commands::register_remote_media_commands(harness.table);
        commands::register_remote_play_commands(harness.table);
        harness.app->state->manage(state);
        harness.app->state->manage(seal);
        for (const auto* name : {"song.flac", "art.png", "art.gif"})
            std::filesystem::copy_file(companion_media_fixtures() / name, media() / name);
        sign_in_here();
    }
    // The switch is not a member of the fixture, so it is put back here for the tests that follow.
    void TearDown() override { offline::set_offline(false); }

    std::filesystem::path media() const { return tmp.path() / "media"; }
    // Merges `json` into the stand-in's world.
    void world(const std::string& json) { ASSERT_TRUE(peer->control("world", json)); }
    // A server track the stand-in streams from `file` of the media folder.
    void streamed(const std::string& id, bool with_length = true, const std::string& file = "song.flac") {
        // Id and file name go in unescaped and must need no JSON escaping; streamed("7") stores
        // {"file":"song.flac","content_length":true} under "7".
        media_tracks[id] = R"({"file":")" + file + R"(","content_length":)" + (with_length ? "true" : "false") + "}";
        std::string all;
        // The whole map is sent on every call, so tracks added earlier are named again beside the
        // new one.
        for (const auto& [key, entry] : media_tracks) all += (all.empty() ? "\"" : ",\"") + key + "\":" + entry;
        world(R"({"media_tracks":{)" + all + "}}");
    }
    // The mirror's row of a server track.
    void mirrored(const std::string& id, std::optional<std::string> suffix, std::optional<std::string> full_hash = {},
                  std::optional<std::int64_t> duration_ms = {}) {
        // A missing duration is stored as 0, whereas a missing suffix or hash stays NULL.
        put("INSERT INTO remote_track (remote_id, title, artist, cached_at, suffix, full_hash, duration_ms) "
            "VALUES (?, 'Song', 'Artist', 1, ?, ?, COALESCE(?, 0))",
            id, suffix, full_hash, duration_ms);
    }
    template <class T = std::string>
    std::vector<T> column(const std::string& sql) {
        // A missing pool fails the test, but an SQL error is not reported here: the caller just
        // gets the rows read so far, or none.
        std::vector<T> out;
        auto pool = state->profile_pool();
        EXPECT_TRUE(pool);
        if (!pool) return out;
        (void)(*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            auto stmt = conn.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            // The outer check ends the loop on an error, the inner one at the end of the rows.
            while (auto row = stmt->step()) {
                if (!*row) break;
                // As text, a NULL column reads as the word "NULL", so a test can compare it like
                // other values; as a number it has no such mark.
                if constexpr (std::is_same_v<T, std::string>)
                    out.push_back(stmt->column_text(0).value_or("NULL"));
                else
                    out.push_back(stmt->column_int64(0));
            }
            return {};
        });
        return out;
    }
    std::size_t files_in(const std::filesystem::path& folder) const {
        std::error_code ec;
        std::size_t n = 0;
        // With the error-code overloads a missing folder counts as 0 instead of throwing.
        // Subfolders count as one entry and are not entered.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }

    CommandHarness harness;
    std::map<std::string, std::string> media_tracks;
};

}  // namespace larkspin::test
