#pragma once
// The library folder of the folder-scan benchmarks: 10,000 tagged files in five
// formats (MP3, FLAC, M4A, Ogg Vorbis, Opus; a cover on every fifth), in album
// folders of twelve, made once per build folder by a script of the source tree.
// Needs LARKSPIN_BENCH_TOOLS and LARKSPIN_BENCH_DATA (see bench/CMakeLists.txt).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace larkspin::bench {

inline constexpr int kScanCorpusFiles = 10'000;

// The folder holding exactly kScanCorpusFiles audio files; empty when the script
// failed.
inline const std::filesystem::path& scan_corpus() {
    static const std::filesystem::path folder = [] {
        const std::filesystem::path dir =
            std::filesystem::path(LARKSPIN_BENCH_DATA) / ("scan-corpus-" + std::to_string(kScanCorpusFiles));
        const std::string command = "/usr/bin/python3 '" + std::string(LARKSPIN_BENCH_TOOLS) +
                                    "/make_scan_corpus.py' '" + dir.string() + "' " +
                                    std::to_string(kScanCorpusFiles);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "scan corpus not made\n");
            return std::filesystem::path{};
        }
        return dir / "music";
    }();
    return folder;
}

// Reads every file of the corpus once, so each timed scan starts from the same
// warm page cache whichever program runs first.
inline void warm_scan_corpus() {
    std::vector<char> buffer(1 << 20);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scan_corpus())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
    }
}

}  // namespace larkspin::bench
