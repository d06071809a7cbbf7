// The comparison form of names over 100,000 mixed-script artist names, timed
// beside ICU's uconv lower-casing, decomposing and stripping marks from the same
// file in the same run. The counter "ratio" is our time over uconv's (aim: at
// most 0.5); ours includes reading the file.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/name_match.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace larkspin::bench {
namespace {

// Generates one list of names from a fixed seed, writes it to a temporary file with one name per
// line, and has both benchmarks read that file. The file is built on the first call of name_file,
// ahead of the timed loops, and is then shared for the rest of the process. One benchmark times
// our pass alone; the other alternates our pass with a uconv run, so that both work under similar
// conditions, and takes the ratio from the summed times.
constexpr std::size_t kNames = 100'000;

// Words from several scripts, with accents, marks and the punctuation of credits.
constexpr std::array<std::string_view, 40> kWords = {
    "Sigur",  "Rós",      "Björk",     "MØ",        "Motörhead", "AC/DC",   "Guns",     "N'",
    "Roses",  "Łódź",     "Beyoncé",   "&",         "feat.",     "Jay-Z",   "Amélie",   "Straße",
    "Дельфин", "Кино",    "Мумий",     "Тролль",    "Σωκράτης",  "ΣΟΦΟΣ",   "宇多田",     "ヒカル",
    "坂本",    "龍一",     "عمرو",      "دياب",      "Ñandú",     "Çelik",   "İstanbul", "Mötley",
    "Crüe",   "the",      "Band",      "(Live)",    "DJ",        "x",       "Ólafur",   "Arnalds",
};

// A 64-bit xorshift generator with a constant start value gives the same names on every run. The
// state must not start at zero: shifts and xors of zero stay zero, and every name would then be
// the single word "Sigur".
std::vector<std::string> artist_names() {
    std::vector<std::string> names;
    names.reserve(kNames);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t i = 0; i < kNames; ++i) {
        std::string name;
        const std::size_t words = 1 + next() % 4;
        for (std::size_t w = 0; w < words; ++w) {
            if (w > 0) name += ' ';
            name += kWords[next() % kWords.size()];
        }
        names.push_back(std::move(name));
    }
    return names;
}

class NameFile {
public:
    NameFile() {
        std::ofstream out(path());
        for (const auto& name : artist_names()) out << name << '\n';
    }
    std::filesystem::path path() const { return folder_.path() / "names.txt"; }
    std::filesystem::path uconv_out() const { return folder_.path() / "uconv.txt"; }
    std::filesystem::path uconv_log() const { return folder_.path() / "uconv.log"; }

private:
    TempFolder folder_;
};

const NameFile& name_file() {
    static const NameFile file;
    return file;
}

// The summed lengths depend on each normalised line, which gives the callers one value to pass to
// DoNotOptimize so that the work cannot be dropped.
std::size_t normalize_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::size_t bytes = 0;
    while (std::getline(in, line)) bytes += name_match::normalize_name(line).size();
    return bytes;
}

// Times the whole child process, including its start-up and the writing of its output. A non-zero
// status throws, so a failed run never enters the ratio.
double uconv_seconds(const NameFile& file) {
    const auto start = std::chrono::steady_clock::now();
    const int status = run_program({"uconv", "-x", "::Any-Lower; ::NFD; ::[:Mn:] Remove;", "-o",
                                    file.uconv_out().string(), file.path().string()},
                                   file.uconv_log());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (status != 0) throw std::runtime_error("uconv failed (is icu-devtools installed?)");
    return took.count();
}

void BM_NormalizeNames(benchmark::State& state) {
    const auto& file = name_file();
    for (auto _ : state) benchmark::DoNotOptimize(normalize_file(file.path()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kNames));
}
BENCHMARK(BM_NormalizeNames)->Unit(benchmark::kMillisecond);

void BM_NormalizeNamesBesideUconv(benchmark::State& state) {
    const auto& file = name_file();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(normalize_file(file.path()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        ours += took.count();
        theirs += uconv_seconds(file);
        // Only our pass counts as the iteration time; uconv's share shows up in the counters
        // alone.
        state.SetIterationTime(took.count());
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / runs * 1e3;
    state.counters["uconv_ms"] = theirs / runs * 1e3;
    // Divides totals, not single rounds: 200 ms of ours against 500 ms of uconv's gives 0.4.
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
// The count is fixed because the manual time leaves uconv out, so a count chosen from it would
// ignore what those runs cost.
BENCHMARK(BM_NormalizeNamesBesideUconv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace larkspin::bench
