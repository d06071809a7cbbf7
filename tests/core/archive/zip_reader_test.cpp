// The zip reader on archives made by python's zipfile: listing, reading, the
// refusal of damaged archives, and the rule that keeps unpacked names inside
// their folder.
#include "core/archive/zip_reader.hpp"

#include <gtest/gtest.h>

#include "support/byte_files.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::archive {
namespace {

std::string read_all(const ZipReader& zip, std::uint64_t index) {
    auto stream = zip.open(index);
    EXPECT_TRUE(stream) << stream.error().message;
    std::string out;
    std::uint8_t buffer[7];  // small pieces: the stream carries its place
    while (true) {
        auto n = stream->read(buffer);
        EXPECT_TRUE(n);
        if (!n || *n == 0) break;
        out.append(reinterpret_cast<const char*>(buffer), *n);
    }
    return out;
}

TEST(ZipReader, ListsAndReadsEntriesFromMemoryAndFile) {
    test::TempDir dir;
    const auto path = dir.path() / "a.zip";
    test::make_zip(path, {test::zip_text("manifest.toml", "hello zip reader"), test::zip_sized("assets/big.bin", 100000),
                          test::zip_text("assets/", ""), test::zip_link("assets/link", "/etc/passwd")});
    const auto bytes = test::read_file(path);
    for (int from_file = 0; from_file < 2; ++from_file) {
        auto zip = from_file ? ZipReader::open_file(path) : ZipReader::open_memory(bytes);
        ASSERT_TRUE(zip) << zip.error().message;
        ASSERT_EQ(zip->entry_count(), 4U);
        const auto big = zip->entry(1).value();
        EXPECT_EQ(big.name, "assets/big.bin");
        EXPECT_EQ(big.size, 100000U);
        EXPECT_FALSE(big.is_folder || big.is_link);
        EXPECT_TRUE(zip->entry(2)->is_folder);
        EXPECT_TRUE(zip->entry(3)->is_link);
        EXPECT_EQ(read_all(*zip, 0), "hello zip reader");
        EXPECT_EQ(read_all(*zip, 1).size(), 100000U);
        EXPECT_EQ(zip->find("manifest.toml")->index, 0U);
        EXPECT_FALSE(zip->find("MANIFEST.TOML"));
        EXPECT_FALSE(zip->find("missing"));
    }
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    const std::vector<std::uint8_t> garbage(300, 0x41);
    const auto zip = ZipReader::open_memory(garbage);
    ASSERT_FALSE(zip);
    EXPECT_FALSE(zip.error().message.empty());
    EXPECT_FALSE(ZipReader::open_file("/nonexistent.zip"));
}

TEST(ZipReader, EnclosedNamesStayInsideTheRoot) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"assets/img/a.png", "assets/img/a.png"},
        {"assets\\img\\a.png", "assets/img/a.png"},
        {"./assets//a", "assets/a"},
        {"assets/x/../y", "assets/y"},
        {"assets/..", ""},
        {"../x", std::nullopt},
        {"assets/../../x", std::nullopt},
        {"assets\\..\\..\\x", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {std::string("assets/a\0b", 10), std::nullopt},
        {"a..b/...", "a..b/..."},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(enclosed_name(ZipEntryInfo{0, name, 0, false, false, false}), expected) << name;
    }
    EXPECT_FALSE(enclosed_name(ZipEntryInfo{0, "assets/link", 0, false, true, false}));
}

TEST(ZipReader, ANulInAStoredNameIsSeen) {
    test::TempDir dir;
    const auto path = dir.path() / "nul.zip";
    test::make_zip(path, {test::zip_text("assets/plain", "1"), test::zip_text(std::string("assets/a\0b", 10), "2")});
    const auto bytes = test::read_file(path);
    for (int from_file = 0; from_file < 2; ++from_file) {
        auto zip = from_file ? ZipReader::open_file(path) : ZipReader::open_memory(bytes);
        ASSERT_TRUE(zip);
        EXPECT_FALSE(zip->entry(0)->name_has_nul);
        EXPECT_TRUE(zip->entry(1)->name_has_nul);
        EXPECT_FALSE(enclosed_name(*zip->entry(1)));
    }
}

}  // namespace
}  // namespace larkspin::archive
