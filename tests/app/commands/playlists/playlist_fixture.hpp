#pragma once
// The scanned library of the browse tests (real FLAC and MP3 files with tags and
// covers) with the playlist commands on the harness, and reads of the profile
// database file through the sqlite3 command-line program.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/browse/browse_fixture.hpp"
#include "app/commands/playlist/playlist_commands.hpp"
#include "app/commands/track/track_commands.hpp"

namespace larkspin::test {

class PlaylistFixture : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        commands::register_playlist_commands(h.table);
        commands::register_track_playlist_commands(h.table);
    }

    // The rows of `sql` as the sqlite3 program prints them ("|" between columns),
    // read from the profile's database file.
    std::vector<std::string> sqlite_rows(const std::string& sql) {
        auto active = state->active_profile();
        EXPECT_TRUE(active);
        if (!active) return {};
        const auto file = db::database_path(*active->first);
        const std::string command = "sqlite3 -readonly '" + file.string() + "' \"" + sql + "\"";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        EXPECT_TRUE(pipe) << command;
        std::vector<std::string> rows;
        if (!pipe) return rows;
        std::array<char, 4096> line{};
        while (std::fgets(line.data(), line.size(), pipe.get()) != nullptr) {
            std::string text(line.data());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            rows.push_back(text);
        }
        return rows;
    }

    // The playlist's entries as "title@position", in position order.
    std::vector<std::string> entries(std::int64_t playlist) {
        return sqlite_rows("SELECT t.title || '@' || pt.position FROM playlist_track pt JOIN track t ON t.id ="
                           " pt.track_id WHERE pt.playlist_id = " +
                           std::to_string(playlist) + " ORDER BY pt.position");
    }

    std::int64_t new_playlist(const std::string& name) {
        const auto made = ok("create_playlist", R"({"input":{"name":")" + name + R"("}})");
        return made.is_null() ? 0 : test::as<std::int64_t>(made["id"]);
    }

    std::int64_t track_id(std::string_view title) {
        return integer("SELECT id FROM track WHERE title = ? ORDER BY id LIMIT 1", title).value_or(0);
    }

    std::string call_args(std::int64_t playlist, std::string_view rest = {}) {
        std::string args = R"({"playlistId":)" + std::to_string(playlist);
        if (!rest.empty()) {
            args += ",";
            args += rest;
        }
        return args + "}";
    }
};

}  // namespace larkspin::test
