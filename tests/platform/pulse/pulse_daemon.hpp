#pragma once
// A private headless sound server for one test: a pulseaudio daemon with null
// sinks and a unix socket in a temporary folder. The environment of the test
// process (and so of pactl/parec children) points at it while it lives.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <initializer_list>
#include <vector>

#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

struct NullSink {
    std::string name;         // server identifier ("alpha")
    std::string description;  // display name ("Alpha")
    std::string format = "s16le";
};

class PulseDaemon {
public:
    // `socket`: where the server listens (a program started before the server
    // was told it); empty for a place of its own.
    explicit PulseDaemon(std::initializer_list<NullSink> sinks, const std::filesystem::path& socket = {})
    {
        const auto root = dir_.path();
        std::filesystem::create_directories(root / "home");
        std::filesystem::create_directories(root / "runtime");
        socket_ = socket.empty() ? (socket_dir_.path() / "native").string() : socket.string();
        // The server makes its cookie in XDG_CONFIG_HOME (the home's .config
        // where that is unset): both the server's own, not the test run's.
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "home" / ".config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (root / "runtime").c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        std::vector<std::string> args{"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                      "--disable-shm=true", "--use-pid-file=false", "--log-target=stderr"};
        for (const auto& s : sinks) {
            args.push_back("-L");
            args.push_back(sink_module_args(s));
        }
        args.push_back("-L");
        args.push_back("module-native-protocol-unix auth-anonymous=1 socket=" + socket_);
        const auto log = root / "daemon.log";
        pid_ = spawn(args, log.string());
        // A daemon that exits (a module it could not load) fails the wait at once.
        bool ended = false;
        const bool up = wait_until([&] {
            if (run("pactl info >/dev/null 2>&1") == 0) return true;
            int status = 0;
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            if (ended) pid_ = -1;
            return ended;
        }) && !ended;
        if (up) return;
        // No destructor runs for a constructor that throws.
        stop();
        throw std::runtime_error(std::string("pulseaudio did not come up (") + (ended ? "it ended" : "no answer") +
                                 "): " + read_text(log));
    }

    ~PulseDaemon() { stop(); }

    static std::string sink_module_args(const NullSink& s)
    {
        return "module-null-sink sink_name=" + s.name + " format=" + s.format +
               " rate=48000 channels=2 sink_properties=device.description=" + s.description;
    }

    // Runs a shell command; returns its exit status.
    static int run(const std::string& command) { return std::system(command.c_str()); }

    // Runs a shell command and returns its standard output.
    static std::string output_of(const std::string& command)
    {
        std::string out;
        if (FILE* f = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, f))
                out += buf;
            ::pclose(f);
        }
        return out;
    }

    // Records `ms` milliseconds of a sink's monitor as interleaved s16 at 48 kHz:
    // stereo, or `channels` in the order of `channel_map` (the sink's own, so that
    // nothing is remixed on the way).
    std::vector<std::int16_t> record(const std::string& sink, int ms, int channels = 2,
                                     const std::string& channel_map = {}) const
    {
        const auto file = (dir_.path() / "capture.raw").string();
        std::vector<std::string> args{"parec", "--device=" + sink + ".monitor", "--format=s16le", "--rate=48000",
                                      "--channels=" + std::to_string(channels), "--raw", "--latency-msec=10"};
        if (!channel_map.empty()) args.push_back("--channel-map=" + channel_map);
        const pid_t p = spawn(args, "/dev/null", file);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        ::kill(p, SIGTERM);
        int status = 0;
        ::waitpid(p, &status, 0);
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(bytes.size() / 2);
        // An empty capture has no buffer to copy from (memcpy takes no null pointer).
        if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

private:
    void stop()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    static pid_t spawn(const std::vector<std::string>& args, const std::string& err, const std::string& out = "/dev/null")
    {
        const pid_t p = ::fork();
        if (p == 0) {
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2);
            ::dup2(o, 1);
            std::vector<char*> argv;
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        return p;
    }

    TempDir dir_;
    TempDir socket_dir_{short_plain_base()};
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace larkspin::test
