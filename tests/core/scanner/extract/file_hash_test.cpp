// The full hash against b3sum, and the quick fingerprint against its byte recipe
// (size as 8 little-endian bytes, then the whole file or its first and last MiB)
// assembled by Python and hashed by b3sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/media/file_source.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

std::string command_output(const std::string& command) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    return out;
}

// The quick fingerprint's recipe written out by Python and hashed by b3sum.
std::string reference_quick(const fs::path& file) {
    const std::string script =
        "import os,struct,sys\n"
        "p=sys.argv[1]; n=os.path.getsize(p); d=open(p,'rb').read()\n"
        "body=d[:1048576]+d[-1048576:] if n>2097152 else d\n"
        "sys.stdout.buffer.write(struct.pack('<Q',n)+body)\n";
    return command_output("/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' | b3sum --no-names").substr(0, 64);
}

void write_random(const fs::path& file, std::size_t size, unsigned seed) {
    std::vector<char> bytes(size);
    std::mt19937 gen(seed);
    for (auto& b : bytes) b = static_cast<char>(gen());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST(FileHash, BothHashesMatchTheirReferences) {
    test::TempDir dir;
    const std::size_t sizes[] = {0, 1, 65536, 65537, 2097152, 2097153, 3 * 1048576 + 17};
    for (std::size_t size : sizes) {
        const fs::path file = dir.path() / ("f" + std::to_string(size));
        write_random(file, size, static_cast<unsigned>(size));
        auto full = full_file_hash(file);
        ASSERT_TRUE(full) << full.error().display();
        EXPECT_EQ(*full, test::b3sum_of(file)) << size;
        auto quick = quick_file_hash(file);
        ASSERT_TRUE(quick) << quick.error().display();
        EXPECT_EQ(*quick, reference_quick(file)) << size;
        EXPECT_EQ(quick->size(), 64u);
    }
}

TEST(FileHash, WhatChangesWhichHash) {
    test::TempDir dir;
    const fs::path a = dir.path() / "a.bin";
    write_random(a, 3 * 1048576, 7);
    fs::create_directory(dir.path() / "copy");
    const fs::path copy = dir.path() / "copy" / "b.bin";
    fs::copy_file(a, copy);
    EXPECT_EQ(*full_file_hash(a), *full_file_hash(copy));
    EXPECT_EQ(*quick_file_hash(a), *quick_file_hash(copy));

    const fs::path middle = dir.path() / "middle.bin";
    fs::copy_file(a, middle);
    {
        std::fstream f(middle, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1536 * 1024);
        f.put('\x5A' ^ static_cast<char>(0xFF));
    }
    EXPECT_NE(*full_file_hash(a), *full_file_hash(middle));
    EXPECT_EQ(*quick_file_hash(a), *quick_file_hash(middle));

    const fs::path longer = dir.path() / "longer.bin";
    fs::copy_file(a, longer);
    std::ofstream(longer, std::ios::binary | std::ios::app).put('x');
    EXPECT_NE(*full_file_hash(a), *full_file_hash(longer));
    EXPECT_NE(*quick_file_hash(a), *quick_file_hash(longer));
}

TEST(FileHash, ReaderFormAndErrors) {
    test::TempDir dir;
    const fs::path big = dir.path() / "big.bin";
    write_random(big, 2097153, 3);
    auto source = media::FileSource::open(big.string());
    ASSERT_TRUE(source);
    auto quick = quick_reader_hash(**source, 2097153);
    ASSERT_TRUE(quick);
    EXPECT_EQ(*quick, *quick_file_hash(big));

    // A size that claims more than the reader holds is an error, not a smaller hash.
    write_random(dir.path() / "tiny.bin", 1000, 5);
    auto tiny = media::FileSource::open((dir.path() / "tiny.bin").string());
    ASSERT_TRUE(tiny);
    auto failed = quick_reader_hash(**tiny, 5 * 1048576);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().is_unexpected_eof()) << failed.error().display();

    EXPECT_FALSE(full_file_hash(dir.path() / "missing"));
    EXPECT_FALSE(quick_file_hash(dir.path() / "missing"));
    // A folder opens but cannot be read.
    EXPECT_FALSE(full_file_hash(dir.path()));
}

// The full hash reads a whole file, which may be large: a stop ends it within a
// MiB of reading, and a stop that never comes leaves the hash as it is.
TEST(FileHash, TheFullHashHearsAStopWithinTheFile) {
    test::TempDir dir;
    const fs::path file = dir.path() / "long.bin";
    write_random(file, 8 * 1048576, 11);
    int looks = 0;
    auto stopped = full_file_hash(file, [&] { return ++looks < 3; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().io_kind, media::IoKind::Interrupted) << stopped.error().display();
    EXPECT_EQ(looks, 3);

    auto whole = full_file_hash(file, [] { return true; });
    ASSERT_TRUE(whole) << whole.error().display();
    EXPECT_EQ(*whole, test::b3sum_of(file));
}

}  // namespace
}  // namespace larkspin::scanner::extract
