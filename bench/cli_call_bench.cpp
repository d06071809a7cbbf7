// The command line as scripts use it, each run timed from start to exit: `larkspin
// call get_app_info` and a second launch handing a file to the running program,
// beside `mpc status` asking the system's mpd, and the command's own answers
// (`--help`, `call --list`). Every run must succeed, or the benchmark fails. Our
// runs go through env (to set the program's folders), which counts against us.
// BM_HundredCallsBesideMpc holds the bound: 100 sequential calls take at most
// twice as long as 100 sequential `mpc status`, timed in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/mpd_server.hpp"
#include "support/running_program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

bench::RunningProgram& running_program() {
    static bench::RunningProgram program(LARKSPIN_PROGRAM);
    return program;
}

// The system's mpd over an empty music folder, answering on its socket.
struct IdleMpd {
    bench::TempFolder dir;
    std::unique_ptr<bench::MpdServer> server;
    IdleMpd() {
        fs::create_directories(dir.path() / "music");
        fs::copy_file(bench::empty_mpd_database(), dir.path() / "mpd.db");
        server = std::make_unique<bench::MpdServer>(dir.path(), dir.path() / "music", dir.path() / "mpd.db");
    }
};

IdleMpd& idle_mpd() {
    static IdleMpd mpd;
    return mpd;
}

// Times `argv` run to its end once per iteration; the counters hold the mean and
// median wall milliseconds.
void time_runs(benchmark::State& state, const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<double> runs;
    for (auto _ : state) {
        const auto began = Clock::now();
        const int status = bench::run_program(argv, output);
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        if (status != 0) {
            state.SkipWithError(("exit status " + std::to_string(status) + " (see " + output.string() + ")").c_str());
            return;
        }
    }
    double total = 0;
    for (const double run : runs) total += run;
    std::sort(runs.begin(), runs.end());
    state.counters["mean_ms"] = total / static_cast<double>(runs.size());
    state.counters["median_ms"] = runs[runs.size() / 2];
}

void BM_CallGetAppInfo(benchmark::State& state) {
    try {
        auto& program = running_program();
        time_runs(state, program.with_env({LARKSPIN_PROGRAM, "call", "get_app_info"}), program.dir() / "call.out");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_SecondLaunchHandsOverFile(benchmark::State& state) {
    try {
        auto& program = running_program();
        const auto file = program.dir() / "handed.mp3";
        std::ofstream(file).put('\0');
        time_runs(state, program.with_env({LARKSPIN_PROGRAM, file.string()}), program.dir() / "launch.out");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_Help(benchmark::State& state) {
    try {
        auto& program = running_program();
        time_runs(state, program.with_env({LARKSPIN_PROGRAM, "--help"}), program.dir() / "help.out");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_CallList(benchmark::State& state) {
    try {
        auto& program = running_program();
        time_runs(state, program.with_env({LARKSPIN_PROGRAM, "call", "--list"}), program.dir() / "list.out");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// 100 sequential `larkspin call get_app_info` and 100 sequential `mpc status`, in
// alternating runs of ten so that the machine's load falls on both alike; the
// counters hold both totals and their ratio, which may not pass 2.
void BM_HundredCallsBesideMpc(benchmark::State& state) {
    constexpr int kCalls = 100;
    constexpr int kRun = 10;
    constexpr double kBound = 2.0;
    try {
        auto& program = running_program();
        auto& mpd = idle_mpd();
        const auto ours = program.with_env({LARKSPIN_PROGRAM, "call", "get_app_info"});
        const std::vector<std::string> theirs = {"mpc", "-h", mpd.server->host(), "status"};
        const auto output = program.dir() / "hundred.out";
        double ours_ms = 0;
        double theirs_ms = 0;
        // One run of `argv`, its wall milliseconds added to `total`; false when it failed.
        auto timed = [&](const std::vector<std::string>& argv, double& total) {
            const auto began = Clock::now();
            const int status = bench::run_program(argv, output);
            total += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
            if (status == 0) return true;
            state.SkipWithError((argv.front() + ": exit status " + std::to_string(status) + " (see " +
                                 output.string() + ")").c_str());
            return false;
        };
        for (auto _ : state) {
            for (int done = 0; done < kCalls; done += kRun) {
                for (int i = 0; i < kRun; ++i)
                    if (!timed(ours, ours_ms)) return;
                for (int i = 0; i < kRun; ++i)
                    if (!timed(theirs, theirs_ms)) return;
            }
        }
        const double rounds = static_cast<double>(state.iterations());
        state.counters["ours_100_ms"] = ours_ms / rounds;
        state.counters["mpc_100_ms"] = theirs_ms / rounds;
        state.counters["ratio"] = ours_ms / theirs_ms;
        if (ours_ms > kBound * theirs_ms)
            state.SkipWithError(("100 calls took " + std::to_string(ours_ms / theirs_ms) +
                                 " times as long as 100 mpc status, over the bound of 2").c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_MpcStatus(benchmark::State& state) {
    try {
        auto& mpd = idle_mpd();
        time_runs(state, {"mpc", "-h", mpd.server->host(), "status"}, mpd.dir.path() / "mpc.out");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_CallGetAppInfo)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SecondLaunchHandsOverFile)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_MpcStatus)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Help)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CallList)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_HundredCallsBesideMpc)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
