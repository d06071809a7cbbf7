// Installing one plug-in archive (a 50 MiB component and 60 MiB of assets in
// 2,000 files) from memory: the archive opened, the component's BLAKE3 pin
// checked, the manifest checked, everything unpacked into the staging folder
// and moved into place; against `unzip -q` of the same archive into a folder
// plus `b3sum` of the unpacked component, in the same run.
// Target: within 1.5 times their time.
//
// Counters: "ours_ms" (reading the archive file into memory and installing it)
// and "unzip_b3sum_ms" are the times of one round each, "ratio" the first over
// the second; a run over the target is labelled "MISS".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/plugins/plugin_store/install_archive.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/whole_file.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kComponentBytes = 50ull * 1024 * 1024;
constexpr std::uint64_t kAssetBytes = 60ull * 1024 * 1024;
constexpr int kAssetFiles = 2000;
constexpr double kTargetRatio = 1.5;
constexpr const char* kId = "bench-plugin";
constexpr const char* kVersion = "1.0.0";
constexpr const char* kWorld = "larkspin:source/v1";

// Bytes that do not compress, so the archive is as large as its contents.
void write_random(const fs::path& file, std::uint64_t size, std::mt19937_64& random, bool component_header) {
    std::vector<std::uint64_t> words(static_cast<std::size_t>((size + 7) / 8));
    for (auto& word : words) word = random();
    auto* bytes = reinterpret_cast<std::uint8_t*>(words.data());
    if (component_header) {
        const std::uint8_t header[] = {0x00, 0x61, 0x73, 0x6D, 0x0D, 0x00, 0x01, 0x00};
        std::copy(std::begin(header), std::end(header), bytes);
    }
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

struct Fixture {
    bench::TempFolder dir;
    fs::path archive;
    std::string pin;

    Fixture() {
        const fs::path content = dir.path() / "content";
        std::mt19937_64 random(7);
        write_random(content / "plugin.wasm", kComponentBytes, random, true);
        std::ofstream(content / "manifest.toml") << "schema_version = 1\n[plugin]\nid = \"" << kId << "\"\nname = \"Bench\"\n"
                                                 << "version = \"" << kVersion << "\"\nauthor = \"Bench\"\nworld = \""
                                                 << kWorld << "\"\n";
        const std::uint64_t per_file = kAssetBytes / kAssetFiles;
        for (int i = 0; i < kAssetFiles; ++i) {
            write_random(content / "assets" / ("set" + std::to_string(i % 20)) / ("asset" + std::to_string(i) + ".bin"),
                         per_file, random, false);
        }
        archive = dir.path() / "plugin.zip";
        if (bench::run_program({"sh", "-c", "cd '" + content.string() + "' && zip -q -r '" + archive.string() +
                                                "' plugin.wasm manifest.toml assets"},
                               dir.path() / "zip.log") != 0) {
            throw std::runtime_error("zip failed");
        }
        const auto component = io::read_whole_file(content / "plugin.wasm");
        pin = blake3::hex(blake3::hash(std::span<const std::uint8_t>(*component)));
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_InstallAgainstUnzipAndB3sum(benchmark::State& state) {
    Fixture& f = fixture();
    const plugins::PluginFolders folders{f.dir.path() / "plugins", std::nullopt, f.dir.path() / "plugin-data"};
    const fs::path unzipped = f.dir.path() / "unzipped";
    double ours_ms = 0;
    double theirs_ms = 0;
    for (auto _ : state) {
        fs::remove_all(folders.plugins_dir);
        fs::remove_all(unzipped);
        auto start = Clock::now();
        const auto bytes = io::read_whole_file(f.archive);
        auto installed = plugin_store::install_archive(folders, kId, *bytes, {f.pin, kVersion, kWorld});
        ours_ms += ms_since(start);
        if (!installed) {
            state.SkipWithError(installed.error().to_string().c_str());
            return;
        }
        start = Clock::now();
        const int unzip = bench::run_program({"unzip", "-q", f.archive.string(), "-d", unzipped.string()},
                                             f.dir.path() / "unzip.log");
        const int b3sum = bench::run_program({"b3sum", (unzipped / "plugin.wasm").string()}, f.dir.path() / "b3sum.log");
        theirs_ms += ms_since(start);
        if (unzip != 0 || b3sum != 0) {
            state.SkipWithError("unzip or b3sum failed");
            return;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_ms / rounds;
    state.counters["unzip_b3sum_ms"] = theirs_ms / rounds;
    const double ratio = ours_ms / theirs_ms;
    state.counters["ratio"] = ratio;
    state.SetLabel(ratio <= kTargetRatio ? "ok" : "MISS");
}
BENCHMARK(BM_InstallAgainstUnzipAndB3sum)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
