#pragma once
// An mpd of the system serving one music folder for a benchmark: its own
// configuration, database file, state, log and unix socket in a folder of the
// caller's, no audio output but a null one, no automatic updates. Started in the
// constructor (which returns once mpd answers on its socket) and stopped in the
// destructor, killed when it does not end within 10 s.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/beside_mpd.hpp"
#include "support/child_process.hpp"
#include "support/process_cpu.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {

class MpdServer {
public:
    // Throws std::runtime_error when mpd does not answer within 10 s. With
    // `tcp_port`, mpd also listens on 127.0.0.1 at that port.
    MpdServer(const std::filesystem::path& dir, const std::filesystem::path& music, const std::filesystem::path& db_file,
              std::optional<int> tcp_port = std::nullopt)
        : socket_(dir / "mpd.socket") {
        const auto conf = dir / "mpd.conf";
        write_conf(conf, dir, music, db_file, tcp_port);
        pid_ = spawn_program({"mpd", "--no-daemon", conf.string()}, dir / "mpd.out");
        if (!wait_until_answering(std::chrono::seconds(10))) {
            stop_program(pid_, kStopGrace);
            throw std::runtime_error("mpd did not answer on " + socket_.string() + " (see " +
                                     (dir / "mpd.out").string() + ")");
        }
    }
    ~MpdServer() { stop_program(pid_, kStopGrace); }
    MpdServer(const MpdServer&) = delete;
    MpdServer& operator=(const MpdServer&) = delete;

    // The host argument for mpc: the socket's path.
    std::string host() const { return socket_.string(); }

    // `mpc update --wait`: a database update of the whole music folder, returning
    // when it has finished; true when mpc succeeded.
    bool update_and_wait(const std::filesystem::path& output) const {
        return run_program({"mpc", "-h", host(), "--wait", "update"}, output) == 0;
    }

    // A timed update_and_wait, failing unless mpd's database then holds `songs` songs.
    TimedRun timed_update(const std::filesystem::path& output, long songs_after) const {
        const double cpu_before = cpu_seconds();
        const auto began = std::chrono::steady_clock::now();
        const bool updated = update_and_wait(output);
        TimedRun out{seconds_since(began), cpu_seconds() - cpu_before, {}};
        out.peak_rss_mib = status_mib(std::to_string(pid_), "VmHWM:");
        out.rss_after_mib = status_mib(std::to_string(pid_), "VmRSS:");
        const auto held = songs();
        if (!updated) out.fault = "mpc update failed";
        else if (held != songs_after) out.fault = "mpd's database holds " + std::to_string(held.value_or(-1)) + " songs";
        return out;
    }

    // The number of songs in mpd's database, from `mpc stats`.
    std::optional<long> songs() const {
        const auto text = program_output({"mpc", "-h", host(), "stats"});
        if (!text) return std::nullopt;
        const auto at = text->find("Songs:");
        if (at == std::string::npos) return std::nullopt;
        return std::strtol(text->c_str() + at + 6, nullptr, 10);
    }

    // CPU seconds (user and system) that mpd has used so far, from /proc.
    double cpu_seconds() const { return process_cpu_seconds_of(pid_); }

private:
    static constexpr std::chrono::milliseconds kStopGrace{10'000};

    static std::string quoted(const std::filesystem::path& path) {
        const std::string text = path.string();
        if (text.find_first_of("\"\\\n") != std::string::npos)
            throw std::runtime_error("path unfit for mpd.conf: " + text);
        return "\"" + text + "\"";
    }

    void write_conf(const std::filesystem::path& conf, const std::filesystem::path& dir,
                    const std::filesystem::path& music, const std::filesystem::path& db_file, std::optional<int> tcp_port) const {
        std::ofstream out(conf);
        out << "music_directory " << quoted(music) << "\n"
            << "db_file " << quoted(db_file) << "\n"
            << "state_file " << quoted(dir / "mpd.state") << "\n"
            << "pid_file " << quoted(dir / "mpd.pid") << "\n"
            << "log_file " << quoted(dir / "mpd.log") << "\n"
            << "bind_to_address " << quoted(socket_) << "\n"
            << "auto_update \"no\"\n"
            << "zeroconf_enabled \"no\"\n"
            << "audio_output {\n  type \"null\"\n  name \"null\"\n}\n";
        if (tcp_port) out << "bind_to_address \"127.0.0.1\"\nport \"" << *tcp_port << "\"\n";
        if (!out.flush()) throw std::runtime_error("cannot write " + conf.string());
    }

    // Whether a connection to the socket gets mpd's greeting.
    bool answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = socket_.string();
        if (path.size() >= sizeof addr.sun_path) {
            ::close(fd);
            throw std::runtime_error("socket path too long: " + path);
        }
        path.copy(addr.sun_path, path.size());
        bool greeted = false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            char greeting[64] = {};
            greeted = ::read(fd, greeting, sizeof greeting - 1) > 0 && std::string_view(greeting).starts_with("OK MPD");
        }
        ::close(fd);
        return greeted;
    }

    // mpd offers no signal of its own that it is listening, so the socket is
    // tried in short steps up to `limit`.
    bool wait_until_answering(std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (answers()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::filesystem::path socket_;
    pid_t pid_ = -1;
};

// An empty mpd database file (made once per process, in a temporary folder that
// lasts as long as the process, by an mpd serving an empty folder), so that each
// timed update starts from a database that has no song yet: a full first scan,
// with no update mpd would start on its own.
inline const std::filesystem::path& empty_mpd_database() {
    static const TempFolder dir;
    static const std::filesystem::path file = [] {
        const auto empty = dir.path() / "empty-music";
        const auto db = dir.path() / "empty.db";
        std::filesystem::create_directories(empty);
        {
            MpdServer server(dir.path(), empty, db);
            // A missing database makes mpd start an update of its own; this one
            // queues behind it and returns once both are done.
            if (!server.update_and_wait(dir.path() / "mpc.out")) throw std::runtime_error("mpc update failed");
        }
        if (!std::filesystem::exists(db)) throw std::runtime_error("mpd wrote no database file");
        return db;
    }();
    return file;
}

}  // namespace larkspin::bench
