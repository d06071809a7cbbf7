// 2,000 small JSON answers from nginx on 127.0.0.1, fetched one after the other
// through the HTTP client and its capped read (the way every metadata client
// reads: a 2 MiB cap, the same-origin redirect rule, a whole-exchange time-out)
// and, where the tree has it, through the Deezer client (request, capped read
// and the decoding of the artist record), each against one curl process
// fetching the same 2,000 addresses from a --config file, in the same run.
// Target: within 1.3 times curl's time.
//
// Counters: "ours_ms" and "curl_ms" are the times of one round of 2,000,
// "ratio" the first over the second; a round over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if __has_include("core/metadata/deezer_client.hpp")
#define LARKSPIN_BENCH_DEEZER 1
#include "core/metadata/deezer_client.hpp"
#endif
#include "core/http/client.hpp"
#include "core/http/redirect_policies.hpp"
#include "support/child_process.hpp"
#include "support/nginx_server.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 2'000;
constexpr std::uint64_t kJsonCap = 2'097'152;
constexpr double kTargetRatio = 1.3;

// A small answer of the size and shape an artist lookup gives.
std::string artist_json(int id) {
    return "{\"id\":" + std::to_string(id) + ",\"name\":\"Artist " + std::to_string(id) +
           "\",\"link\":\"https://www.example.com/artist/" + std::to_string(id) +
           "\",\"picture_medium\":\"https://cdn.example.com/images/artist/" + std::to_string(id) +
           "/250x250.jpg\",\"nb_album\":12,\"nb_fan\":34567,\"radio\":true,\"type\":\"artist\"}\n";
}

struct Fixture {
    bench::TempFolder dir;
    std::vector<std::string> urls;
    std::filesystem::path curl_config;
    std::unique_ptr<bench::NginxServer> server;

    Fixture() {
        const auto root = dir.path() / "www";
        std::filesystem::create_directories(root / "artist");
        // Named as the Deezer API names them: /artist/<id>.
        for (int i = 1; i <= kRequests; ++i) std::ofstream(root / "artist" / std::to_string(i)) << artist_json(i);
        server = std::make_unique<bench::NginxServer>(root, dir.path() / "nginx");
        curl_config = dir.path() / "curl.conf";
        std::ofstream config(curl_config);
        for (int i = 1; i <= kRequests; ++i) {
            urls.push_back(server->base() + "/artist/" + std::to_string(i));
            config << "url = \"" << urls.back() << "\"\noutput = \"/dev/null\"\n";
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// One round through the client; false when any answer went wrong.
bool client_round(const http::Client& client, const std::vector<std::string>& urls) {
    for (const auto& url : urls) {
        auto response = client.send(http::Request{"GET", url, {{"Accept", "application/json"}}, std::nullopt});
        if (!response || response->status() != 200) return false;
        auto body = response->read_all(kJsonCap);
        if (!body || body->empty() || body->front() != '{') return false;
    }
    return true;
}

bool curl_round(const Fixture& f) {
    return bench::run_program({"curl", "--silent", "--fail", "--config", f.curl_config.string()},
                              f.dir.path() / "curl.out") == 0;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Times `round` against curl's round over the same addresses, alternating.
template <class Round>
void against_curl(benchmark::State& state, Round round) {
    Fixture& f = fixture();
    double ours_ms = 0;
    double curl_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!round(f)) {
            state.SkipWithError("a request failed");
            return;
        }
        ours_ms += ms_since(start);
        start = Clock::now();
        if (!curl_round(f)) {
            state.SkipWithError("curl failed");
            return;
        }
        curl_ms += ms_since(start);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["curl_ms"] = curl_ms / rounds;
    const double ratio = ours_ms / curl_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}

void BM_ClientAndCappedRead(benchmark::State& state) {
    http::ClientOptions options;
    options.user_agent = "Larkspin/0.1";
    options.total_timeout = std::chrono::seconds(5);
    options.redirect_policy = http::same_origin_redirect;
    auto client = http::Client::create(options);
    if (!client) {
        state.SkipWithError("the HTTP client could not be built");
        return;
    }
    against_curl(state, [&](const Fixture& f) { return client_round(*client, f.urls); });
}
BENCHMARK(BM_ClientAndCappedRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

#ifdef LARKSPIN_BENCH_DEEZER
void BM_DeezerReader(benchmark::State& state) {
    metadata::DeezerConfig config;
    config.base = fixture().server->base();
    const metadata::DeezerClient deezer(config);
    against_curl(state, [&](const Fixture&) {
        for (int i = 1; i <= kRequests; ++i) {
            auto artist = deezer.get_artist(i);
            if (!artist || artist->id != i) return false;
        }
        return true;
    });
}
BENCHMARK(BM_DeezerReader)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
#endif

}  // namespace
