// Tag writes over 200 generated FLAC files (3 s of stereo noise each, about
// 500 KB), each set against metaflac doing the same work over the same 200 files
// in one invocation, in the same run:
// - a title edit that fits the old metadata region, written in place, against
//   `metaflac --remove-tag=TITLE --set-tag=TITLE=…` (target: at most 1.5 times);
// - a front-cover edit through the verified temporary copy (copy, save, flush,
//   FLAC guard over the whole audio, rename) against
//   `metaflac --import-picture-from=…` (target: at most 3 times).
// And over 200 raw AAC (ADTS) streams made by ffmpeg (3 s each, about 50 KB),
// set against Debian's id3v2 (id3lib) writing the same TIT2 frame into the same
// 200 files in one invocation:
// - streams whose ID3v2 tag has room for the new title: written in place
//   (target: at most 1.5 times);
// - streams without any tag: the tag is made through the temporary copy, which
//   is flushed to disk before it replaces the file, as id3lib's is not.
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
constexpr const char* kId3v2 = "/usr/bin/id3v2";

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

// ADTS streams made by ffmpeg, tagged or not, each at 200 paths.
struct AdtsCorpus {
    TempFolder folder;
    fs::path original;
    std::vector<fs::path> files;
    bool ready = false;

    explicit AdtsCorpus(bool tagged) {
        original = folder.path() / "original.aac";
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                      "anoisesrc=d=3:c=pink:r=44100:a=0.3", "-ac", "2", "-c:a", "aac", "-b:a", "128k"};
        if (tagged) argv.insert(argv.end(), {"-metadata", "title=Original Title", "-write_id3v2", "1"});
        argv.insert(argv.end(), {"-f", "adts", original.string()});
        ready = larkspin::bench::run_program(argv, folder.path() / "tools.log") == 0;
        for (int i = 0; i < kFiles; ++i) files.push_back(folder.path() / ("track" + std::to_string(i) + ".aac"));
    }

    void reset() const {
        for (const auto& f : files) fs::copy_file(original, f, fs::copy_options::overwrite_existing);
    }
};

AdtsCorpus& adts_corpus(bool tagged) {
    static AdtsCorpus with_tag(true);
    static AdtsCorpus without_tag(false);
    return tagged ? with_tag : without_tag;
}

template <class Body>
void over_fresh_streams(benchmark::State& state, bool tagged, Body&& body) {
    auto& c = adts_corpus(tagged);
    if (!c.ready || !fs::exists(kId3v2)) {
        state.SkipWithError("ffmpeg or id3v2 missing");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
        body(c);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void aac_title_edit(benchmark::State& state, bool tagged) {
    const larkspin::tagio::TagEdit edit =
        larkspin::tagio::FieldsEdit{{{larkspin::tagio::TagField::Title, "Edited Title"}}, {}};
    over_fresh_streams(state, tagged, [&](const AdtsCorpus& c) {
        for (const auto& f : c.files)
            if (auto written = larkspin::scanner::extract::apply_edit_to_file(f, edit); !written) {
                state.SkipWithError(written.error().c_str());
                return;
            }
    });
}

void id3v2_title_edit(benchmark::State& state, bool tagged) {
    over_fresh_streams(state, tagged, [&](const AdtsCorpus& c) {
        std::vector<std::string> argv{kId3v2, "-2", "-t", "Edited Title"};
        for (const auto& f : c.files) argv.push_back(f.string());
        if (larkspin::bench::run_program(argv, c.folder.path() / "id3v2.log") != 0) state.SkipWithError("id3v2 failed");
    });
}

void BM_AacTitleEditInPlace(benchmark::State& state) { aac_title_edit(state, true); }
BENCHMARK(BM_AacTitleEditInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Id3v2SetTitleTagged(benchmark::State& state) { id3v2_title_edit(state, true); }
BENCHMARK(BM_Id3v2SetTitleTagged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_AacTitleEditThroughCopy(benchmark::State& state) { aac_title_edit(state, false); }
BENCHMARK(BM_AacTitleEditThroughCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Id3v2SetTitleUntagged(benchmark::State& state) { id3v2_title_edit(state, false); }
BENCHMARK(BM_Id3v2SetTitleUntagged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
