#pragma once
// A small library in a real profile database for the media server's tests:
// artists, albums, genres, playlists and folders, with tracks that are
// missing or on a network share beside the served ones, and a DlnaState over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/dlna/root_labels.hpp"
#include "app/dlna/server/dlna_state.hpp"
#include "app/dlna/server/dlna_worker.hpp"
#include "app/state/app_state.hpp"
#include "support/active_profile.hpp"
#include "support/audio_fixture.hpp"
#include "support/network_namespace.hpp"

namespace larkspin::test {

inline constexpr std::int64_t kLibrary = 9;

// Servers that tests start announce themselves on every network interface; in a
// network namespace of its own with only loopback (brought up here) nothing
// leaves the machine. True inside such a namespace with loopback up.
inline bool on_loopback_only() {
    static const bool up = inside_network_namespace() && run_tool({"ip", "link", "set", "lo", "up"});
    return up;
}

class DlnaLibraryTest : public ActiveProfileTest {
protected:
    void SetUp() override {
        ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (?, 'Music', 0, 0)", kLibrary);
        put("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'Zed', 'zed'), (2, 'Abba', 'abba'),"
            " (3, 'Guest & <Co>', 'guest'), (4, 'Remote', 'remote')");
        put("INSERT INTO artwork (id, hash, format, source, created_at) VALUES (1, 'ab12', 'png', 'folder', 0)");
        put("INSERT INTO album (id, title, canonical_title, artist_id, year, artwork_id) VALUES"
            " (10, 'Second', 'second', 1, 2001, NULL), (11, 'First', 'first', 1, 1999, 1),"
            " (12, 'Gold', 'gold', 2, 1980, NULL), (13, 'Net', 'net', 4, 2000, NULL)");
        add_track(100, "/music/Zed/First/01 a.flac", "A", 11, 3, 1, 1);
        add_track(101, "/music/Zed/First/02 b.mp3", "B", 11, 1, 1, 2);
        add_track(102, "/music/Zed/Second/x.flac", "X", 10, 1, 1, 1);
        add_track(103, "/music/Abba/Gold/y.m4a", "Y", 12, 2, 1, 1);
        add_track(104, "/music/loose.wav", "Loose", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        add_track(105, "lsnet://5d1e/share/n.flac", "N", 13, 4, 1, 1);
        add_track(106, "/music/Abba/Gold/gone.flac", "Gone", 12, 2, 1, 2, 0);
        put("INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Rock', 'rock'), (2, 'Jazz', 'jazz'),"
            " (3, 'ambient', 'ambient')");
        put("INSERT INTO track_genre (track_id, genre_id) VALUES (100, 1), (104, 1), (105, 1), (105, 2), (103, 3),"
            " (106, 2)");
        put("INSERT INTO playlist (id, name, position, created_at, updated_at) VALUES (1, 'Mix', 0, 0, 5),"
            " (2, 'Empty', 1, 0, 5)");
        put("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (1, 104, 0, 0),"
            " (1, 100, 1, 0), (1, 105, 2, 0)");
        put("INSERT INTO library_folder (id, library_id, path) VALUES (1, ?, '/music'),"
            " (2, ?, 'lsnet://5d1e/share')",
            kLibrary, kLibrary);
    }

    void add_track(std::int64_t id, const std::string& path, const std::string& title,
                   std::optional<std::int64_t> album, std::optional<std::int64_t> artist,
                   std::optional<std::int64_t> disc, std::optional<std::int64_t> number, int available = 1) {
        put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " primary_artist, disc_number, track_number, duration_ms, bitrate, sample_rate, channels, added_at,"
            " is_available) VALUES (?, ?, ?, 'h', 1000, 0, ?, ?, ?, ?, ?, 61500, 320, 44100, 2, 0, ?)",
            id, kLibrary, path, title, album, artist, disc, number, available);
    }

    std::shared_ptr<const dlna::DlnaState> dlna_state(std::shared_ptr<dlna::SharedLabels> with_labels = nullptr) {
        auto pool = state->profile_pool();
        EXPECT_TRUE(pool);
        if (!with_labels) with_labels = std::make_shared<dlna::SharedLabels>();
        labels = with_labels;
        return std::make_shared<const dlna::DlnaState>(dlna::DlnaState{"Larkspin", "http://10.0.0.1:8200", artwork_dir(),
                                                           tmp.path() / "metadata_artwork",
                                                           std::move(*pool).into_pool(), labels});
    }

    // The server's handle on the state's "dlna-worker" thread; the test shuts it down.
    std::shared_ptr<dlna::DlnaHandle> start_dlna_worker() {
        const std::weak_ptr<AppState> weak = state;
        return dlna::DlnaHandle::start_worker([weak](std::function<void()> job) {
            auto owner = weak.lock();
            return owner && owner->dlna_worker().post(std::move(job));
        });
    }

    std::shared_ptr<dlna::SharedLabels> labels;
};

// Every value of `attribute` in the text, in order.
inline std::vector<std::string> attribute_values(const std::string& text, const std::string& attribute) {
    std::vector<std::string> out;
    const std::regex pattern(" " + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1]);
    }
    return out;
}

}  // namespace larkspin::test
