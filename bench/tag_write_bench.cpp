// Tag writes over 200 generated FLAC files (3 s of stereo noise each, about
// 500 KB), each set against metaflac doing the same work over the same 200 files
// in one invocation, in the same run:
// - a title edit that fits the old metadata region, written in place, against
//   `metaflac --remove-tag=TITLE --set-tag=TITLE=…` (target: at most 1.5 times);
// - a front-cover edit through the verified temporary copy (copy, save, flush,
//   FLAC guard over the whole audio, rename) against
//   `metaflac --import-picture-from=…` (target: at most 3 times).
// Every iteration starts from fresh copies of the generated files (untimed).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/scanner/extract/tag_rewrite.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using larkspin::bench::TempFolder;

constexpr int kFiles = 200;
constexpr const char* kMetaflac = "/usr/bin/metaflac";

struct FlacCorpus {
    TempFolder folder;
    fs::path original;
    fs::path cover;
    std::vector<fs::path> files;
    bool ready = false;

    FlacCorpus() {
        original = folder.path() / "original.flac";
        cover = folder.path() / "cover.png";
        const fs::path log = folder.path() / "tools.log";
        ready = larkspin::bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                              "anoisesrc=d=3:c=pink:r=44100:a=0.3", "-ac", "2", "-metadata",
                                              "title=Original Title", "-metadata", "artist=Bench Artist",
                                              original.string()},
                                             log) == 0 &&
                larkspin::bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=500x500",
                                              "-frames:v", "1", cover.string()},
                                             log) == 0;
        for (int i = 0; i < kFiles; ++i) files.push_back(folder.path() / ("track" + std::to_string(i) + ".flac"));
    }

    // Fresh copies of the original at every file's path.
    void reset() const {
        for (const auto& f : files) fs::copy_file(original, f, fs::copy_options::overwrite_existing);
    }
};

FlacCorpus& corpus() {
    static FlacCorpus made;
    return made;
}

std::vector<std::uint8_t> cover_bytes() {
    std::ifstream in(corpus().cover, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void run_metaflac(benchmark::State& state, const std::vector<std::string>& options) {
    std::vector<std::string> argv{kMetaflac};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const auto& f : corpus().files) argv.push_back(f.string());
    if (larkspin::bench::run_program(argv, corpus().folder.path() / "metaflac.log") != 0)
        state.SkipWithError("metaflac failed");
}

template <class Body>
void over_fresh_files(benchmark::State& state, Body&& body) {
    auto& c = corpus();
    if (!c.ready || !fs::exists(kMetaflac)) {
        state.SkipWithError("ffmpeg or metaflac missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
        body();
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_TitleEditInPlace(benchmark::State& state) {
    const larkspin::tagio::TagEdit edit =
        larkspin::tagio::FieldsEdit{{{larkspin::tagio::TagField::Title, "Edited Title"}}, {}};
    over_fresh_files(state, [&] {
        for (const auto& f : corpus().files)
            if (auto written = larkspin::scanner::extract::apply_edit_to_file(f, edit); !written) {
                state.SkipWithError(written.error().c_str());
                return;
            }
    });
}
BENCHMARK(BM_TitleEditInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MetaflacSetTag(benchmark::State& state) {
    over_fresh_files(state, [&] { run_metaflac(state, {"--remove-tag=TITLE", "--set-tag=TITLE=Edited Title"}); });
}
BENCHMARK(BM_MetaflacSetTag)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CoverEditThroughVerifiedCopy(benchmark::State& state) {
    const larkspin::tagio::TagEdit edit = larkspin::tagio::CoverEdit{cover_bytes(), "image/png"};
    over_fresh_files(state, [&] {
        for (const auto& f : corpus().files)
            if (auto written = larkspin::scanner::extract::apply_edit_to_file(f, edit); !written) {
                state.SkipWithError(written.error().c_str());
                return;
            }
    });
}
BENCHMARK(BM_CoverEditThroughVerifiedCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MetaflacImportPicture(benchmark::State& state) {
    over_fresh_files(state, [&] { run_metaflac(state, {"--import-picture-from=3||||" + corpus().cover.string()}); });
}
BENCHMARK(BM_MetaflacImportPicture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
