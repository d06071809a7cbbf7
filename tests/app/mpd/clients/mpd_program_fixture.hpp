#pragma once
// The running program with its MPD server on, driven the way a user's MPD
// clients drive it: a private profile and sound server, a small library of
// tones scanned from files made here, the queue filled through the bridge, and
// the server enabled on a port the system chooses. The application's own view
// (bridge commands, the profile database through the sqlite3 program) is what
// every client action is checked against.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/json_value.hpp"

#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/line_socket.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

extern char** environ;

namespace larkspin::test {

using namespace std::chrono_literals;

// Five half-minute tones of one album, told apart by title and pitch.
inline std::filesystem::path mpd_client_library() {
    static const auto made = made_tone_album("mpd-client-library", {{220, 330, 440, 550, 660}, 30, 44100});
    if (made.empty()) ADD_FAILURE() << "the MPD clients' library could not be made";
    return made;
}

// What mpc says when the server asks for a password it was not given.
inline constexpr const char* kMpcRefusedWithoutPassword = "you don't have permission for this command";

// The environment of an MPD client: the test's own without its MPD_ settings,
// with MPD_HOST set to `host` (a password goes in front of it as "password@")
// and MPD_PORT to `port`.
inline std::vector<std::string> mpd_client_env(const std::string& host, std::uint16_t port) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        if (entry.rfind("MPD_", 0) != 0) env.push_back(entry);
    }
    env.push_back("MPD_HOST=" + host);
    env.push_back("MPD_PORT=" + std::to_string(port));
    return env;
}

// mpc with `args` against the server at `port`; its output goes into `dir`.
inline RunResult run_mpc(const std::filesystem::path& dir, std::uint16_t port, const std::vector<std::string>& args,
                         const std::string& host = "127.0.0.1") {
    Launch launch;
    launch.argv = {"mpc"};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    launch.env = mpd_client_env(host, port);
    launch.out = dir / "mpc.out.txt";
    launch.err = dir / "mpc.err.txt";
    return run(launch, 20s);
}

// The running program alone, started headless with a fresh profile and no
// library, for tests of the server's settings and connections: it saves the
// MPD settings through the bridge and keeps the port the server reports.
class RunningServer {
public:
    explicit RunningServer(const std::filesystem::path& root) : root_(root), program_(clean_session_launch(root)) {}
    ~RunningServer() { EXPECT_EQ(program_.stop(SIGTERM), 0) << program_.report(); }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    bool ready() { return wait_for_active_profile(program_, root_, 1); }

    // `larkspin call`, its answer as JSON (null when the call failed).
    wire::Value call_json(const std::string& command, const std::string& args = {}) {
        const auto result = call_raw(command, args);
        EXPECT_EQ(result.status, 0) << command << ": " << result.out << result.err;
        return parse_json_or_null(result.status == 0 ? result.out : "null");
    }
    // `larkspin call` as it ended, for a call that may fail.
    RunResult call_raw(const std::string& command, const std::string& args = {}) {
        return call(root_, command, args, program_.env());
    }

    // Saves `cfg` and keeps the port the server reports.
    wire::Value save(const wire::Value& cfg) {
        auto status = call_json("mpd_set_config", wire::Value::object({{"cfg", cfg}}).dump());
        if (status.is_object() && status["port"].is_integer()) port = as<std::uint16_t>(status["port"]);
        return status;
    }

    RunResult mpc_status(const std::string& host = "127.0.0.1") { return run_mpc(root_, port, {"status"}, host); }

    // A raw client that has read its greeting. The server lets a client's place go
    // a moment after the client closed it (an mpc run just before), so a refusal
    // as one too many is tried again for a while.
    LineSocket greeted() const {
        for (int attempt = 1;; ++attempt) {
            LineSocket socket(port);
            EXPECT_TRUE(socket.connected());
            const auto greeting = socket.read_line();
            if (greeting != kTooManyConnections || attempt == 50) {
                EXPECT_EQ(greeting, "OK MPD 0.23.0");
                return socket;
            }
            std::this_thread::sleep_for(100ms);
        }
    }
    static constexpr const char* kTooManyConnections = "ACK [52@0] {} too many connections";

    std::uint16_t port = 0;

private:
    std::filesystem::path root_;
    Program program_;
};

// A test of the running program's server in a network namespace of its own
// (the server listens on every interface): skipped outside one; inside, loopback
// is brought up and the program started before the test, after whatever the
// test's fixture puts around it first (before_program).
class MpdServerInNamespace : public OwnNetworkNamespaceTest {
protected:
    void SetUp() override {
        OwnNetworkNamespaceTest::SetUp();
        if (!set_up()) return;
        ASSERT_NO_FATAL_FAILURE(before_program());
        start_program();
    }
    virtual void before_program() {}

    // The program started again over the same folders (a restart: stop it first).
    void start_program() {
        server.emplace(dir.path());
        ASSERT_TRUE(server->ready());
    }

    TempDir dir;
    std::optional<RunningServer> server;
};

// The running program with a private sound server, a scanned library and its
// queue playing, the server enabled on a port the system chooses; in a network
// namespace of the test's own, as the server listens on every interface.
class MpdProgram : public OwnNetworkNamespaceTest {
protected:
    void SetUp() override {
        OwnNetworkNamespaceTest::SetUp();
        if (!set_up()) return;
        pulse.emplace(std::initializer_list<NullSink>{NullSink{"alpha", "Alpha"}});
        program.emplace(dir.path());
        ASSERT_FALSE(program->wait_for_address().empty()) << read_text(dir.path() / "stderr.txt");
        ASSERT_TRUE(wait_until([&] { return !(db = find_profile_db()).empty(); }, 10s));
        ASSERT_TRUE(wait_until([&] { return bridge("get_profile_setting", R"({"key":"player.volume"})").status == 0; },
                               10s));
        const auto music = dir.path() / "music";
        std::filesystem::copy(mpd_client_library(), music);
        sql("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
            "INSERT INTO library_folder (library_id, path) VALUES (1, '" +
            music.string() + "');");
        const auto scanned = bridge("scan_folder", R"({"folderId":1,"deep":false})");
        ASSERT_EQ(scanned.status, 0) << scanned.out << scanned.err;
        std::istringstream ids(sql("SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
        ASSERT_EQ(tracks.size(), 5U);
        // The queue in an order of its own, so positions and track numbers differ.
        const auto played = bridge("player_play_tracks", R"({"sourceType":"album","trackIds":[)" +
                                                             track_list(kQueueOrder) + R"(],"startIndex":0})");
        ASSERT_EQ(played.status, 0) << played.out << played.err;
        // The server starts while the first track loads.
        ASSERT_NO_FATAL_FAILURE(enable_mpd(""));
        if (wait_for_playback) {
            ASSERT_TRUE(wait_until([&] { return playing(tracks[kQueueOrder[0]]); }, 10s)) << state().dump();
        }
    }

    void TearDown() override {
        if (program) {
            EXPECT_EQ(program->stop(SIGTERM), 0) << read_text(dir.path() / "stderr.txt");
        }
    }

    // Saves the MPD settings through the bridge (server on, port chosen by the
    // system) and keeps the port it reports.
    void enable_mpd(const std::string& password, std::uint32_t max_connections = 100) {
        const auto saved = bridge(
            "mpd_set_config",
            wire::Value::object({{"cfg", wire::Value::object({{"enabled", true},
                                                               {"port", 0},
                                                               {"password", password},
                                                               {"max_connections", max_connections}})}})
                .dump());
        ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
        const auto status = test::parse_json_or_null(saved.out);
        ASSERT_TRUE(status.is_object()) << saved.out;
        ASSERT_EQ(test::member_or(status, "running", false), true) << saved.out;
        ASSERT_TRUE(status["port"].is_integer() && *status["port"].number() >= 0) << saved.out;
        port = test::as<std::uint16_t>(status["port"]);
        ASSERT_NE(port, 0) << saved.out;
    }

    // `larkspin call` against the running program.
    RunResult bridge(const std::string& command, const std::string& args = "{}") {
        return call(dir.path(), command, args);
    }
    std::string sql(const std::string& statement) { return sqlite_answer(db, statement); }

    wire::Value state() {
        const auto answer = bridge("player_get_state");
        return test::parse_json_or_null(answer.out);
    }
    bool playing(std::int64_t track) {
        const auto s = state();
        return s.is_object() && test::member_or<std::string>(s, "state", "") == "playing" && s["current_track"].is_object() &&
               test::member_or(s["current_track"], "id", std::int64_t{-1}) == track;
    }
    std::string player_state() {
        const auto s = state();
        return s.is_object() ? test::member_or<std::string>(s, "state", "") : "";
    }
    // "track@position,..." of the queue as the database holds it.
    std::string queue_rows() {
        return sql("SELECT group_concat(track_id || '@' || position, ',') FROM "
                   "(SELECT track_id, position FROM queue_item ORDER BY position);");
    }
    std::string queue_of(std::initializer_list<std::size_t> which) {
        std::string out;
        int position = 0;
        for (auto i : which) out += (out.empty() ? "" : ",") + std::to_string(tracks[i]) + "@" + std::to_string(position++);
        return out;
    }
    std::string setting(const std::string& key) {
        return sql("SELECT value FROM profile_setting WHERE key = '" + key + "';");
    }
    std::string current_index() { return setting("queue.current_index"); }

    template <std::size_t N>
    std::string track_list(const std::array<std::size_t, N>& which) {
        std::string out;
        for (auto i : which) out += (out.empty() ? "" : ",") + std::to_string(tracks[i]);
        return out;
    }

    // mpc against the server, with MPD_HOST set to `host` (a password goes in
    // front of it as "password@").
    RunResult mpc(const std::vector<std::string>& args, const std::string& host = "127.0.0.1") {
        return run_mpc(dir.path(), port, args, host);
    }

    // A python3 script with the python3-mpd package; the port is its first argument.
    RunResult python(const std::string& script, const std::vector<std::string>& extra = {}) {
        Launch launch;
        launch.argv = {"/usr/bin/python3", "-c", script, std::to_string(port)};
        launch.argv.insert(launch.argv.end(), extra.begin(), extra.end());
        launch.env = client_env("127.0.0.1");
        launch.out = dir.path() / "python.out.txt";
        launch.err = dir.path() / "python.err.txt";
        return run(launch, 30s);
    }

    std::vector<std::string> client_env(const std::string& host) const { return mpd_client_env(host, port); }

    // A raw client that has read its greeting.
    LineSocket greeted() {
        LineSocket socket(port);
        EXPECT_TRUE(socket.connected());
        EXPECT_EQ(socket.read_line(), "OK MPD 0.23.0");
        return socket;
    }

    // Whether SetUp waits for the first track to play; tests that only look at
    // the protocol and the queue start at once.
    bool wait_for_playback = true;

    // Positions in the queue hold these library tracks (by file order).
    static constexpr std::array<std::size_t, 5> kQueueOrder{2, 0, 1, 4, 3};

    std::optional<PulseDaemon> pulse;  // first in: the program's environment points at it
    TempDir dir;
    std::optional<Program> program;
    std::filesystem::path db;
    std::vector<std::int64_t> tracks;
    std::uint16_t port = 0;

private:
    // The running program makes and removes folders under data/ meanwhile; a walk
    // that meets one vanishing ends empty and the caller's wait looks again.
    std::filesystem::path find_profile_db() const { return find_file_named(dir.path() / "data", "data.db"); }
};

}  // namespace larkspin::test
