// An automatic playlist cover from four 1500 x 1500 JPEG album covers: our
// composer (decode, centred crop, Lanczos-3 to 320 x 320 cells, 2 x 2 grid,
// darkening, JPEG q85, hash and write) against ImageMagick's convert doing the
// same crops, Lanczos resizes, montage and q85 encode, in the same run. The
// target is at most half of convert's time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/artwork/cover_composer.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

using larkspin::bench::TempFolder;

// The real ImageMagick, not a wrapper that may stand first on PATH.
constexpr const char* kConvert = "/usr/bin/convert";

struct CoverInputs {
    TempFolder folder;
    std::vector<std::filesystem::path> files;
    bool ready = false;

    CoverInputs() {
        const char* sources[] = {"testsrc2=s=1500x1500", "mandelbrot=s=1500x1500", "smptehdbars=s=1500x1500",
                                 "rgbtestsrc=s=1500x1500"};
        ready = true;
        for (int i = 0; i < 4; ++i) {
            files.push_back(folder.path() / ("album" + std::to_string(i) + ".jpg"));
            ready = ready && larkspin::bench::run_program({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", sources[i],
                                                           "-frames:v", "1", "-q:v", "2", files.back().string()},
                                                          folder.path() / "ffmpeg.log") == 0;
        }
    }
};

CoverInputs& inputs() {
    static CoverInputs made;
    return made;
}

void BM_ComposeMosaicCover(benchmark::State& state) {
    auto& in = inputs();
    if (!in.ready) {
        state.SkipWithError("ffmpeg could not make the inputs");
        return;
    }
    TempFolder covers;
    for (auto _ : state) {
        auto hash = larkspin::cover::compose_mosaic_cover(in.files, covers.path());
        if (!hash) {
            state.SkipWithError(hash.error().to_string().c_str());
            return;
        }
        state.PauseTiming();
        // Written afresh every time, as convert writes its file every time.
        std::filesystem::remove(covers.path() / (*hash + ".jpg"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ComposeMosaicCover)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImageMagickMosaicCover(benchmark::State& state) {
    auto& in = inputs();
    if (!in.ready || !std::filesystem::exists(kConvert)) {
        state.SkipWithError("inputs or ImageMagick missing");
        return;
    }
    TempFolder out;
    std::vector<std::string> argv{kConvert};
    auto cell = [&](const std::filesystem::path& file) {
        for (const std::string& arg : std::vector<std::string>{"(", file.string(), "-gravity", "center", "-crop", "1500x1500+0+0", "+repage",
                                      "-filter", "Lanczos", "-resize", "320x320!", ")"})
            argv.push_back(arg);
    };
    cell(in.files[0]);
    cell(in.files[1]);
    argv.push_back("+append");
    argv.push_back("(");
    cell(in.files[2]);
    cell(in.files[3]);
    argv.push_back("+append");
    argv.push_back(")");
    for (const std::string& arg : std::vector<std::string>{"-append", "-quality", "85", (out.path() / "cover.jpg").string()}) argv.push_back(arg);
    for (auto _ : state) {
        if (larkspin::bench::run_program(argv, out.path() / "convert.log") != 0) {
            state.SkipWithError("convert failed");
            return;
        }
    }
}
BENCHMARK(BM_ImageMagickMosaicCover)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
