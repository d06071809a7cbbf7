// Our running program's MPD server beside the system's mpd over TCP on
// 127.0.0.1, the 10,000 files of the scan corpus queued on both sides:
// "playlistinfo" over one kept connection, through `mpc playlist` (a whole run)
// and through python3-mpd (the call alone), and 1,000 "status" + "currentsong"
// round trips in a row. Each iteration runs both sides, alternating which goes
// first; the iteration time is ours, the counters hold both mean times, their
// ratio (ours / mpd) and the median of the per-iteration ratios. Every answer
// must list all 10,000 entries, or the benchmark fails.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/wire/value.hpp"
#include "support/child_process.hpp"
#include "support/mpd_server.hpp"
#include "support/running_program.hpp"
#include "support/scan_corpus.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

constexpr int kQueueEntries = 10'000;
constexpr int kRoundTrips = 1'000;

// A free TCP port on 127.0.0.1 at the time of asking.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(addr.sin_port);
}

// One MPD client connection that sends a line and reads the whole answer.
class LineClient {
public:
    explicit LineClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        const auto greeting = read_until("\n");
        if (!greeting.starts_with("OK MPD")) throw std::runtime_error("no MPD greeting: " + greeting);
    }
    ~LineClient() { ::close(fd_); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // The answer up to and including its closing "OK" (or the ACK line).
    std::string ask(const std::string& line) {
        const std::string sent = line + "\n";
        if (::send(fd_, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size()))
            throw std::runtime_error("send failed");
        std::string answer;
        for (;;) {
            answer += read_until("\n");
            const auto last = answer.rfind('\n', answer.size() - 2);
            const std::string_view tail =
                std::string_view(answer).substr(last == std::string::npos ? 0 : last + 1);
            if (tail == "OK\n" || tail.starts_with("ACK ")) return answer;
        }
    }

private:
    std::string read_until(std::string_view end) {
        std::string out;
        char buffer[65536];
        while (!out.ends_with(end)) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) throw std::runtime_error("connection closed");
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }

    int fd_ = -1;
};

std::size_t entries_in(const std::string& answer) {
    std::size_t count = 0;
    for (std::size_t at = answer.find("\nId: "); at != std::string::npos; at = answer.find("\nId: ", at + 1)) ++count;
    return count;
}

std::string quoted_argument(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The system's mpd over the corpus, its queue holding every file.
struct MpdSide {
    bench::TempFolder dir;
    int port = free_port();
    std::unique_ptr<bench::MpdServer> server;

    MpdSide() {
        fs::copy_file(bench::empty_mpd_database(), dir.path() / "mpd.db");
        server = std::make_unique<bench::MpdServer>(dir.path(), bench::scan_corpus(), dir.path() / "mpd.db", port);
        if (!server->update_and_wait(dir.path() / "mpc.out")) throw std::runtime_error("mpc update failed");
        LineClient client(port);
        const auto listing = client.ask("listall");
        std::vector<std::string> files;
        for (std::size_t at = listing.find("file: "); at != std::string::npos; at = listing.find("\nfile: ", at)) {
            at += listing[at] == '\n' ? 7 : 6;
            files.push_back(listing.substr(at, listing.find('\n', at) - at));
        }
        std::sort(files.begin(), files.end());
        if (files.size() < kQueueEntries) throw std::runtime_error("mpd lists too few files");
        std::string list = "command_list_begin\n";
        for (int i = 0; i < kQueueEntries; ++i) list += "add " + quoted_argument(files[i]) + "\n";
        list += "command_list_end";
        if (!client.ask(list).ends_with("OK\n")) throw std::runtime_error("mpd refused the queue");
    }
};

// Our program, the corpus scanned into its library and every file queued.
struct OurSide {
    bench::RunningProgram program{LARKSPIN_PROGRAM};
    int port = 0;

    std::optional<std::string> call(const std::string& command, const std::string& args) const {
        return program.call(command, args);
    }
    fs::path profile_db() const {
        if (!fs::exists(program.dir() / "data")) return {};
        for (const auto& entry : fs::recursive_directory_iterator(program.dir() / "data"))
            if (entry.path().filename() == "data.db") return entry.path();
        return {};
    }
    void sql(const fs::path& db, const std::string& text) const {
        if (bench::run_program({"sqlite3", "-cmd", ".timeout 10000", db.string(), text}, program.dir() / "sqlite.out") != 0)
            throw std::runtime_error("sqlite3 failed: " + text);
    }

    OurSide() {
        fs::path db;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while ((db = profile_db()).empty() || !call("get_profile_setting", R"({"key":"player.volume"})")) {
            if (Clock::now() > deadline) throw std::runtime_error("the program did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        sql(db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                "INSERT INTO library_folder (library_id, path) VALUES (1, '" +
                    bench::scan_corpus().string() + "');");
        if (!call("scan_folder", R"({"folderId":1,"deep":false})")) throw std::runtime_error("scan failed");
        sql(db, "INSERT INTO queue_item (track_id, position, source_type, added_at) "
                "SELECT id, ROW_NUMBER() OVER (ORDER BY file_path) - 1, 'manual', 0 FROM track "
                "ORDER BY file_path LIMIT " + std::to_string(kQueueEntries) + ";");
        const auto status = call("mpd_set_config", R"({"cfg":{"enabled":true,"port":0,"password":""}})");
        if (!status) throw std::runtime_error("mpd_set_config failed");
        const auto answer = larkspin::wire::Value::parse(*status);
        const std::int64_t* answered_port = answer ? (*answer)["port"].if_int() : nullptr;
        if (!answered_port) throw std::runtime_error("mpd_set_config answered no port: " + *status);
        port = static_cast<int>(*answered_port);
    }
};

double ms_since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

struct Sides {
    MpdSide mpd;
    OurSide ours;
};

Sides& sides() {
    static Sides both;
    return both;
}

// One side's timed work against the server at `port`: milliseconds, throwing
// when the answer is wrong.
using TimedWork = std::function<double(int port)>;

// Runs `work` against both sides each iteration, the first side alternating.
void beside_mpd(benchmark::State& state, const TimedWork& work) {
    if (bench::scan_corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    try {
        auto& both = sides();
        double ours_ms = 0;
        double mpd_ms = 0;
        std::vector<double> ratios;
        bool ours_first = true;
        for (auto _ : state) {
            double ours_one = 0;
            double mpd_one = 0;
            if (ours_first) ours_one = work(both.ours.port);
            state.PauseTiming();
            mpd_one = work(both.mpd.port);
            state.ResumeTiming();
            if (!ours_first) ours_one = work(both.ours.port);
            ours_first = !ours_first;
            ours_ms += ours_one;
            mpd_ms += mpd_one;
            ratios.push_back(ours_one / mpd_one);
        }
        const double n = static_cast<double>(state.iterations());
        std::sort(ratios.begin(), ratios.end());
        state.counters["ours_ms"] = ours_ms / n;
        state.counters["mpd_ms"] = mpd_ms / n;
        state.counters["ratio"] = ours_ms / mpd_ms;
        state.counters["median_ratio"] = ratios[ratios.size() / 2];
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void expect_entries(const std::string& answer, std::size_t want, const char* what) {
    if (entries_in(answer) != want)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(entries_in(answer)) + " entries");
}

void BM_PlaylistInfoBesideMpd(benchmark::State& state) {
    beside_mpd(state, [](int port) {
        LineClient client(port);
        const auto began = Clock::now();
        const auto answer = client.ask("playlistinfo");
        const double ms = ms_since(began);
        expect_entries(answer, kQueueEntries, "playlistinfo");
        return ms;
    });
}
BENCHMARK(BM_PlaylistInfoBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(30);

// `mpc playlist`: the whole run, its start and connection included.
void BM_MpcPlaylistBesideMpd(benchmark::State& state) {
    beside_mpd(state, [](int port) {
        const auto began = Clock::now();
        const auto listed = bench::program_output({"mpc", "-h", "127.0.0.1", "-p", std::to_string(port), "playlist"});
        const double ms = ms_since(began);
        if (!listed) throw std::runtime_error("mpc playlist failed");
        if (std::count(listed->begin(), listed->end(), '\n') != kQueueEntries)
            throw std::runtime_error("mpc playlist listed the wrong number of entries");
        return ms;
    });
}
BENCHMARK(BM_MpcPlaylistBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(20);

// python3-mpd's playlistinfo(): the call alone, timed inside the script, which
// prints its milliseconds and the number of entries.
constexpr const char* kPythonPlaylistInfo = R"(
import sys, time, mpd
client = mpd.MPDClient()
client.connect("127.0.0.1", int(sys.argv[1]))
began = time.perf_counter()
entries = client.playlistinfo()
print((time.perf_counter() - began) * 1000, len(entries))
)";

void BM_PythonMpdPlaylistInfoBesideMpd(benchmark::State& state) {
    beside_mpd(state, [](int port) {
        const auto printed = bench::program_output({"/usr/bin/python3", "-c", kPythonPlaylistInfo, std::to_string(port)});
        if (!printed) throw std::runtime_error("python3-mpd failed (is python3-mpd installed?)");
        const auto space = printed->find(' ');
        if (space == std::string::npos || std::stol(printed->substr(space + 1)) != kQueueEntries)
            throw std::runtime_error("python3-mpd listed the wrong number of entries: " + *printed);
        return std::stod(printed->substr(0, space));
    });
}
BENCHMARK(BM_PythonMpdPlaylistInfoBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(20);

// 1,000 "status" then "currentsong" in a row over one connection.
void BM_StatusCurrentSongBesideMpd(benchmark::State& state) {
    beside_mpd(state, [](int port) {
        LineClient client(port);
        const auto began = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i) {
            if (!client.ask("status").ends_with("OK\n") || !client.ask("currentsong").ends_with("OK\n"))
                throw std::runtime_error("status or currentsong failed");
        }
        return ms_since(began);
    });
}
BENCHMARK(BM_StatusCurrentSongBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
