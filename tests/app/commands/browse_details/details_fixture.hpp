#pragma once
// A real application state with an active profile, the folder, genre, year and
// history commands registered on the harness table, and the row writers of the
// track command tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/genre/genre_commands.hpp"
#include "app/commands/play/play_commands.hpp"
#include "app/commands/profile/profile_commands.hpp"
#include "app/commands/year/year_commands.hpp"
#include "app/commands/track/track_fixture.hpp"

namespace larkspin::test {

class BrowseDetailsTest : public TrackCommandTest {
protected:
    void SetUp() override {
        TrackCommandTest::SetUp();
        commands::register_folder_commands(h.table);
        commands::register_genre_commands(h.table);
        commands::register_year_commands(h.table);
        commands::register_history_commands(h.table);
        commands::register_profile_history_commands(h.table);
    }

    // The answer's JSON text; fails the test when the call failed.
    std::string ok_text(const std::string& name, const std::string& args = "{}") {
        const auto a = h.call(name, args);
        EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.json;
        return a.json;
    }

    static std::string s(std::int64_t v) { return std::to_string(v); }
    static std::string quoted(const std::string& text) { return wire::to_json(text); }
};

}  // namespace larkspin::test
