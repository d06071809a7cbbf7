// Adding to a library: the first half of a 10,000-file library folder (its
// top folders in name order) is scanned and rescanned unchanged, then the second
// half is put beside it and the folder scanned again; that last scan is timed.
// The system's mpd does the same on a copy of its own (two updates of the first
// half, then a timed update after the second half arrived), in the same
// iteration, on a page cache warmed beforehand. The argument picks the library
// of support/scan_corpus.hpp: 0 the tagged one, 1 the wide one. Both trees are hard links to the corpus, so putting a half
// in place costs no copying. The counters hold both mean times and their ratio
// (ours / mpd; also the median of the per-iteration ratios), the CPU time and
// peak resident size of each and the writer's share of our scan. Every
// iteration must
// add exactly the second half on both sides, or the benchmark fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/scanner/extract/indexable.hpp"
#include "support/beside_mpd.hpp"
#include "support/first_scan.hpp"
#include "support/mpd_server.hpp"
#include "support/scan_corpus.hpp"
#include "support/scan_log.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

// The corpus's album folders in name order, cut in two.
struct Halves {
    std::vector<fs::path> first;
    std::vector<fs::path> second;
};

Halves corpus_halves(const fs::path& music) {
    std::vector<fs::path> albums;
    for (const auto& entry : fs::directory_iterator(music)) albums.push_back(entry.path());
    std::sort(albums.begin(), albums.end());
    const auto middle = albums.begin() + static_cast<std::ptrdiff_t>(albums.size() / 2);
    return Halves{{albums.begin(), middle}, {middle, albums.end()}};
}

// Puts the album folders into `music` as hard links of their files (copies where
// the file system refuses links); answers how many files that made.
long put_albums(std::span<const fs::path> albums, const fs::path& music) {
    long files = 0;
    for (const fs::path& album : albums) {
        for (const auto& entry : fs::recursive_directory_iterator(album)) {
            const fs::path target = music / fs::relative(entry.path(), album.parent_path());
            if (entry.is_directory()) {
                fs::create_directories(target);
                continue;
            }
            fs::create_directories(target.parent_path());
            std::error_code ec;
            fs::create_hard_link(entry.path(), target, ec);
            if (ec) fs::copy_file(entry.path(), target);
            ++files;
        }
    }
    return files;
}

// Counts the files the scan indexes as tracks.
long audio_files(std::span<const fs::path> albums) {
    long n = 0;
    for (const fs::path& album : albums)
        for (const auto& entry : fs::recursive_directory_iterator(album))
            if (entry.is_regular_file() && larkspin::scanner::extract::is_indexable(entry.path())) ++n;
    return n;
}

bench::TimedRun time_our_addition(const Halves& halves, long first_audio, long second_audio) {
    const bench::TempFolder tree;
    const fs::path music = tree.path() / "music";
    fs::create_directories(music);
    put_albums(halves.first, music);
    bench::FirstScan scan(music);
    const auto before = scan.run();
    if (const auto fault = bench::first_scan_fault(before, static_cast<std::uint32_t>(first_audio)); !fault.empty())
        return bench::TimedRun{0, 0, "first half: " + fault};
    if (const auto again = scan.run(); !again || again->skipped != first_audio)
        return bench::TimedRun{0, 0, "the unchanged rescan of the first half skipped not every file"};
    put_albums(halves.second, music);
    bench::reset_peak_rss();
    const double cpu_before = bench::process_cpu_seconds();
    const auto began = Clock::now();
    const auto added = scan.run();
    bench::TimedRun out{bench::seconds_since(began), bench::process_cpu_seconds() - cpu_before, {}};
    if (!added) out.fault = "scan failed: " + added.error().to_string();
    else if (added->added != second_audio || added->skipped != first_audio || added->errors != 0 || added->moved != 0)
        out.fault = "second scan added " + std::to_string(added->added) + ", skipped " +
                    std::to_string(added->skipped) + ", moved " + std::to_string(added->moved) + ", errors " +
                    std::to_string(added->errors);
    bench::note_own_memory(out);
    out.writer_share = bench::last_writer_share();
    return out;
}

bench::TimedRun time_mpd_addition(const Halves& halves, const fs::path& empty_db, long all_audio) {
    const bench::TempFolder dir;
    const fs::path music = dir.path() / "music";
    fs::create_directories(music);
    put_albums(halves.first, music);
    const fs::path db_file = dir.path() / "mpd.db";
    fs::copy_file(empty_db, db_file);
    const bench::MpdServer server(dir.path(), music, db_file);
    if (!server.update_and_wait(dir.path() / "mpc.out") || !server.update_and_wait(dir.path() / "mpc.out"))
        return bench::TimedRun{0, 0, "mpc update of the first half failed"};
    put_albums(halves.second, music);
    return server.timed_update(dir.path() / "mpc.out", all_audio);
}

void BM_SecondHalfAddedBesideMpd(benchmark::State& state) {
    const bench::CorpusSpec spec{bench::corpus_profile(state.range(0)), bench::kScanCorpusFiles};
    const fs::path& music = bench::scan_corpus(spec);
    if (!bench::ready_scan_corpus(state, music)) return;
    try {
        const Halves halves = corpus_halves(music);
        const long first_audio = audio_files(halves.first);
        const long second_audio = audio_files(halves.second);
        const fs::path& empty_db = bench::empty_mpd_database();
        bench::run_beside_mpd(
            state,
            std::to_string(second_audio) + " files added beside " + std::to_string(first_audio) + " (" +
                bench::corpus_label(spec) + ")",
            second_audio,
            [&] { return time_our_addition(halves, first_audio, second_audio); },
            [&] { return time_mpd_addition(halves, empty_db, first_audio + second_audio); });
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_SecondHalfAddedBesideMpd)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
