#pragma once
// What the scanner's artwork tests share: a real profile database, an artwork
// cache folder and a music folder in a temporary directory, real pictures, and
// waiting for the background thumbnails before the folders go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include "core/db/pool.hpp"
#include "core/hash/blake3.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/png_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin::scanner::test_support {

namespace fs = std::filesystem;

// A small PNG whose colour (and so whose hash) depends on `seed`.
inline std::vector<std::uint8_t> picture_bytes(int seed) {
    const std::string png = test::solid_png(8 + seed % 5, 8, {static_cast<std::uint8_t>(seed * 37), 80, 160, 255});
    return {png.begin(), png.end()};
}

inline std::string hash_of(const std::vector<std::uint8_t>& bytes) { return blake3::hex(blake3::hash(bytes)); }

inline void write_bytes_to(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ArtworkFixture : public ::testing::Test {
protected:
    ArtworkFixture() { fs::create_directories(art_); }

    // Every cache file's thumbnail job has finished (both thumbnails written or
    // its failure logged), so no job writes into a folder being removed.
    ~ArtworkFixture() override {
        auto& log = test::LogCapture::instance();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(art_, ec)) {
            const std::string stem = entry.path().stem().string();
            if (stem.ends_with("_1x") || stem.ends_with("_2x") || entry.path().extension() == ".partial") continue;
            test::wait_until([&] {
                return (fs::exists(art_ / (stem + "_1x.jpg")) && fs::exists(art_ / (stem + "_2x.jpg"))) ||
                       log.count("hash=" + stem) > 0;
            });
        }
    }

    db::SqliteConnection& conn() {
        if (!conn_) {
            auto acquired = db_.pool().acquire();
            EXPECT_TRUE(acquired);
            conn_.emplace(std::move(*acquired));
        }
        return **conn_;
    }

    // Cache files (not thumbnails) in the artwork folder.
    std::vector<std::string> cache_files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(art_)) {
            const std::string name = entry.path().filename().string();
            if (name.find("_1x") == std::string::npos && name.find("_2x") == std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::ProfileDb db_;
    test::TempDir dir_;
    fs::path art_ = dir_.path() / "artwork";
    fs::path music_ = dir_.path() / "Music";
    std::optional<db::PooledConnection> conn_;
};

}  // namespace larkspin::scanner::test_support
