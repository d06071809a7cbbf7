/*
 * Checks the BLAKE3 hasher in three ways: against fixed digests, against the b3sum command-line
 * tool, and against itself when the input arrives in pieces. The tests build their input in
 * memory, so every run hashes the same bytes. Where b3sum is the reference, the same bytes are
 * also written to a temporary file for the tool to read, and the test is skipped when the tool
 * gives no digest. The fixed digests and the piecewise test need no tool.
 */
#include "core/hash/blake3.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

// The published test inputs: byte i is i % 251.
std::string test_input(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The digest `b3sum` prints for a file, or none when the tool is not there.
std::optional<std::string> b3sum_of(const std::filesystem::path& file) {
    // The redirect keeps the shell's message about a missing command out of the test output.
    const std::string command = "b3sum --no-names '" + file.string() + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    // Room for the 64 hex digits, the line end and the closing zero.
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose comes first in the condition so that the pipe is closed even when nothing was read.
    // popen succeeds even without b3sum, since the shell itself starts; the exit status is what
    // tells.
    if (pclose(pipe) != 0 || !read) return std::nullopt;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

TEST(Blake3, PublishedDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
        {"abc", "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85"},
        {test_input(1), "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
        {test_input(1024), "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
        {test_input(1025), "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blake3::hex(blake3::hash(c.input)), c.digest) << "length " << c.input.size();
    }
}

// Lengths around every block, chunk and subtree boundary, against the reference
// command-line tool.
TEST(Blake3, AgreesWithB3sumAcrossTreeShapes) {
    test::TempDir tmp;
    const auto probe = tmp.path() / "probe";
    // The temporary stream closes at the end of the statement, so the byte is on disk before b3sum
    // opens the file.
    std::ofstream(probe) << "x";
    if (!b3sum_of(probe)) GTEST_SKIP() << "b3sum is not installed";
    // Blocks are 64 bytes and chunks 1024, so 65 is the first length here with a second block and
    // 1025 the first with a second chunk. 31744 is 31 whole chunks, a tree that is not a power of
    // two.
    for (const std::size_t length : {0u, 1u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 2048u, 2049u, 3072u, 3073u,
                                     4096u, 4097u, 5120u, 7169u, 8192u, 8193u, 16384u, 31744u, 102400u, 1048577u}) {
        const auto bytes = test_input(length);
        const auto file = tmp.path() / ("in" + std::to_string(length));
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(blake3::hex(blake3::hash(bytes)), b3sum_of(file)) << "length " << length;
    }
}

TEST(Blake3, PiecewiseUpdatesGiveTheOneShotDigest) {
    const auto bytes = test_input(9000);
    const auto whole = blake3::hash(bytes);
    // 9000 bytes are eight chunks and 808 bytes. Steps such as 7 and 100 straddle block borders,
    // while 64 and 1024 land on them.
    for (const std::size_t step : {1u, 7u, 64u, 100u, 1024u, 4999u}) {
        blake3::Hasher h;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            h.update(std::string_view(bytes).substr(at, step));
        }
        EXPECT_EQ(h.finish(), whole) << "step " << step;
    }
}

// A file of several megabytes, fed in uneven pieces so that the SIMD paths see
// chunk batches split at odd places, against b3sum on the same file. A copy taken
// half-way carries on to the same digest.
TEST(Blake3, LargeFileInUnevenPiecesAgreesWithB3sum) {
    test::TempDir tmp;
    std::string bytes((9u << 20) + 123u, '\0');
    std::uint32_t x = 1;
    for (auto& b : bytes) {
        // A fixed generator makes the data the same on every run. The byte is taken from the high
        // bits because the low bits of such a generator repeat after a short period.
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 23);
    }
    const auto file = tmp.path() / "large.bin";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto expected = b3sum_of(file);
    if (!expected) GTEST_SKIP() << "b3sum is not installed";

    blake3::Hasher h;
    std::optional<blake3::Hasher> half;
    std::size_t half_at = 0;
    const std::size_t pieces[] = {1, 4095, 65537, 3, 1 << 20, 777777};
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n = std::min(pieces[i % std::size(pieces)], bytes.size() - at);
        h.update(std::string_view(bytes).substr(at, n));
        at += n;
        if (!half && at >= bytes.size() / 2) {
            // Copied after the update, so the copy has taken in exactly half_at bytes. Half is
            // 4718653, and the pieces first pass it at 4910190, inside the third round of the
            // list.
            half = h;
            half_at = at;
        }
    }
    EXPECT_EQ(blake3::hex(h.finish()), *expected);
    EXPECT_EQ(blake3::hex(blake3::hash(bytes)), *expected);
    ASSERT_TRUE(half.has_value());
    half->update(std::string_view(bytes).substr(half_at));
    EXPECT_EQ(blake3::hex(half->finish()), *expected);
}

}  // namespace
}  // namespace larkspin
