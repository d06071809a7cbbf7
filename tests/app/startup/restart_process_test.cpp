// Clients calling the real program while it restarts itself, again and again,
// on a loaded core: every call ends in an answer or an error within a bound,
// and no run holds a connection of the run before it. The restart's exec is
// held back for a moment (strace delays that one system call), so the program's
// other threads go on accepting connections between the restart's sweep of its
// descriptors and the exec, as they may do on a busy machine. The MPD server
// listens on every interface, so this runs in a network namespace of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge_client/info_file.hpp"
#include "support/cpu_contention.hpp"
#include "support/line_socket.hpp"
#include "support/network_namespace.hpp"
#include "support/program.hpp"
#include "support/program_json.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::restart_process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kStrace = "/usr/bin/strace";
constexpr const char* kTaskset = "/usr/bin/taskset";
// Long enough for several calls to be accepted and left half done at the exec.
constexpr auto kExecDelay = 400ms;
// A call whose connection stays open this long waits for good.
constexpr auto kCallBound = 20s;
constexpr auto kRunReady = 90s;
constexpr int kRestarts = 4;
constexpr int kBridgeClients = 6;
constexpr int kMpdClients = 2;
constexpr std::size_t kAnswersPerRun = 50;  // of each server, in each run before it restarts
constexpr int kContendingThreads = 1;
constexpr std::uint16_t kMpdPort = 6600;  // the namespace's ports are all free

enum class CallEnd { Answered, Refused, Failed, Hung };

struct CallRecord {
    CallEnd end;
    std::string what;  // for a failure message: the server and the bridge port
};

// One `get_app_info` call as `larkspin call` makes it, over a connection of its
// own, whichever run the published bridge information names at that moment.
CallRecord call_bridge_once(const fs::path& info_file) {
    const auto info = bridge_client::read_info_file(info_file);
    if (!info) return {CallEnd::Refused, "bridge: none published"};
    const std::string what = "bridge port " + std::to_string(info->port);
    test::LineSocket socket(info->port);
    if (!socket.connected()) return {CallEnd::Refused, what};
    const std::string host = "127.0.0.1:" + std::to_string(info->port);
    const bool sent = socket.send("POST /ipc/get_app_info HTTP/1.1\r\nHost: " + host + "\r\nX-Larkspin-Token: " +
                                  info->token +
                                  "\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: 2\r\n\r\n{}");
    if (!sent) return {CallEnd::Failed, what};
    if (!socket.closed_by_peer(kCallBound)) return {CallEnd::Hung, what};
    return {socket.received().starts_with("HTTP/1.1 200 ") ? CallEnd::Answered : CallEnd::Failed, what};
}

// One MPD exchange: the greeting, then a ping and its "OK".
CallRecord ping_mpd_once() {
    const std::string what = "MPD port " + std::to_string(kMpdPort);
    test::LineSocket socket(kMpdPort);
    if (!socket.connected()) return {CallEnd::Refused, what};
    // Nothing read: the server closed (an error the client sees) or kept silent.
    const auto unanswered = [&] {
        return CallRecord{socket.closed_by_peer(0ms) ? CallEnd::Failed : CallEnd::Hung, what};
    };
    if (!socket.read_until("\n", kCallBound)) return unanswered();
    if (!socket.send("ping\n")) return {CallEnd::Failed, what};
    const auto ok = socket.read_until("\n", kCallBound);
    if (!ok) return unanswered();
    return {*ok == "OK\n" ? CallEnd::Answered : CallEnd::Failed, what};
}

// Clients calling without pause from construction until stop(), each call
// recorded.
class Clients {
public:
    explicit Clients(fs::path info_file) : info_file_(std::move(info_file)) {
        const auto bridge = [this] { return call_bridge_once(info_file_); };
        for (int i = 0; i < kBridgeClients; ++i) threads_.emplace_back([this, bridge] { run(bridge); });
        for (int i = 0; i < kMpdClients; ++i) threads_.emplace_back([this] { run(ping_mpd_once); });
    }
    ~Clients() { stop(); }
    Clients(const Clients&) = delete;
    Clients& operator=(const Clients&) = delete;

    // Lets every call under way end (each within its bound) and stops calling.
    void stop() {
        done_ = true;
        threads_.clear();
    }

    std::size_t count(CallEnd end, const std::string& server) const {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& r : records_) n += r.end == end && r.what.starts_with(server);
        return n;
    }

    std::string hung() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& r : records_)
            if (r.end == CallEnd::Hung) text += "no answer and no close within the bound: " + r.what + "\n";
        return text;
    }

private:
    template <class Call>
    void run(Call call) {
        while (!done_) {
            const auto record = call();
            {
                std::lock_guard lock(mutex_);
                records_.push_back(record);
            }
            // Between two runs nothing listens: try again soon, without spinning.
            if (record.end == CallEnd::Refused) std::this_thread::sleep_for(10ms);
        }
    }

    const fs::path info_file_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<CallRecord> records_;
    std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

// The local ports of the TCP sockets that process `pid` holds, each with its
// connection state, as /proc shows them ("port state"); read from inside the
// process's own network namespace.
std::multiset<std::string> tcp_sockets_of(long pid) {
    std::set<std::string> inodes;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        const auto target = fs::read_symlink(entry.path(), ec).string();
        if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
    }
    std::multiset<std::string> held;
    for (const char* table : {"tcp", "tcp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (!inodes.contains(inode)) continue;
            const auto port = std::stoul(local.substr(local.find(':') + 1), nullptr, 16);
            held.insert(std::to_string(port) + " " + state);
        }
    }
    return held;
}

// strace in front of a program, holding back each of its execs by `delay`;
// every other system call runs untraced.
std::vector<std::string> exec_delayed_by(std::chrono::microseconds delay) {
    return {kStrace, "-f", "--seccomp-bpf", "-qq", "-o", "/dev/null", "-e", "trace=execve",
            "-e",    "inject=execve:delay_enter=" + std::to_string(delay.count())};
}

bool strace_can_delay_exec() {
    if (!fs::exists(kStrace)) return false;
    auto argv = exec_delayed_by(1ms);
    argv.emplace_back("/bin/true");
    return test::run(test::Launch{argv, {}, "/dev/null", "/dev/null"}, 30s).status == 0;
}

TEST(RestartProcess, RunsInANetworkNamespaceOfItsOwn) {
    test::expect_passed_in_network_namespace("RestartProcessInNamespace.*", 1);
}

class RestartProcessInNamespace : public test::OwnNetworkNamespaceTest {};

TEST_F(RestartProcessInNamespace, EveryCallEndsAndNoRunKeepsAConnectionOfTheRunBefore) {
    if (!set_up()) return;
    if (!strace_can_delay_exec()) GTEST_SKIP() << "strace is not installed or cannot trace here";
    test::TempDir dir;
    auto launch = test::clean_session_launch(dir.path());
    const auto tracer = exec_delayed_by(kExecDelay);
    launch.argv.insert(launch.argv.begin(), tracer.begin(), tracer.end());
    const std::optional<int> core = fs::exists(kTaskset) ? test::last_allowed_cpu() : std::nullopt;
    if (core) launch.argv.insert(launch.argv.begin(), {kTaskset, "-c", std::to_string(*core)});
#if defined(__SANITIZE_ADDRESS__)
    // The leak checker cannot stop the threads of a traced process.
    const auto asan = std::find_if(launch.env.begin(), launch.env.end(),
                                   [](const std::string& entry) { return entry.starts_with("ASAN_OPTIONS="); });
    if (asan != launch.env.end()) *asan += ":detect_leaks=0";
    else launch.env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    test::Program program(launch);
    const fs::path root = dir.path();
    const fs::path info_file = root / "run" / "larkspin" / "bridge.json";
    ASSERT_FALSE(program.wait_for_address(kRunReady).empty()) << program.report();
    ASSERT_TRUE(test::wait_for_active_profile(program, root, 1, kRunReady)) << program.report();
    const auto status = test::call_json(root, program.env(), "mpd_set_config",
                                        R"({"cfg":{"enabled":true,"port":)" + std::to_string(kMpdPort) + "}}");
    ASSERT_EQ(status["running"], true) << status;

    std::optional<test::CpuContention> load;
    if (core) load.emplace(*core, kContendingThreads);
    Clients clients(info_file);
    std::set<std::string> old_bridge_ports;
    for (int restart = 0; restart < kRestarts; ++restart) {
        const auto before = bridge_client::read_info_file(info_file);
        ASSERT_TRUE(before) << before.error();
        old_bridge_ports.insert(std::to_string(before->port));
        // Never answered: the program replaces itself while it runs.
        (void)test::call(root, "restart_for_cache_move", "{}", program.env());
        // The next run publishes its own bridge, answers, and serves MPD again.
        ASSERT_TRUE(test::wait_until(
            [&] {
                const auto now = bridge_client::read_info_file(info_file);
                return now && now->token != before->token;
            },
            kRunReady))
            << "restart " << restart << "\n" << program.report();
        ASSERT_TRUE(test::wait_for_active_profile(program, root, 1, kRunReady)) << program.report();
        ASSERT_TRUE(test::wait_until(
            [&] { return test::call_json(root, program.env(), "mpd_get_status")["running"] == true; }, kRunReady))
            << program.report();
        // The clients call this run for a while before it restarts in turn.
        const auto bridge_answers = clients.count(CallEnd::Answered, "bridge");
        const auto mpd_answers = clients.count(CallEnd::Answered, "MPD");
        ASSERT_TRUE(test::wait_until(
            [&] {
                return clients.count(CallEnd::Answered, "bridge") >= bridge_answers + kAnswersPerRun &&
                       clients.count(CallEnd::Answered, "MPD") >= mpd_answers + kAnswersPerRun;
            },
            kRunReady))
            << clients.hung() << program.report();
    }
    clients.stop();
    load.reset();

    EXPECT_EQ(clients.hung(), "");
    std::printf("bridge calls: %zu answered, %zu failed, %zu refused; MPD: %zu answered, %zu failed, %zu refused\n",
                clients.count(CallEnd::Answered, "bridge"), clients.count(CallEnd::Failed, "bridge"),
                clients.count(CallEnd::Refused, "bridge"), clients.count(CallEnd::Answered, "MPD"),
                clients.count(CallEnd::Failed, "MPD"), clients.count(CallEnd::Refused, "MPD"));

    // The last run holds no socket on a port of a bridge before it.
    const auto last = bridge_client::read_info_file(info_file);
    ASSERT_TRUE(last) << last.error();
    for (const auto& socket : tcp_sockets_of(last->pid))
        EXPECT_FALSE(old_bridge_ports.contains(socket.substr(0, socket.find(' '))))
            << "the run holds a connection of an earlier run's bridge (port, state): " << socket;
    // To the program itself: the tracer in front of it ends with its status.
    ASSERT_EQ(::kill(static_cast<pid_t>(last->pid), SIGTERM), 0);
    EXPECT_TRUE(test::wait_until([&] { return program.exit_status().has_value(); }, 30s)) << program.report();
    EXPECT_EQ(program.exit_status(), 0) << program.report();
}

}  // namespace
}  // namespace larkspin::restart_process
