#pragma once
// An application around a real profile database for the enrichment engine and
// its commands: the managed state with the program state, a task registry and
// the service endpoints pointed at a loopback MusicBrainz, Cover Art Archive
// and Deezer (requests spaced 0 apart), an event log, and a small runtime.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/commands/enrichment/enrichment_commands.hpp"
#include "app/commands/album/album_commands.hpp"
#include "app/commands/artist/artist_commands.hpp"
#include "app/commands/tag/tag_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_control.hpp"
#include "app/enrichment/engine_flags.hpp"
#include "app/preferences/offline.hpp"
#include "app/tasks/registry.hpp"
#include "core/wire/value.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/command_call.hpp"
#include "platform/runtime/runtime.hpp"
#include "support/active_profile.hpp"
#include "support/metadata_peer.hpp"
#include "support/tool_output.hpp"
#include "support/wait.hpp"

namespace larkspin::enrichment::test {

// "1…": made-up MusicBrainz identifiers.
inline std::string mbid(int n) {
    return std::to_string(n % 10) + std::string("1111111-1111-4111-8111-") + std::string(11, '0') +
           std::to_string(n % 10);
}

// A release credited to `artist` (MusicBrainz id `artist_id`) with the given
// track titles, each `length_ms` long, first released on 1957-09-15.
inline std::string release_json(std::string_view id, std::string_view title, std::string_view artist,
                                std::string_view artist_id, const std::vector<std::string>& titles,
                                std::int64_t length_ms = 1000, bool front_cover = true) {
    std::string tracks;
    for (std::size_t i = 0; i < titles.size(); ++i)
        tracks += std::string(i ? "," : "") + R"({"id":"t)" + std::to_string(i) + R"(","position":)" +
                  std::to_string(i + 1) + R"(,"title":")" + titles[i] + R"(","length":)" +
                  std::to_string(length_ms) + R"(,"recording":{"id":"rec)" + std::to_string(i) + "\"}}";
    return R"({"id":")" + std::string(id) + R"(","title":")" + std::string(title) +
           R"(","date":"1957-09-15","country":"US","release-group":{"id":")" + std::string(id.substr(0, 35)) +
           R"(f","first-release-date":"1957-09-15"},"cover-art-archive":{"front":)" +
           (front_cover ? "true" : "false") + R"(},"genres":[{"name":"hard bop","count":3}],"artist-credit":[{"name":")" +
           std::string(artist) + R"(","artist":{"id":")" + std::string(artist_id) + R"(","name":")" +
           std::string(artist) + R"("}}],"media":[{"position":1,"tracks":[)" + tracks + "]}]}";
}

// An answer of the peer's plan with `body` as its text.
inline std::string answer(std::string_view body, int status = 200) {
    return R"({"status":)" + std::to_string(status) + R"(,"body":)" + wire::Value(std::string(body)).dump() + "}";
}

class EngineTest : public larkspin::test::ActiveProfileTest {
protected:
    // The threads of the runtime's blocking pool.
    static constexpr std::size_t kBlockingThreads = 2;

    void SetUp() override {
        larkspin::test::ActiveProfileTest::SetUp();
        if (HasFatalFailure()) return;
        app->events = framework::EventBus::create();
        app->state = std::make_shared<framework::ManagedState>();
        app->runtime = std::make_shared<runtime::Runtime>(1, kBlockingThreads);
        app->state->manage(state);
        app->state->manage(TaskRegistry::create(app));
        auto endpoints = std::make_shared<engine::ServiceEndpoints>();
        endpoints->musicbrainz_root = peer.base();
        endpoints->archive_root = peer.base();
        endpoints->deezer_base = peer.base();
        endpoints->throttle = std::make_shared<larkspin::musicbrainz::MusicbrainzThrottle>(std::chrono::nanoseconds(0));
        app->state->manage(endpoints);
        commands::register_artist_enrichment_commands(table);
        commands::register_enrichment_commands(table);
        commands::register_track_enrichment_commands(table);
        commands::register_enrichment_review_commands(table);
        commands::register_album_tag_source_commands(table);
        commands::register_tag_workshop_match_commands(table);
        listener = app->events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(mutex);
            events.push_back(e.name + " " + e.payload_json);
        });
        offline::set_offline(false);
    }
    void TearDown() override {
        // No pass of this test may outlive it.
        EXPECT_TRUE(larkspin::test::wait_until([] { return !engine::is_running(); }));
        // The stop flags outlive a pass until the next one starts; the next test
        // starts from none.
        engine::engine_flags().user_stop = false;
        engine::engine_flags().abort = false;
        app->runtime->shutdown();
        app->state->release_all();
        offline::set_offline(false);
    }

    struct Answer {
        bool ok = false;
        std::string json;
    };
    // Calls the command through its table entry and waits (bounded) for the answer.
    Answer call(const std::string& name, const std::string& args = "{}") {
        const auto* entry = table.find(name);
        if (entry == nullptr) {
            ADD_FAILURE() << "no command " << name;
            return {};
        }
        auto promise = std::make_shared<std::promise<Answer>>();
        auto answered = promise->get_future();
        entry->handler(framework::CommandCall{
            name, args, app,
            framework::ReplyHandle([promise](framework::Reply r) { promise->set_value({r.ok, std::move(r.json)}); }),
            "main"});
        if (answered.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return {};
        }
        return answered.get();
    }

    // Six albums "Record 1".."Record 6" of the artist "Eve", one track each,
    // none of them on disk.
    void put_six_albums_of_one_artist() {
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Eve', 'eve', '')");
        for (int album = 1; album <= 6; ++album) {
            put("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (?, ?, ?, 1, '')", album,
                "Record " + std::to_string(album), "record " + std::to_string(album));
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                " duration_ms, added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, 'T', ?, 1000, 1, 1, '')",
                album, "/nowhere/" + std::to_string(album) + ".flac", album);
        }
    }

    void setting(std::string_view key, std::string_view value) {
        put("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'bool', 1)", key, value);
    }

    std::vector<std::string> take_events() {
        std::lock_guard lock(mutex);
        return std::exchange(events, {});
    }
    std::vector<std::string> events_named(std::string_view name) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.starts_with(std::string(name) + " ")) out.push_back(e);
        return out;
    }

    // What the sqlite3 tool prints for one query.
    std::string sql(std::string_view query) {
        return larkspin::test::tool_output(
            {"sqlite3", state->paths().profile_db_path(profile_id).string(), std::string(query)});
    }

    std::vector<std::string> request_lines() const { return peer.request_lines(); }
    std::size_t requests_starting(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& line : peer.request_lines()) n += line.starts_with(prefix);
        return n;
    }

    larkspin::test::TempDir peer_dir;
    larkspin::test::MetadataPeer peer{peer_dir.path()};
    std::shared_ptr<framework::AppHandle> app = std::make_shared<framework::AppHandle>();
    dispatch::CommandTable table;
    std::mutex mutex;
    std::vector<std::string> events;
    framework::Subscription listener;
};

}  // namespace larkspin::enrichment::test
