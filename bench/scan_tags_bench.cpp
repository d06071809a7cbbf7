// Tag reading and fingerprinting of a scan, one core, over 1,000 generated files
// (MP3, FLAC, M4A, Ogg Vorbis and Opus copies tagged by mutagen: credits with
// MusicBrainz ids, numbers, genres, ReplayGain, a rating, a custom field, a cover
// on every fifth file). files_per_second is per core. The last benchmark times
// mutagen (the system python3) reading the same tags of the same files, the
// comparison the scan must beat by three times while it also hashes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scanner/extract/credits.hpp"
#include "core/scanner/extract/fields.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/item_values.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/scanner/replay_gain/tag_values.hpp"
#include "core/tagio/byte_cursor.hpp"

namespace {

namespace fs = std::filesystem;
namespace extract = larkspin::scanner::extract;

constexpr int kCorpusFiles = 1000;

const fs::path& corpus() {
    static const fs::path folder = [] {
        const fs::path dir = fs::path(LARKSPIN_BENCH_DATA) / "tag-corpus";
        const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) +
                                    "/make_tag_corpus.py' '" + dir.string() + "' " + std::to_string(kCorpusFiles);
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "scan_tags_bench: corpus not made\n");
        return dir;
    }();
    return folder;
}

const std::vector<fs::path>& corpus_files() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        for (const auto& entry : fs::recursive_directory_iterator(corpus())) {
            if (!entry.is_regular_file()) continue;
            const auto& path = entry.path();
            if (path.parent_path().filename() == "_sources" || path.filename() == "DONE") continue;
            out.push_back(path);
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

// What the scan reads of every file's tag: the fields it stores itself.
std::size_t read_fields(const tl::expected<larkspin::scanner::FileTags, std::string>& tags) {
    if (!tags) return 0;
    std::size_t seen = tags->properties.duration_ms > 0 ? 1 : 0;
    if (const auto* tag = tags->primary_or_first_tag()) {
        seen += extract::track_artist_credit(*tag).names.has_value();
        seen += extract::album_artist_text(*tag).has_value();
        seen += extract::album_artist_mbid(*tag).has_value();
        seen += extract::is_compilation(*tag);
        seen += extract::tag_rating(*tag).has_value();
        seen += extract::split_tag_values(*tag, larkspin::scanner::ItemField::Genre).size();
        seen += larkspin::scanner::replay_gain::read_tag_values(*tag).track_gain_db.has_value();
        seen += tag->pictures.size();
    }
    return seen;
}

void report(benchmark::State& state) {
    state.counters["files_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(corpus_files().size()), benchmark::Counter::kIsRate);
}

// The fingerprint and the tag fields of each file the way the scan reads them:
// one open, a small file read once for both.
void BM_TagsAndQuickFingerprint(benchmark::State& state) {
    const auto& files = corpus_files();
    for (auto _ : state) {
        std::size_t seen = 0;
        for (const auto& file : files) {
            std::optional<larkspin::tagio::ByteCursor> content;
            auto size = fs::file_size(file);
            auto hash = extract::fingerprint_file(file, size, content);
            seen += hash ? hash->size() : 0;
            seen += content ? read_fields(extract::read_tagged_source(file, *content))
                            : read_fields(extract::read_tagged_file(file));
        }
        benchmark::DoNotOptimize(seen);
    }
    report(state);
}

void BM_TagsQuickAndFullHash(benchmark::State& state) {
    const auto& files = corpus_files();
    for (auto _ : state) {
        std::size_t seen = 0;
        for (const auto& file : files) {
            seen += read_fields(extract::read_tagged_file(file));
            auto quick = extract::quick_file_hash(file);
            auto full = extract::full_file_hash(file);
            seen += (quick ? quick->size() : 0) + (full ? full->size() : 0);
        }
        benchmark::DoNotOptimize(seen);
    }
    report(state);
}

// The whole record of each file: tags, fingerprint, custom tags, covers written to
// a cache folder, the AAC decode check.
void BM_FullRecord(benchmark::State& state) {
    const auto& files = corpus_files();
    const fs::path artwork = fs::path(LARKSPIN_BENCH_DATA) / "tag-corpus-artwork";
    fs::create_directories(artwork);
    extract::ScanStats stats;
    for (auto _ : state) {
        std::size_t stored = 0;
        for (const auto& file : files) stored += extract::read_local_file(file, artwork, stats).has_value();
        benchmark::DoNotOptimize(stored);
    }
    report(state);
}

void BM_MutagenReadTags(benchmark::State& state) {
    const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) + "/mutagen_read_tags.py' '" +
                                corpus().string() + "'";
    for (auto _ : state) {
        double seconds = 0;
        int files = 0;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            if (std::fscanf(pipe, "%d %lf", &files, &seconds) != 2) seconds = 0;
            ::pclose(pipe);
        }
        if (seconds <= 0 || files != static_cast<int>(corpus_files().size())) {
            state.SkipWithError("mutagen did not read the corpus");
            return;
        }
        state.SetIterationTime(seconds);
    }
    report(state);
}

BENCHMARK(BM_TagsAndQuickFingerprint)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TagsQuickAndFullHash)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullRecord)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MutagenReadTags)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
