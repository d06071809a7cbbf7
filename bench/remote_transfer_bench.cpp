// A 300 MB ffmpeg-made FLAC downloaded from the companion stand-in through
// remote_download_track (ticket, transfer into the partial file, BLAKE3 while
// writing, flush, digest check, rename, row), beside `curl -o` of the same
// ticketed stream followed by `b3sum` of the file, in the same run. The
// download should take at most 1.1 times the sum of the two tools.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/remote_library/transfers/downloads.hpp"
#include "app/remote_library/transfers/stream_url.hpp"
#include "core/db/pool.hpp"
#include "platform/framework/app_handle.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/bound_companion.hpp"
#include "support/child_process.hpp"

namespace {

using namespace larkspin;
namespace fs = std::filesystem;

constexpr std::uintmax_t kWantedBytes = 300ULL * 1000 * 1000;

void check(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "remote_transfer_bench: %s\n", what.c_str());
        std::exit(1);
    }
}

// White noise barely compresses, so 35 minutes of it at 48 kHz in stereo is
// a FLAC of a little over 300 MB. Made once and kept between runs.
fs::path big_flac() {
    const fs::path folder = fs::path(LARKSPIN_BENCH_DATA) / "remote-transfer";
    const fs::path file = folder / "big.flac";
    std::error_code ec;
    if (fs::is_regular_file(file, ec) && fs::file_size(file, ec) >= kWantedBytes) return folder;
    fs::create_directories(folder);
    const fs::path partial = folder / "big.partial.flac";
    check(bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                              "anoisesrc=d=2100:c=white:r=48000:a=0.9", "-ac", "2", "-c:a", "flac",
                              "-compression_level", "0", partial.string()},
                             folder / "ffmpeg.log") == 0,
          "ffmpeg could not make the FLAC");
    check(fs::file_size(partial) >= kWantedBytes, "the FLAC came out smaller than 300 MB");
    fs::rename(partial, file);
    return folder;
}

struct TransferRig {
    fs::path media = big_flac();
    bench::BoundCompanion bound{"remote_transfer_bench", R"({"media_tracks":{"big":{"file":"big.flac"}}})", media};
    framework::AppHandle app;
    remote::RemoteAccess access{bound.state, bound.seal};

    TransferRig() {
        app.events = framework::EventBus::create();
        auto pool = bound.state->profile_pool();
        check((*pool)
                  ->with_connection([](db::SqliteConnection& c) {
                      return c.execute("INSERT INTO remote_track (remote_id, title, cached_at, suffix) "
                                       "VALUES ('big', 'Noise', 1, 'flac')");
                  })
                  .has_value(),
              "mirror row");
    }

    void forget_download() {
        auto pool = bound.state->profile_pool();
        auto conn = (*pool)->acquire();
        check(conn.has_value() && remote_library::transfers::remove_download(**conn, "big").has_value(),
              "remove the download");
    }
};

TransferRig& rig() {
    static TransferRig instance;
    return instance;
}

void BM_RemoteDownloadTrack(benchmark::State& st) {
    auto& r = rig();
    std::uint64_t bytes = 0;
    for (auto _ : st) {
        st.PauseTiming();
        r.forget_download();
        st.ResumeTiming();
        auto done = remote_library::transfers::download_track(r.app, r.access, "big");
        check(done.has_value(), done ? "" : done.error().to_string());
        bytes = done->size;
    }
    st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RemoteDownloadTrack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CurlThenB3sum(benchmark::State& st) {
    auto& r = rig();
    const fs::path out = r.bound.dir.path() / "curl.flac";
    for (auto _ : st) {
        st.PauseTiming();
        auto url = remote_library::transfers::stream_ticket_url(r.access, r.bound.profile_id, "big");
        check(url.has_value(), url ? "" : url.error().to_string());
        fs::remove(out);
        st.ResumeTiming();
        check(bench::run_program({"curl", "-sS", "--fail", "-o", out.string(), *url}, r.bound.dir.path() / "curl.log") ==
                  0,
              "curl failed");
        check(bench::run_program({"b3sum", "--no-names", out.string()}, r.bound.dir.path() / "b3sum.log") == 0,
              "b3sum failed");
    }
    st.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_CurlThenB3sum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
