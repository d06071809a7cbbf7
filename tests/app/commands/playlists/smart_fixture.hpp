#pragma once
// The scanned playlist library with the custom smart playlist commands, plays and
// likes seeded through the sqlite3 program, and the compiled selection of rules
// run by that program as the reference answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/json_value.hpp"
#include "support/sql_quoted.hpp"

#include "app/commands/playlist/playlist_commands.hpp"
#include "core/base/clock.hpp"
#include "core/smart_playlists/custom/compile.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"
#include "core/smart_playlists/rules_json.hpp"
#include "playlist_fixture.hpp"

namespace larkspin::test {

class SmartFixture : public PlaylistFixture {
protected:
    void SetUp() override {
        PlaylistFixture::SetUp();
        commands::register_smart_playlist_commands(h.table);
        scan_generated_library();
    }

    // Runs `sql` through the sqlite3 program on the profile's database file.
    void sqlite_write(const std::string& sql) {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        const auto file = db::database_path(*active->first);
        const std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The condition of a track whose file lies in the library's folder `album`,
    // by that folder's own path.
    std::string in_album_folder(const std::string& album) const {
        return "instr(file_path, " + sql_quoted((music.path() / album / "").string()) + ") = 1";
    }

    // Plays: "Light 1" three times, "Stripe 2" twice, "Hit 3" once; likes on
    // "Light 2", "Stripe 1" and "Between".
    void seed_history() {
        sqlite_write(
            "INSERT INTO play_event (track_id, played_at, listened_ms) SELECT id, 1000, 1000 FROM track WHERE title IN"
            " ('Light 1') AND " + in_album_folder("First Light") + ";"
            "INSERT INTO play_event (track_id, played_at, listened_ms) SELECT id, 2000, 1000 FROM track WHERE title IN"
            " ('Light 1', 'Stripe 2') AND NOT " + in_album_folder("First Light HD") + ";"
            "INSERT INTO play_event (track_id, played_at, listened_ms) SELECT id, 3000, 1000 FROM track WHERE title IN"
            " ('Light 1', 'Stripe 2', 'Hit 3') AND NOT " + in_album_folder("First Light HD") + ";"
            "INSERT INTO liked_track (track_id, liked_at) SELECT id, 1 FROM track WHERE title IN"
            " ('Light 2', 'Stripe 1', 'Between');");
    }

    // The ids the sqlite3 program selects for the rules' compiled statement, with
    // every parameter written into the text as a literal.
    std::vector<std::string> reference_ids(const std::string& rules_json) {
        auto rules = smart_playlists::read_custom_rules(rules_json);
        EXPECT_TRUE(rules) << rules.error();
        if (!rules) return {};
        std::vector<smart_playlists::custom::SqlParam> params;
        std::string sql = "SELECT t.id FROM track t WHERE t.is_available = 1 AND " +
                          smart_playlists::custom::compile_where(rules->tree, params, clock::now_ms()) +
                          " ORDER BY " + std::string(smart_playlists::custom::order_by_clause(rules->sort)) +
                          " LIMIT " + std::to_string(rules->effective_limit());
        std::string literal_sql;
        std::size_t next = 0;
        for (const char c : sql) {
            if (c != '?') {
                literal_sql += c;
                continue;
            }
            EXPECT_LT(next, params.size());
            if (next >= params.size()) return {};
            literal_sql += std::visit(
                [](const auto& v) -> std::string {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, std::string>) {
                        return sql_quoted(v);
                    } else {
                        return wire::to_json(v);
                    }
                },
                params[next++]);
        }
        return sqlite_rows(literal_sql);
    }

    std::vector<std::string> stored_ids(std::int64_t playlist) {
        return sqlite_rows("SELECT track_id FROM playlist_track WHERE playlist_id = " + std::to_string(playlist) +
                           " ORDER BY position");
    }

    std::int64_t create_smart(const std::string& name, const std::string& rules_json) {
        const auto made = ok("create_custom_smart_playlist",
                             R"({"input":{"name":")" + name + R"(","rules":)" + rules_json + "}}");
        return made.is_null() ? 0 : test::as<std::int64_t>(made["playlist_id"]);
    }

    std::vector<std::string> changed_events() {
        std::vector<std::string> ids;
        for (const auto& e : h.take_events())
            if (e.name == "playlist:changed") ids.push_back(e.payload_json);
        return ids;
    }
};

}  // namespace larkspin::test
