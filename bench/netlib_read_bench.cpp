// A 200 MiB file read in 1 MiB ranges through each network backend, beside the
// system's own tool fetching the same file in the same run: the SMB backend
// against `smbclient ... get` from a private smbd on 127.0.0.1, the WebDAV
// backend against `curl` from nginx with the dav-ext module. Target: within 1.5
// times the tool's time.
//
// Counters: "ours_ms" and "tool_ms" are the times of one whole file, "ratio" the
// first over the second; a round over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/netlib/smb_backend.hpp"
#include "core/netlib/webdav_backend.hpp"
#include "support/child_process.hpp"
#include "support/loopback_port.hpp"
#include "support/nginx_server.hpp"
#include "support/smbd_conf.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
using Clock = std::chrono::steady_clock;

// Writes one large file, serves it through a private smbd and an nginx, and times our ranged reads
// against a command-line tool that fetches the same file. Both servers live in one Fixture, built
// on first use and shared by the two benchmarks. Each benchmark opens its backend and passes two
// callables to against_tool, which runs them in turn, sums their times and sets the counters and
// the label. Setup failures are kept as text in the fixture and turn into skipped benchmarks.
constexpr std::uint64_t kFileBytes = 200ull << 20;
constexpr std::uint64_t kRange = 1ull << 20;
constexpr double kTargetRatio = 1.5;
constexpr const char* kFileName = "big.bin";
constexpr const char* kSmbPassword = "bench-secret";

// The folder is declared first because `share` is built from it and because members are destroyed
// in reverse, so nginx goes before the folder it serves. A non-empty `error` means that setup
// stopped early.
struct Fixture {
    bench::TempFolder dir;
    std::filesystem::path share = dir.path() / "share";
    std::unique_ptr<bench::NginxServer> nginx;
    pid_t smbd = -1;
    int smb_port = 0;
    std::string error;

    Fixture() {
        std::filesystem::create_directories(share / "dav");
        {
            // Bytes that differ from block to block, so nothing on the way can cheat.
            std::ofstream out(share / "dav" / kFileName, std::ios::binary);
            std::vector<char> block(kRange);
            for (std::uint64_t b = 0; b < kFileBytes / kRange; ++b) {
                // The first byte of block b is b * 7 mod 256. As 7 is odd, this repeats only after
                // 256 blocks, so all 200 blocks differ: block 0 starts with 0, block 1 with 7.
                for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + b * 7) & 0xFF);
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        // Created before the smbd steps that can return early, so BM_WebDavBackendBesideCurl can
        // use the pointer even when `error` is set.
        nginx = std::make_unique<bench::NginxServer>(share, dir.path() / "nginx", test::webdav_nginx_options());

        const auto work = dir.path() / "smbd";
        const auto conf = work / "smb.conf";
        smb_port = test::free_loopback_port().value_or(0);
        // The share points at the `dav` subfolder, so the file is plain "big.bin" over SMB and
        // "/dav/big.bin" over HTTP. The configuration has to exist before the user is added with
        // it and smbd is started from it.
        test::write_smbd_conf(conf, work, smb_port, {{"music", share / "dav", false}});
        if (!test::add_smb_user(conf, test::smb_test_user(), kSmbPassword)) {
            error = "smbpasswd failed";
            return;
        }
        smbd = bench::spawn_program(test::smbd_argv(conf), work / "smbd.out");
        // Spawning returns before smbd listens, so the port is polled every 5 ms for up to 15
        // seconds.
        const auto deadline = Clock::now() + std::chrono::seconds(15);
        while (!test::accepts_on_loopback(smb_port)) {
            if (Clock::now() >= deadline) {
                error = "smbd did not listen";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Fixture() {
        // The pid stays at -1 when setup ends before the spawn, and then there is nothing to stop.
        if (smbd > 0) bench::stop_program(smbd, std::chrono::seconds(5));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// The whole file through the backend, one range after the other into one buffer,
// as the playback reader fetches.
bool read_whole(netlib::NetworkBackend& backend, const std::string& path) {
    std::vector<std::uint8_t> buffer(kRange);
    std::uint64_t total = 0;
    for (std::uint64_t offset = 0; offset < kFileBytes; offset += kRange) {
        auto got = backend.read_into(path, offset, buffer);
        // A short read counts as a failure. This works for the last range too because the file is
        // an exact multiple of the range size: 200 ranges of 1 MiB.
        if (!got || *got != kRange) return false;
        total += *got;
    }
    return total == kFileBytes;
}

// Both callables return false on failure, which skips the benchmark instead of recording a time. A
// setup error of either server skips both benchmarks, as both come through here.
template <class Ours, class Tool>
void against_tool(benchmark::State& state, Ours ours, Tool tool) {
    if (!fixture().error.empty()) {
        state.SkipWithError(fixture().error.c_str());
        return;
    }
    double ours_ms = 0;
    double tool_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!ours()) {
            state.SkipWithError("a range read failed");
            return;
        }
        ours_ms += ms_since(start);
        start = Clock::now();
        if (!tool()) {
            state.SkipWithError("the tool failed");
            return;
        }
        tool_ms += ms_since(start);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["tool_ms"] = tool_ms / rounds;
    // Uses the sums of all rounds: 600 ms against 500 ms gives 1.2 and "ok", 800 ms against 500 ms
    // gives 1.6 and "MISS". The label is the only effect of a miss.
    const double ratio = ours_ms / tool_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}

void BM_SmbBackendBesideSmbclient(benchmark::State& state) {
    Fixture& f = fixture();
    auto backend = netlib::SmbBackend::create("127.0.0.1:" + std::to_string(f.smb_port), "music", test::smb_test_user(),
                                              std::string(kSmbPassword));
    if (!backend) {
        state.SkipWithError(backend.error().display().c_str());
        return;
    }
    against_tool(
        state, [&] { return read_whole(**backend, kFileName); },
        [&] {
            // The user%password form keeps smbclient from prompting, which would stall the run.
            return bench::run_program({"smbclient", "//127.0.0.1/music", "-p", std::to_string(f.smb_port), "-U",
                                       test::smb_test_user() + "%" + kSmbPassword, "-c",
                                       std::string("get ") + kFileName + " /dev/null"},
                                      f.dir.path() / "smbclient.out") == 0;
        });
}
// The time reported for the row covers our read and the tool together; the separate figures are in
// the counters.
BENCHMARK(BM_SmbBackendBesideSmbclient)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WebDavBackendBesideCurl(benchmark::State& state) {
    Fixture& f = fixture();
    auto backend = netlib::WebDavBackend::create(f.nginx->base() + "/dav", std::nullopt, std::nullopt, true);
    if (!backend) {
        state.SkipWithError(backend.error().display().c_str());
        return;
    }
    const std::string url = f.nginx->base() + "/dav/" + kFileName;
    against_tool(
        state, [&] { return read_whole(**backend, kFileName); },
        [&] {
            // With --fail an HTTP error gives a non-zero exit status; otherwise a quickly
            // delivered error page would pass as a download.
            return bench::run_program({"curl", "--silent", "--fail", "--output", "/dev/null", url},
                                      f.dir.path() / "curl.out") == 0;
        });
}
BENCHMARK(BM_WebDavBackendBesideCurl)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
