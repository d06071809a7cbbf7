#pragma once
// A real profile for the discovery commands: one library, artists and tracks
// inserted as the scanner would leave them, and the discovery commands registered.
#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/home/home_commands.hpp"
#include "app/commands/radio/radio_commands.hpp"
#include "app/commands/library/library_fixture.hpp"

namespace larkspin::test {

class DiscoveryFixture : public LibraryCommandsFixture {
protected:
    void SetUp() override {
        LibraryCommandsFixture::SetUp();
        commands::register_artist_radio_commands(h.table);
        commands::register_home_suggestion_commands(h.table);
        commands::register_similar_commands(h.table);
        lib = library("Main");
    }
    std::int64_t artist(const std::string& name) {
        return run("INSERT INTO artist (name, canonical_name) VALUES (?, lower(?))", name, name);
    }
    // An available (or not) track whose primary artist is `artist_id`.
    std::int64_t track_by(std::int64_t artist_id, bool available = true) {
        const auto id = track(lib, std::nullopt, "/m/" + std::to_string(++made) + ".flac", available);
        run("UPDATE track SET primary_artist = ? WHERE id = ?", artist_id, id);
        return id;
    }

    std::int64_t lib = 0;
    int made = 0;
};

}  // namespace larkspin::test
