#pragma once
// Small real audio files for the drop import's tests, made once per build by
// ffmpeg, and helpers that lay out dropped trees in a test's temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include "support/byte_files.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::drop_import::testing {

namespace fs = std::filesystem;

// song.flac, deep.mp3 and long.wav: three files of different sizes.
inline const fs::path& audio_fixtures() {
    static const fs::path folder = [] {
        const std::vector<std::vector<std::string>> commands = {
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.3", "-y", "song.flac"},
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=550:duration=0.4", "-c:a", "libmp3lame",
             "-y", "deep.mp3"},
            {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=660:duration=0.5", "-y", "long.wav"},
        };
        auto made = test::cached_fixture("drop-import-audio", test::recipe_text(commands), [&](const fs::path& dir) {
            for (const auto& argv : commands) {
                std::string line;
                for (const auto& arg : argv) line += "'" + arg + "' ";
                if (!test::run_shell_in(dir, line)) return false;
            }
            return true;
        });
        if (!made) throw std::runtime_error(made.error());
        return *made;
    }();
    return folder;
}

inline void put_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline void put_audio(const fs::path& file, const std::string& fixture_name) {
    fs::create_directories(file.parent_path());
    fs::copy_file(audio_fixtures() / fixture_name, file, fs::copy_options::overwrite_existing);
}

inline bool same_bytes(const fs::path& a, const fs::path& b) {
    return fs::exists(a) && fs::exists(b) && test::read_file(a) == test::read_file(b);
}

// Every file below `folder` whose name ends in the part suffix.
inline std::vector<fs::path> part_files(const fs::path& folder) {
    std::vector<fs::path> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.path().native().ends_with(".larkspin-part")) found.push_back(e.path());
    }
    return found;
}

// Every regular file below `folder`, relative to it, sorted.
inline std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) found.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace larkspin::drop_import::testing
