#pragma once
// The library folders of the folder-scan benchmarks, made once per build folder
// by a script of the source tree (bench/tools/make_scan_corpus.py). The tagged
// library: 10,000 files in five formats (MP3, FLAC, M4A, Ogg Vorbis, Opus; a
// cover on every fifth), in album folders of twelve. The wide library: other
// proportions (albums of 3.75 files on average, one in five a compilation,
// names in six scripts, a cover of its own per album on every fifth file, 2 s
// files), under a folder per album artist. The plain library: the five formats
// with short tags only (title, artist, album, track number), no picture anywhere,
// albums of ten, 2 s files. The wide and plain ones at 10,000 files, or at 50,000
// for the scaling benchmark. Needs LARKSPIN_BENCH_TOOLS and LARKSPIN_BENCH_DATA
// (see bench/CMakeLists.txt).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace larkspin::bench {

inline constexpr int kScanCorpusFiles = 10'000;
inline constexpr int kScalingCorpusFiles = 50'000;

enum class CorpusProfile { Tagged, Wide, Plain };

struct CorpusSpec {
    CorpusProfile profile = CorpusProfile::Tagged;
    int files = kScanCorpusFiles;
};

// The benchmarks' argument for a profile: 0 the tagged library, 1 the wide one,
// 2 the plain one.
inline CorpusProfile corpus_profile(long argument) {
    if (argument == 0) return CorpusProfile::Tagged;
    return argument == 1 ? CorpusProfile::Wide : CorpusProfile::Plain;
}

// The profile's name in labels, folder names and the script's flag.
inline std::string corpus_profile_name(CorpusProfile profile) {
    switch (profile) {
        case CorpusProfile::Wide: return "wide";
        case CorpusProfile::Plain: return "plain";
        case CorpusProfile::Tagged: break;
    }
    return "tagged";
}

inline std::string corpus_label(const CorpusSpec& spec) {
    return corpus_profile_name(spec.profile) + " library of " + std::to_string(spec.files) + " files";
}

// The folder holding exactly `spec.files` audio files of that profile; empty
// when the script failed.
inline const std::filesystem::path& scan_corpus(const CorpusSpec& spec) {
    static std::mutex guard;
    static std::map<std::pair<int, int>, std::filesystem::path> made;
    const std::scoped_lock lock(guard);
    const auto key = std::make_pair(static_cast<int>(spec.profile), spec.files);
    if (const auto found = made.find(key); found != made.end()) return found->second;
    const bool tagged = spec.profile == CorpusProfile::Tagged;
    const std::string name = corpus_profile_name(spec.profile);
    const std::filesystem::path dir =
        std::filesystem::path(LARKSPIN_BENCH_DATA) /
        ((tagged ? std::string("scan-corpus-") : "scan-corpus-" + name + "-") + std::to_string(spec.files));
    const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) +
                                "/make_scan_corpus.py' '" + dir.string() + "' " + std::to_string(spec.files) +
                                (tagged ? std::string() : " --" + name);
    std::filesystem::path folder = dir / "music";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "scan corpus not made: %s\n", command.c_str());
        folder.clear();
    }
    return made.emplace(key, std::move(folder)).first->second;
}

// The tagged library of 10,000 files.
inline const std::filesystem::path& scan_corpus() { return scan_corpus(CorpusSpec{}); }

// Reads every file of `folder` once, so each timed scan starts from the same
// warm page cache whichever program runs first.
inline void warm_scan_corpus(const std::filesystem::path& folder) {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

inline void warm_scan_corpus() { warm_scan_corpus(scan_corpus()); }

}  // namespace larkspin::bench
