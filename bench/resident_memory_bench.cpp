// What the running program keeps resident after work is done: a fresh program,
// then 40 profile pictures set from a 300 x 300 PNG, or a storm of 100,000
// fuzzed bridge calls with the valid token over 8 connections (and then the
// same storm again, which must keep next to nothing more); each time the
// program is left idle for a few seconds and its anonymous resident memory
// (/proc's RssAnon: heap, stacks, caches; not the code of the libraries it
// loads on first use, which is RssFile) is read before and after. The counters
// hold both figures, the growth, and the whole resident size; a run whose
// memory does not come back to within its bound of where it started fails.
// The program and its calls run in a network namespace of the benchmark's own,
// entered before main, so no fuzzed call reaches a real network.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/bridge_storm.hpp"
#include "support/child_process.hpp"
#include "support/own_network.hpp"
#include "support/process_memory.hpp"
#include "support/running_program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using namespace std::chrono_literals;

constexpr int kPictures = 40;
constexpr std::uint64_t kStormCalls = 100'000;
constexpr int kStormConnections = 8;
// Past the program's release of its free heap after calls (3 s), with room.
constexpr auto kIdle = 5s;
// What the program may keep after the work, beyond where it started. It keeps
// the picture library's own state, the database's block caches (up to 1 MiB
// for each thread that ran a statement) and, in each of some fifty arenas, up
// to 1 MiB of free memory at the top; arenas that keep all the work freed do
// not fit (50 MiB after the pictures, 75 MiB after the storm). A second storm
// finds all of those filled already: a bound far below what 100,000 calls
// would leave if each kept a few hundred bytes.
constexpr double kPictureGrowthBoundMib = 24;
constexpr double kStormGrowthBoundMib = 40;
constexpr double kStormAgainBoundMib = 16;

// Commands that would end, restart or reset the program, or open something on
// the desktop.
const std::vector<std::string> kLeftOut = {
    "reset_app",         "restart_for_cache_move", "install_update",     "open_data_folder",  "open_log_folder",
    "open_plugins_folder", "open_external_url",    "podcast_open_site",  "open_desktop_lyrics",
};

const std::string kNamespaceFault = bench::enter_own_network();

struct Resident {
    double anon_mib = 0;
    double total_mib = 0;
};

Resident resident_of(const bench::RunningProgram& program) {
    const auto pid = std::to_string(program.pid());
    return {bench::status_mib(pid, "RssAnon:"), bench::status_mib(pid, "VmRSS:")};
}

// The program's figures once it has been idle for kIdle.
Resident settled(const bench::RunningProgram& program) {
    std::this_thread::sleep_for(kIdle);
    return resident_of(program);
}

// The program started, answering, and idle; relative paths it is given land in
// its own folder, the benchmark's working folder while it runs.
struct IdleProgram {
    bench::TempFolder work;
    fs::path previous = fs::current_path();
    std::unique_ptr<bench::RunningProgram> program;
    Resident before;
    IdleProgram() {
        fs::current_path(work.path());
        program = std::make_unique<bench::RunningProgram>(LARKSPIN_PROGRAM);
        before = settled(*program);
    }
    ~IdleProgram() {
        program.reset();
        std::error_code ec;
        fs::current_path(previous, ec);
    }
};

void report(benchmark::State& state, const Resident& before, const Resident& after, double bound_mib) {
    const double grown = after.anon_mib - before.anon_mib;
    state.counters["anon_before_mib"] = before.anon_mib;
    state.counters["anon_after_mib"] = after.anon_mib;
    state.counters["anon_grown_mib"] = grown;
    state.counters["rss_before_mib"] = before.total_mib;
    state.counters["rss_after_mib"] = after.total_mib;
    if (grown > bound_mib) {
        state.SkipWithError(("the program kept " + std::to_string(grown) + " MiB more than before, over its " +
                             std::to_string(bound_mib) + " MiB")
                                .c_str());
    }
}

void BM_ProfilePicturesThenIdle(benchmark::State& state) {
    if (!kNamespaceFault.empty()) return state.SkipWithError(kNamespaceFault.c_str());
    try {
        IdleProgram idle;
        const fs::path picture = idle.work.path() / "picture.png";
        if (bench::run_program({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=300x300",
                                "-frames:v", "1", picture.string()},
                               idle.work.path() / "ffmpeg.out") != 0)
            return state.SkipWithError("ffmpeg could not make the picture");
        const std::string args = R"({"profileId":1,"filePath":")" + picture.string() + "\"}";
        for (auto _ : state) {
            for (int i = 0; i < kPictures; ++i) {
                if (!idle.program->call("set_profile_avatar", args)) return state.SkipWithError("set_profile_avatar failed");
            }
        }
        state.counters["rss_busy_mib"] = resident_of(*idle.program).total_mib;
        report(state, idle.before, settled(*idle.program), kPictureGrowthBoundMib);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void BM_BridgeStormThenIdle(benchmark::State& state) {
    if (!kNamespaceFault.empty()) return state.SkipWithError(kNamespaceFault.c_str());
    try {
        IdleProgram idle;
        const bench::BridgeStorm storm(bench::command_shapes(*idle.program, LARKSPIN_PROGRAM, kLeftOut),
                                       idle.program->dir() / "run" / "larkspin" / "bridge.json", idle.work.path());
        const auto began = std::chrono::steady_clock::now();
        for (auto _ : state) storm.run(kStormCalls, kStormConnections, 86);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.counters["calls_per_s"] = static_cast<double>(kStormCalls) / took.count();
        state.counters["rss_busy_mib"] = resident_of(*idle.program).total_mib;
        const Resident after = settled(*idle.program);
        // The same storm again: what a bounded cache or arena holds is there
        // already, so anything more is kept per call.
        storm.run(kStormCalls, kStormConnections, 86);
        const double again = settled(*idle.program).anon_mib - after.anon_mib;
        state.counters["anon_grown_again_mib"] = again;
        report(state, idle.before, after, kStormGrowthBoundMib);
        if (again > kStormAgainBoundMib)
            state.SkipWithError(("a second storm kept " + std::to_string(again) + " MiB more").c_str());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_ProfilePicturesThenIdle)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_BridgeStormThenIdle)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
