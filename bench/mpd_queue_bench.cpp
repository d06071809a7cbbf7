// Our running program's MPD server beside the system's mpd over TCP on
// 127.0.0.1, the 10,000 files of the scan corpus queued on both sides:
// "playlistinfo" over one kept connection, through `mpc playlist` (a whole run)
// and through python3-mpd (the call alone), and 1,000 "status" + "currentsong"
// round trips in a row. Each iteration runs both sides, alternating which goes
// first; the iteration time is ours, the counters hold both mean times, their
// ratio (ours / mpd) and the median of the per-iteration ratios. Every answer
// must list all 10,000 entries, or the benchmark fails. The playlistinfo runs
// also time the client against a stand-in that replays our server's answers at
// once (floor_ms, and floor_ratio = floor_ms / mpd_ms): the part of the time
// that is the client's own work over our answer bytes, which no server of ours
// can take away.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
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

// Whether `answer` is whole: its last line closes it ("OK", or an "ACK" error).
// No line inside an answer is "OK" alone, so looking at the last is enough.
bool answer_is_whole(std::string_view answer) {
    if (!answer.ends_with('\n')) return false;
    const auto last = answer.rfind('\n', answer.size() - 2);
    const auto tail = answer.substr(last == std::string_view::npos ? 0 : last + 1);
    return tail == "OK\n" || tail.starts_with("ACK ");
}

// A server's answer to one request as it sent it, and whether it then closed
// the connection (as it does after "close").
struct Reply {
    std::string bytes;
    bool closes = false;
};

// One MPD client connection that sends a request and reads the whole answer.
class LineClient {
public:
    explicit LineClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("cannot connect to port " + std::to_string(port));
        }
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        while (!greeting_.ends_with('\n')) {
            if (!receive(greeting_)) break;
        }
        if (!greeting_.starts_with("OK MPD")) {
            ::close(fd_);
            throw std::runtime_error("no MPD greeting: " + greeting_);
        }
    }
    ~LineClient() { ::close(fd_); }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    // The line the server greeted with, its newline included.
    const std::string& greeting() const { return greeting_; }

    // The answer up to and including its closing "OK" (or the ACK line).
    std::string ask(const std::string& line) {
        Reply reply = exchange(line + "\n");
        if (reply.closes) throw std::runtime_error("connection closed");
        return std::move(reply.bytes);
    }

    // Sends `request` (whole lines) as it stands and reads its answer up to the
    // closing line, or to the end when the server closes the connection.
    Reply exchange(std::string_view request) {
        if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
            throw std::runtime_error("send failed");
        Reply reply;
        while (!answer_is_whole(reply.bytes)) {
            if (!receive(reply.bytes)) {
                reply.closes = true;
                break;
            }
        }
        return reply;
    }

private:
    // Appends what the server sent next; false once it closed the connection.
    bool receive(std::string& out) {
        char buffer[65536];
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int fd_ = -1;
    std::string greeting_;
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

// Length of the first whole request at the start of `pending`, or 0 while it
// is still arriving: one command line, or a command list through its
// "command_list_end" line (the server answers a list only once it is whole).
std::size_t request_length(std::string_view pending) {
    const auto eol = pending.find('\n');
    if (eol == std::string_view::npos) return 0;
    const auto first = pending.substr(0, eol);
    if (first != "command_list_begin" && first != "command_list_ok_begin") return eol + 1;
    constexpr std::string_view kListEnd = "\ncommand_list_end\n";
    const auto end = pending.find(kListEnd, eol);
    return end == std::string_view::npos ? 0 : end + kListEnd.size();
}

// A stand-in for our server that costs a client nothing but its own work: on
// 127.0.0.1 at an ephemeral port it greets as our server does and answers each
// request at once with the bytes our server gave for that exact request text,
// forwarded to it once on first sight and recorded. A client timed against it
// shows how long the client itself takes over our answers, whatever it asks
// (tag type settings, command lists, close). Connections are served one after
// another on one thread, which owns the recording; the destructor stops and
// joins it.
class ReplayServer {
public:
    explicit ReplayServer(int upstream_port) : upstream_port_(upstream_port) {
        greeting_ = LineClient(upstream_port_).greeting();
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || ::pipe2(stop_fds_, O_CLOEXEC) != 0 ||
            ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 8) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            close_fds();
            throw std::runtime_error("the replay server cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~ReplayServer() {
        (void)::write(stop_fds_[1], "x", 1);
        thread_.join();
        close_fds();
    }
    ReplayServer(const ReplayServer&) = delete;
    ReplayServer& operator=(const ReplayServer&) = delete;

    int port() const { return port_; }

private:
    // Waits until `fd` has something to read; false once the server is stopping.
    bool readable(int fd) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR) return false;
        }
        return fds[1].revents == 0;
    }

    void serve() {
        while (readable(listen_fd_)) {
            const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            try {
                serve_connection(fd);
            } catch (const std::exception& e) {
                // The client sees the connection close and fails, which fails
                // the benchmark; this says why.
                std::fprintf(stderr, "replay server: %s\n", e.what());
            }
            ::close(fd);
        }
    }

    // Answers one client's requests until it leaves; a request met for the first
    // time goes to our server over this connection's own link to it, so that a
    // setting the client made earlier on the connection applies as it would.
    void serve_connection(int fd) {
        if (!send_all(fd, greeting_)) return;
        std::optional<LineClient> upstream;
        std::string pending;
        char buffer[65536];
        for (;;) {
            while (const std::size_t length = request_length(pending)) {
                const std::string request = pending.substr(0, length);
                pending.erase(0, length);
                auto known = recorded_.find(request);
                if (known == recorded_.end()) {
                    if (!upstream) upstream.emplace(upstream_port_);
                    known = recorded_.emplace(request, upstream->exchange(request)).first;
                }
                if (!send_all(fd, known->second.bytes) || known->second.closes) return;
            }
            if (!readable(fd)) return;
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    static bool send_all(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    void close_fds() {
        for (const int fd : {listen_fd_, stop_fds_[0], stop_fds_[1]})
            if (fd >= 0) ::close(fd);
    }

    int upstream_port_;
    std::string greeting_;
    int listen_fd_ = -1;
    int stop_fds_[2] = {-1, -1};
    int port_ = 0;
    // Our server's answer to each request text seen so far; the serving thread's own.
    std::unordered_map<std::string, Reply> recorded_;
    std::thread thread_;
};

double ms_since(Clock::time_point began) {
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

struct Sides {
    MpdSide mpd;
    OurSide ours;
    ReplayServer replay{ours.port};
};

Sides& sides() {
    static Sides both;
    return both;
}

// One side's timed work against the server at `port`: milliseconds and what the
// client made of the answer, throwing when the answer is wrong.
struct Timed {
    double ms = 0;
    std::string output;
};
using TimedWork = std::function<Timed(int port)>;

// Whether to also time the client against the replay stand-in, its floor.
enum class Floor { skip, measure };

// Runs `work` against both sides each iteration, the first side alternating.
// With the floor, each iteration also runs it against the replay stand-in
// (after mpd, untimed like it), whose output must equal ours: the floor is only
// worth reporting while the recording gives the client exactly what our server
// does. The stand-in records each request on a first run before the loop, so no
// timed run waits on our server.
void beside_mpd(benchmark::State& state, const TimedWork& work, Floor floor = Floor::skip) {
    if (bench::scan_corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    try {
        auto& both = sides();
        if (floor == Floor::measure) (void)work(both.replay.port());
        double ours_ms = 0;
        double mpd_ms = 0;
        double floor_ms = 0;
        std::vector<double> ratios;
        bool ours_first = true;
        for (auto _ : state) {
            Timed ours_one;
            Timed floor_one;
            if (ours_first) ours_one = work(both.ours.port);
            state.PauseTiming();
            const Timed mpd_one = work(both.mpd.port);
            if (floor == Floor::measure) floor_one = work(both.replay.port());
            state.ResumeTiming();
            if (!ours_first) ours_one = work(both.ours.port);
            ours_first = !ours_first;
            if (floor == Floor::measure && floor_one.output != ours_one.output) {
                state.SkipWithError("the client's output against the replay differs from its output against ours");
                return;
            }
            ours_ms += ours_one.ms;
            mpd_ms += mpd_one.ms;
            floor_ms += floor_one.ms;
            ratios.push_back(ours_one.ms / mpd_one.ms);
        }
        const double n = static_cast<double>(state.iterations());
        std::sort(ratios.begin(), ratios.end());
        state.counters["ours_ms"] = ours_ms / n;
        state.counters["mpd_ms"] = mpd_ms / n;
        state.counters["ratio"] = ours_ms / mpd_ms;
        state.counters["median_ratio"] = ratios[ratios.size() / 2];
        if (floor == Floor::measure) {
            state.counters["floor_ms"] = floor_ms / n;
            state.counters["floor_ratio"] = floor_ms / mpd_ms;
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void expect_entries(const std::string& answer, std::size_t want, const char* what) {
    if (entries_in(answer) != want)
        throw std::runtime_error(std::string(what) + ": " + std::to_string(entries_in(answer)) + " entries");
}

void BM_PlaylistInfoBesideMpd(benchmark::State& state) {
    beside_mpd(
        state,
        [](int port) {
            LineClient client(port);
            const auto began = Clock::now();
            auto answer = client.ask("playlistinfo");
            const double ms = ms_since(began);
            expect_entries(answer, kQueueEntries, "playlistinfo");
            return Timed{ms, std::move(answer)};
        },
        Floor::measure);
}
BENCHMARK(BM_PlaylistInfoBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(30);

// `mpc playlist`: the whole run, its start and connection included.
void BM_MpcPlaylistBesideMpd(benchmark::State& state) {
    beside_mpd(
        state,
        [](int port) {
            const auto began = Clock::now();
            auto listed = bench::program_output({"mpc", "-h", "127.0.0.1", "-p", std::to_string(port), "playlist"});
            const double ms = ms_since(began);
            if (!listed) throw std::runtime_error("mpc playlist failed");
            if (std::count(listed->begin(), listed->end(), '\n') != kQueueEntries)
                throw std::runtime_error("mpc playlist listed the wrong number of entries");
            return Timed{ms, std::move(*listed)};
        },
        Floor::measure);
}
BENCHMARK(BM_MpcPlaylistBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(20);

// python3-mpd's playlistinfo(): the call alone, timed inside the script, which
// prints its milliseconds, the number of entries and a digest of the entries as
// python3-mpd parsed them (what must match between two servers).
constexpr const char* kPythonPlaylistInfo = R"(
import hashlib, sys, time, mpd
client = mpd.MPDClient()
client.connect("127.0.0.1", int(sys.argv[1]))
began = time.perf_counter()
entries = client.playlistinfo()
ms = (time.perf_counter() - began) * 1000
print(ms, len(entries), hashlib.sha256(repr(entries).encode()).hexdigest())
)";

void BM_PythonMpdPlaylistInfoBesideMpd(benchmark::State& state) {
    beside_mpd(
        state,
        [](int port) {
            const auto printed =
                bench::program_output({"/usr/bin/python3", "-c", kPythonPlaylistInfo, std::to_string(port)});
            if (!printed) throw std::runtime_error("python3-mpd failed (is python3-mpd installed?)");
            const auto space = printed->find(' ');
            if (space == std::string::npos || std::stol(printed->substr(space + 1)) != kQueueEntries)
                throw std::runtime_error("python3-mpd listed the wrong number of entries: " + *printed);
            return Timed{std::stod(printed->substr(0, space)), printed->substr(space + 1)};
        },
        Floor::measure);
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
        return Timed{ms_since(began), {}};
    });
}
BENCHMARK(BM_StatusCurrentSongBesideMpd)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
