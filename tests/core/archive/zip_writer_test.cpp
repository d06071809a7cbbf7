// The zip writer as standard readers see it: entries in the order given, all
// Deflate with mode 0644 and one time, no directories and no ZIP64 field; an
// entry too large for an archive without ZIP64 is refused before anything is
// written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/archive/zip_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_inspect.hpp"

namespace larkspin::archive {
namespace {

namespace fs = std::filesystem;

// Owns a descriptor for one scope, creating the file or emptying an existing one. The writer is
// given only the number, so the OpenFile is declared before it and outlives it.
struct OpenFile {
    explicit OpenFile(const fs::path& p) : fd(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~OpenFile() { ::close(fd); }
    int fd;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // getline yields no extra empty line after a final newline, so the size of the result is the
    // number of entries listed.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(ZipWriter, EntriesKeepTheirOrderAndShareOneSetOfOptions) {
    test::TempDir tmp;
    fs::create_directories(tmp.path() / "src" / "sub");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before add_file reads it.
    std::ofstream(tmp.path() / "src" / "sub" / "b.bin") << std::string(100'000, 'x');
    std::ofstream(tmp.path() / "src" / "ü.txt") << "unicode";
    const fs::path out = tmp.path() / "out.zip";
    {
        // The inner block closes the descriptor before the outside tools open the archive.
        OpenFile file(out);
        auto zip = ZipWriter::start(file.fd, 1'766'000'000);
        ASSERT_TRUE(zip);
        ASSERT_TRUE(zip->add_bytes("manifest.json", "{\n  \"a\": 1\n}"));
        ASSERT_TRUE(zip->add_file("z/sub/b.bin", tmp.path() / "src" / "sub" / "b.bin"));
        ASSERT_TRUE(zip->add_file("a/ü.txt", tmp.path() / "src" / "ü.txt"));
        ASSERT_TRUE(zip->add_bytes("empty", ""));
        ASSERT_TRUE(zip->finish());
        EXPECT_FALSE(zip->finish()) << "a finished writer is spent";
    }
    EXPECT_TRUE(test::unzip_test_passes(out));
    const auto entries = lines(test::zip_entries(out));
    ASSERT_EQ(entries.size(), 4u) << test::zip_entries(out);
    // "z/" comes before "a/", so a writer that sorted its entries would fail here.
    const std::vector<std::string> names{"manifest.json", "z/sub/b.bin", "a/ü.txt", "empty"};
    std::set<std::string> times;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        EXPECT_EQ(e.substr(0, e.find('|')), names[i]);
        // Method 8 is Deflate and 100644 is a regular file with mode 0644. This holds for the
        // empty entry as well, which gains nothing from compression.
        EXPECT_NE(e.find("|8|100644|"), std::string::npos) << e;
        EXPECT_TRUE(e.ends_with("|0")) << "no directory entries: " << e;
        // Cuts from "|(" up to the last bar, leaving the time tuple. Equal times collapse in the
        // set, so a size of 1 shows that all entries share one.
        times.insert(e.substr(e.find("|("), e.rfind('|') - e.find("|(")));
    }
    // DOS times count in steps of two seconds; the 20 seconds expected below are even and come
    // through unrounded.
    EXPECT_EQ(times.size(), 1u);
    // 1766000000 is 2025-12-17T19:33:20Z: the DOS fields carry UTC.
    EXPECT_EQ(*times.begin(), "|(2025, 12, 17, 19, 33, 20)");
    EXPECT_EQ(test::zip_entry_text(out, "manifest.json"), "{\n  \"a\": 1\n}");
    // A non-ASCII name says it is UTF-8 (general-purpose bit 11); ASCII names need not.
    EXPECT_EQ(test::tool_output({"python3", "-c",
                                 "import sys, zipfile\n"
                                 "print(\" \".join(str(i.flag_bits >> 11 & 1) for i in zipfile.ZipFile(sys.argv[1]).infolist()))",
                                 out.string()}),
              "0 0 1 0\n");
    const auto info = test::zipinfo_verbose(out);
    // Empty output from the tool would make both searches below pass without proving anything.
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info.find("Zip64"), std::string::npos);
    EXPECT_EQ(info.find("zip64"), std::string::npos);
}

TEST(ZipWriter, AnEntryOverFourGibibytesIsRefusedWhenAdded) {
    test::TempDir tmp;
    const fs::path big = tmp.path() / "big.bin";
    {
        OpenFile sparse(big);
        // Extending by ftruncate leaves a hole, so the file has its full size without that much
        // data being written. One byte past kMaxEntryBytes is the smallest size that must be
        // refused.
        ASSERT_EQ(::ftruncate(sparse.fd, static_cast<off_t>(kMaxEntryBytes) + 1), 0);
    }
    OpenFile file(tmp.path() / "out.zip");
    auto zip = ZipWriter::start(file.fd, 0);
    ASSERT_TRUE(zip);
    auto added = zip->add_file("artwork/big.bin", big);
    ASSERT_FALSE(added);
    // The message names the entry as it would appear in the archive, not the path on disk.
    EXPECT_EQ(added.error().message, "artwork/big.bin: larger than 4 GiB - 1 bytes");
    // A source that does not exist also fails at the add, not later in finish().
    EXPECT_FALSE(zip->add_file("missing", tmp.path() / "nope"));
}

}  // namespace
}  // namespace larkspin::archive
