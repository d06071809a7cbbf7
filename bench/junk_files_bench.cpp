// What a file that holds no audio costs a scan, and how soon the program's stop
// ends a scan that is reading one. Each shape is random bytes, zeros (a sparse
// file), a format's leading bytes followed by random bytes or zeros, or a real
// file cut short with the rest left as zeros (a broken download); each is made at
// 1, 16 and 64 MiB (zeros also at 1 GiB). BM_JunkScan times a first scan of a folder holding that one
// file into a fresh profile (no program around it); its counters give the bytes
// the scan read (this process's read bytes) and the time per MiB of the file,
// which stays flat when the cost is linear in the size. BM_JunkStop starts the
// program, scans a folder holding one such file and sends SIGTERM 0.3 s into the
// scan; the iteration time is from the signal to the program's exit.
#include <benchmark/benchmark.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/wire/value.hpp"
#include "support/byte_files.hpp"
#include "support/child_process.hpp"
#include "support/first_scan.hpp"
#include "support/running_program.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = larkspin::bench;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kMiB = 1024 * 1024;

enum class Fill { Random, Zeros };

struct Shape {
    const char* name;
    const char* file_name;
    std::string head;  // the leading bytes
    Fill fill;
    std::uint64_t mark_at = 0;  // where `mark` goes, when it is not empty
    std::string mark;
    bool real = false;  // a real file's first half, then zeros
};

std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string out;
    for (const unsigned v : values) out.push_back(static_cast<char>(v));
    return out;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> table = {
        {"random bytes", "a.mp3", "", Fill::Random},
        {"zeros", "a.mp3", "", Fill::Zeros},
        // An ID3v2 header with a size that is not one, far into random bytes.
        {"random, ID3 header at 712,302", "a.mp3", "", Fill::Random, 712'302,
         bytes_of({0x49, 0x44, 0x33, 0x69, 0x9c, 0x34, 0x75, 0xc9, 0x04, 0xae})},
        {"ID3 header claiming 256 MiB, random", "a.mp3", bytes_of({'I', 'D', '3', 3, 0, 0, 0x7f, 0x7f, 0x7f, 0x7f}),
         Fill::Random},
        {"MPEG frame header, random", "a.mp3", bytes_of({0xff, 0xfb, 0x90, 0x64}), Fill::Random},
        {"fLaC, zeros", "a.flac", "fLaC", Fill::Zeros},
        {"fLaC, random", "a.flac", "fLaC", Fill::Random},
        {"OggS, random", "a.ogg", "OggS", Fill::Random},
        {"OggS, zeros", "a.ogg", "OggS", Fill::Zeros},
        {"RIFF WAVE, random", "a.wav", std::string("RIFF\xff\xff\xff\x7fWAVE", 12), Fill::Random},
        {"RIFF WAVE, zeros", "a.wav", std::string("RIFF\xff\xff\xff\x7fWAVE", 12), Fill::Zeros},
        {"FORM AIFF, random", "a.aiff", std::string("FORM\x7f\xff\xff\xff" "AIFF", 12), Fill::Random},
        {"ftyp M4A, random", "a.m4a", std::string("\0\0\0\x20" "ftypM4A \0\0\0\0", 16), Fill::Random},
        {"ftyp M4A, zeros", "a.m4a", std::string("\0\0\0\x20" "ftypM4A \0\0\0\0", 16), Fill::Zeros},
        {"MAC, zeros", "a.ape", "MAC ", Fill::Zeros},
        {"MAC, random", "a.ape", "MAC ", Fill::Random},
        {"wvpk, zeros", "a.wv", "wvpk", Fill::Zeros},
        {"wvpk, random", "a.wv", "wvpk", Fill::Random},
        {"DSD, random", "a.dsf", "DSD ", Fill::Random},
        {"real MP3 cut, zeros", "a.mp3", "", Fill::Zeros, 0, "", true},
        {"real FLAC cut, zeros", "a.flac", "", Fill::Zeros, 0, "", true},
    };
    return table;
}

fs::path data_dir() { return fs::path(LARKSPIN_BENCH_DATA) / "junk"; }

// Ten seconds of tone in the shape's format, made once.
fs::path real_file(const std::string& extension) {
    const fs::path target = data_dir() / ("real" + extension);
    if (fs::exists(target)) return target;
    fs::create_directories(data_dir());
    const fs::path making = data_dir() / ("making" + extension);
    const int status = bench::run_program({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                           "sine=frequency=440:duration=10:sample_rate=44100", making.string()},
                                          data_dir() / "ffmpeg.log");
    if (status != 0) return {};
    fs::rename(making, target);
    return target;
}

// Writes the shape at `size` bytes into `folder`; false when it could not.
bool make_shape(const Shape& shape, std::uint64_t size, const fs::path& folder, fs::path& made) {
    made = folder / shape.file_name;
    std::string head = shape.head;
    if (shape.real) {
        const fs::path real = real_file(fs::path(shape.file_name).extension().string());
        if (real.empty()) return false;
        std::ifstream in(real, std::ios::binary);
        head.assign(std::istreambuf_iterator<char>(in), {});
        head.resize(head.size() / 2);
    }
    return larkspin::test::write_junk_file(made, size, head, shape.fill == Fill::Random, shape.mark_at, shape.mark);
}

// The benchmark's shape at its size, labelled, written into `folder`; false (the
// benchmark skipped) when it could not be.
bool make_argument_shape(benchmark::State& state, const fs::path& folder, std::uint64_t& size) {
    const Shape& shape = shapes()[static_cast<std::size_t>(state.range(0))];
    size = static_cast<std::uint64_t>(state.range(1)) * kMiB;
    state.SetLabel(std::string(shape.name) + " (" + shape.file_name + ")");
    fs::path file;
    if (make_shape(shape, size, folder, file)) return true;
    state.SkipWithError("could not make the file");
    return false;
}

void BM_JunkScan(benchmark::State& state) {
    std::uint64_t size = kMiB;
    double seconds = 0;
    double read_mib = 0;
    for (auto _ : state) {
        bench::TempFolder music;
        if (!make_argument_shape(state, music.path(), size)) return;
        bench::FirstScan scan(music.path());
        const std::uint64_t read_before = larkspin::test::bytes_read_so_far();
        const auto began = Clock::now();
        const auto summary = scan.run();
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        read_mib = static_cast<double>(larkspin::test::bytes_read_so_far() - read_before) / kMiB;
        if (!summary) {
            state.SkipWithError(("scan failed: " + summary.error().to_string()).c_str());
            return;
        }
        state.SetIterationTime(took);
        seconds = took;
    }
    state.counters["read_MiB"] = read_mib;
    state.counters["ms_per_MiB"] = seconds * 1000 / static_cast<double>(size / kMiB);
}

std::string id_in(const std::string& answer) {
    const auto value = larkspin::wire::Value::parse(answer);
    const std::int64_t* id = value ? value->if_int() : nullptr;
    if (id == nullptr && value) id = (*value)["id"].if_int();
    return id == nullptr ? std::string() : std::to_string(*id);
}

void BM_JunkStop(benchmark::State& state) {
    std::uint64_t size = kMiB;
    for (auto _ : state) {
        bench::TempFolder music;
        if (!make_argument_shape(state, music.path(), size)) return;
        bench::RunningProgram program(LARKSPIN_PROGRAM);
        const std::string library = id_in(program.call("create_library", R"({"input":{"name":"Music"}})").value_or(""));
        const std::string folder = id_in(program
                                             .call("add_folder_to_library", R"({"libraryId":)" + library +
                                                                                R"(,"path":")" + music.path().string() +
                                                                                "\"}")
                                             .value_or(""));
        if (folder.empty()) {
            state.SkipWithError("could not add the folder");
            return;
        }
        const pid_t call = bench::spawn_program(
            program.with_env({LARKSPIN_PROGRAM, "call", "scan_folder", R"({"folderId":)" + folder + R"(,"deep":false})"}),
            program.dir() / "scan.out");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto stopped = program.stop_timed(std::chrono::seconds(120));
        (void)bench::wait_program(call);
        state.SetIterationTime(stopped.count());
    }
}

// Zeros are a sparse file, so the shapes of zeros are also made at 1 GiB.
void junk_table(benchmark::internal::Benchmark* b) {
    for (std::size_t shape = 0; shape < shapes().size(); ++shape) {
        for (const int mib : {1, 16, 64}) b->Args({static_cast<std::int64_t>(shape), mib});
        if (shapes()[shape].fill == Fill::Zeros && !shapes()[shape].real)
            b->Args({static_cast<std::int64_t>(shape), 1024});
    }
}

// The stop is timed for the shapes whose reading was longest.
void stop_table(benchmark::internal::Benchmark* b) {
    for (const int mib : {1, 16, 64}) b->Args({2, mib});
    for (const int mib : {1, 64, 1024}) b->Args({5, mib});
}

}  // namespace

BENCHMARK(BM_JunkScan)->Apply(junk_table)->ArgNames({"shape", "MiB"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JunkStop)->Apply(stop_table)->ArgNames({"shape", "MiB"})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
