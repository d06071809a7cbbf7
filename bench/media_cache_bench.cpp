// One 200 MiB video fetched into a media cache folder from nginx serving https
// on 127.0.0.1 (a certificate of the benchmark's own CA, a public-looking name
// mapped to loopback), against `curl -o` of the same address into a file, in
// the same run. The download streams the body into its partial file, so the
// process's peak resident memory grows by little more than one read piece.
// Targets: within 1.2 times curl's time; peak resident growth under 16 MiB.
//
// Counters: "ours_ms" and "curl_ms" are the times of one fetch each, "ratio" the
// first over the second, "peak_growth_mib" the largest growth of the peak
// resident size over one download; a run over either target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/artwork/motion_cache/download.hpp"
#include "core/http/test_network.hpp"
#include "support/child_process.hpp"
#include "support/local_tls.hpp"
#include "support/nginx_server.hpp"
#include "support/process_memory.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kVideoBytes = 200ull * 1024 * 1024;
constexpr double kTargetRatio = 1.2;
constexpr double kTargetPeakGrowthMib = 16;
constexpr const char* kHost = "cdn.example.com";

// Bytes that do not compress, written in pieces so that making them does not
// raise the peak that the benchmark measures.
void write_video(const fs::path& file) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> piece(1 << 17);
    std::ofstream out(file, std::ios::binary);
    for (std::uint64_t written = 0; written < kVideoBytes; written += piece.size() * sizeof(std::uint64_t)) {
        for (auto& word : piece) word = random();
        out.write(reinterpret_cast<const char*>(piece.data()),
                  static_cast<std::streamsize>(piece.size() * sizeof(std::uint64_t)));
    }
}

struct Fixture {
    bench::TempFolder dir;
    test::TestCertificates certs;
    std::unique_ptr<bench::NginxServer> server;
    std::string url;

    Fixture() {
        const fs::path www = dir.path() / "www";
        fs::create_directories(www);
        write_video(www / "video.mp4");
        auto made = test::make_test_certificates(dir.path() / "tls", {kHost});
        if (!made) throw std::runtime_error("openssl could not make the certificates");
        certs = *made;
        test::NginxConfOptions options;
        options.tls_cert = certs.cert;
        options.tls_key = certs.key;
        server = std::make_unique<bench::NginxServer>(www, dir.path() / "nginx", options);
        url = "https://" + std::string(kHost) + ":" + std::to_string(server->port()) + "/video.mp4";
    }

    std::string resolve() const { return std::string(kHost) + ":" + std::to_string(server->port()) + ":127.0.0.1"; }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_DownloadAgainstCurl(benchmark::State& state) {
    Fixture& f = fixture();
    http::ScopedTestNetwork network({.resolve = {f.resolve()}, .allow_loopback = true, .ca_file = f.certs.ca.string()});
    const fs::path cache = f.dir.path() / "motion_cache";
    const fs::path curl_out = f.dir.path() / "curl.mp4";
    double ours_ms = 0;
    double curl_ms = 0;
    double peak_growth_mib = 0;
    for (auto _ : state) {
        fs::remove_all(cache);
        fs::remove(curl_out);
        bench::reset_peak_rss();
        const double before = bench::status_mib("self", "VmRSS:");
        auto start = Clock::now();
        auto got = motion_cache::download_to_cache(cache, f.url, motion_cache::kCacheBudgetBytes);
        ours_ms += ms_since(start);
        peak_growth_mib = std::max(peak_growth_mib, bench::status_mib("self", "VmHWM:") - before);
        if (!got || fs::file_size(*got) != kVideoBytes) {
            state.SkipWithError(got ? "the cached video has the wrong size" : got.error().text.c_str());
            return;
        }
        start = Clock::now();
        const int curl = bench::run_program({"curl", "--silent", "--fail", "--cacert", f.certs.ca.string(), "--resolve",
                                             f.resolve(), "-o", curl_out.string(), f.url},
                                            f.dir.path() / "curl.log");
        curl_ms += ms_since(start);
        if (curl != 0) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["curl_ms"] = curl_ms / rounds;
    const double ratio = ours_ms / curl_ms;
    state.counters["ratio"] = ratio;
    state.counters["peak_growth_mib"] = peak_growth_mib;
    state.SetLabel(ratio <= kTargetRatio && peak_growth_mib < kTargetPeakGrowthMib ? "ok" : "MISS");
}
BENCHMARK(BM_DownloadAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
