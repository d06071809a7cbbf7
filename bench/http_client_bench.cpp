// 2,000 small JSON answers from nginx on 127.0.0.1, fetched one after the other
// through the HTTP client and its capped read (the way every metadata client
// reads: a 2 MiB cap, the same-origin redirect rule, a whole-exchange time-out),
// against one curl process fetching the same 2,000 addresses from a --config
// file, in the same run. Target: the client within 1.3 times curl's time.
//
// Counters: "client_ms" and "curl_ms" are the times of one round of 2,000,
// "ratio" the first over the second; a round over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
        for (int i = 0; i < kRequests; ++i)
            std::ofstream(root / "artist" / (std::to_string(i) + ".json")) << artist_json(i);
        server = std::make_unique<bench::NginxServer>(root, dir.path() / "nginx");
        curl_config = dir.path() / "curl.conf";
        std::ofstream config(curl_config);
        for (int i = 0; i < kRequests; ++i) {
            urls.push_back(server->base() + "/artist/" + std::to_string(i) + ".json");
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

void BM_SmallJsonGets(benchmark::State& state) {
    Fixture& f = fixture();
    http::ClientOptions options;
    options.user_agent = "Larkspin/0.1";
    options.total_timeout = std::chrono::seconds(5);
    options.redirect_policy = http::same_origin_redirect;
    auto client = http::Client::create(options);
    if (!client) {
        state.SkipWithError("the HTTP client could not be built");
        return;
    }
    double client_ms = 0;
    double curl_ms = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (!client_round(*client, f.urls)) {
            state.SkipWithError("a request through the client failed");
            return;
        }
        client_ms += ms_since(start);
        start = Clock::now();
        if (!curl_round(f)) {
            state.SkipWithError("curl failed");
            return;
        }
        curl_ms += ms_since(start);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["client_ms"] = client_ms / rounds;
    state.counters["curl_ms"] = curl_ms / rounds;
    const double ratio = client_ms / curl_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}
BENCHMARK(BM_SmallJsonGets)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
