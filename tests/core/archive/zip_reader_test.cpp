// The zip reader on archives made by python's zipfile: listing, reading, the
// refusal of damaged archives, and the rule that keeps unpacked names inside
// their folder.
#include "core/archive/zip_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "support/allocation_counter.hpp"
#include "support/byte_files.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::archive {
namespace {

// Reads an entry with the highest possible limit, so the limit plays no part. Failures are
// reported with EXPECT because gtest's ASSERT macros need a function that returns void.
std::string read_all(const ZipReader& zip, std::uint64_t index) {
    auto stream = zip.open(index, UINT64_MAX);
    EXPECT_TRUE(stream) << stream.error().message;
    std::string out;
    // The 16 bytes of "hello zip reader" take at least three reads of 7 bytes, and a read of 0
    // bytes marks the end.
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
    // The order of this list fixes the indices used below: 0 the manifest, 1 the big file, 2 the
    // folder, 3 the link.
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
        // Lookup by name is case-sensitive.
        EXPECT_FALSE(zip->find("MANIFEST.TOML"));
        EXPECT_FALSE(zip->find("missing"));
    }
}

TEST(ZipReader, RefusesWhatIsNoArchive) {
    // 300 bytes are more than the 22 of an end record, so the refusal is not for shortness: the
    // signature is nowhere to be found.
    const std::vector<std::uint8_t> garbage(300, 0x41);
    const auto zip = ZipReader::open_memory(garbage);
    ASSERT_FALSE(zip);
    EXPECT_FALSE(zip.error().message.empty());
    EXPECT_FALSE(ZipReader::open_file("/nonexistent.zip"));
}

TEST(ZipReader, EnclosedNamesStayInsideTheRoot) {
    // Backslashes count as separators, empty and "." parts vanish, and ".." takes back the part
    // before it. In "assets/../../x" the first ".." removes "assets" and the second has nothing
    // left to remove, so the name is refused. "assets/.." ends at the root itself and gives an
    // empty string, which is not the same as a refusal. Dots inside a longer part, or three in a
    // row, are ordinary characters.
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
    // The name alone would pass; the one flag set to true is what refuses it, so a link is turned
    // down even inside the root.
    EXPECT_FALSE(enclosed_name(ZipEntryInfo{0, "assets/link", 0, false, true, false}));
}

TEST(ZipReader, ANulInAStoredNameIsSeen) {
    test::TempDir dir;
    const auto path = dir.path() / "nul.zip";
    // The explicit length of 10 keeps the NUL and the "b" after it; built from the bare literal,
    // the string would end at "assets/a".
    test::make_zip(path, {test::zip_text("assets/plain", "1"), test::zip_text(std::string("assets/a\0b", 10), "2")});
    const auto bytes = test::read_file(path);
    for (int from_file = 0; from_file < 2; ++from_file) {
        auto zip = from_file ? ZipReader::open_file(path) : ZipReader::open_memory(bytes);
        ASSERT_TRUE(zip);
        EXPECT_FALSE(zip->entry(0)->name_has_nul);
        // libzip hands out names as C strings, which end at the first NUL. The flag carries what
        // such a string cannot show, and enclosed_name refuses the entry by it.
        EXPECT_TRUE(zip->entry(1)->name_has_nul);
        EXPECT_FALSE(enclosed_name(*zip->entry(1)));
    }
}

// An archive whose comment holds a second end record claiming a directory of
// 256 MiB: libzip passes over it to the true one, and the look for NUL bytes in
// the stored names gives up on it without taking room for the claim.
TEST(ZipReader, ADirectoryClaimingMoreThanTheFileHoldsIsNotHeld) {
    test::TempDir dir;
    const auto path = dir.path() / "claims.zip";
    test::make_zip(path, {test::zip_text("assets/plain", "1")});
    auto bytes = test::read_file(path);
    // An end record without a comment is 22 bytes long. The check also keeps the index from the
    // end, used below, in range.
    ASSERT_GE(bytes.size(), 22u);
    // After the signature and two disk numbers come the entry counts, 1 and 1, then the directory
    // size in little-endian order: 0, 0, 0, 0x10 is 0x10000000, or 256 MiB. Offset and comment
    // length are zero.
    const std::uint8_t fake[22] = {'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0};
    // This must come before the insert, while the length field is still the last two bytes. Only
    // its low byte is set, which is enough for 22.
    bytes[bytes.size() - 2] = sizeof fake;  // the true record's comment length
    bytes.insert(bytes.end(), fake, fake + sizeof fake);
    test::write_file(path, bytes);
    // Reset just before opening, so that building the archive does not count towards the largest
    // allocation.
    larkspin::test::reset_largest_allocation();
    auto zip = ZipReader::open_file(path);
    EXPECT_LT(larkspin::test::largest_allocation(), std::size_t{4} << 20);
    ASSERT_TRUE(zip) << zip.error().message;
    ASSERT_TRUE(zip->entry(0));
    EXPECT_EQ(zip->entry(0)->name, "assets/plain");
}

// Names are UTF-8 when they are valid UTF-8, and code page 437 otherwise: a
// byte 0x82 written by an old archiver is "é", and is handed on as UTF-8.
TEST(ZipReader, ANameThatIsNotUtf8ReadsAsCodePage437) {
    test::TempDir dir;
    const auto path = dir.path() / "names.zip";
    // The X stands in for the byte patched below, because python's zipfile would write a non-ASCII
    // name as UTF-8. Swapping one byte for another keeps all lengths and offsets valid.
    test::make_zip(path, {test::zip_text("artwork/cafXname.jpg", "1"), test::zip_text("artwork/\xc3\xbc.jpg", "2")});
    auto bytes = test::read_file(path);
    const std::string marked = "cafXname";
    // A name is stored twice, in the local header and in the central directory, and the loop
    // patches both so that they agree.
    for (auto at = std::search(bytes.begin(), bytes.end(), marked.begin(), marked.end()); at != bytes.end();
         at = std::search(at + 1, bytes.end(), marked.begin(), marked.end()))
        at[3] = 0x82;
    for (int from_file = 0; from_file < 2; ++from_file) {
        // The file on disk still holds the unpatched names until this write.
        if (from_file) test::write_file(path, bytes);
        auto zip = from_file ? ZipReader::open_file(path) : ZipReader::open_memory(bytes);
        ASSERT_TRUE(zip);
        EXPECT_EQ(zip->entry(0)->name, "artwork/caf\xc3\xa9name.jpg");
        EXPECT_EQ(zip->entry(1)->name, "artwork/\xc3\xbc.jpg");
        EXPECT_EQ(enclosed_name(*zip->entry(0)), "artwork/caf\xc3\xa9name.jpg");
    }
}

// Reads an entry to its end or first failure: the bytes handed out and the failure.
std::pair<std::uint64_t, std::optional<ZipReadError>> read_counted(const ZipReader& zip, std::uint64_t index,
                                                                   std::uint64_t limit) {
    auto stream = zip.open(index, limit);
    // A failure to open counts as zero bytes handed out, so callers see refusals from open and
    // from read in the same form.
    if (!stream) return {0, stream.error()};
    std::uint64_t total = 0;
    std::vector<std::uint8_t> buffer(100'000);  // not a divisor of the sizes below
    for (;;) {
        auto n = stream->read(buffer);
        if (!n) return {total, n.error()};
        if (*n == 0) return {total, std::nullopt};
        total += *n;
    }
}

// Rewrites the uncompressed size that the local header and the central
// directory state for the entry named `name`.
void declare_size(std::vector<std::uint8_t>& zip, const std::string& name, std::uint32_t size) {
    auto put = [&](std::size_t at) {
        // Writes the lowest byte first, as zip fields require: 1000 is 0x3E8 and becomes E8 03 00
        // 00.
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    const auto local = std::search(zip.begin(), zip.end(), name.begin(), name.end());
    ASSERT_NE(local, zip.end());
    // The name follows the 30 fixed bytes of the local header, and the uncompressed size sits at
    // offset 22, so the field starts 8 bytes before the name.
    put(static_cast<std::size_t>(local - zip.begin()) - 30 + 22);
    const auto central = std::search(local + 1, zip.end(), name.begin(), name.end());
    ASSERT_NE(central, zip.end());
    // In the central directory 46 fixed bytes precede the name and the size sits at offset 24,
    // which is 22 bytes before the name.
    put(static_cast<std::size_t>(central - zip.begin()) - 46 + 24);
}

TEST(ZipReader, AnEntryStreamStopsAtItsLimitWhateverTheEntryDeclares) {
    test::TempDir dir;
    const auto path = dir.path() / "big.zip";
    constexpr std::uint64_t kSize = 4 * 1024 * 1024;
    test::make_zip(path, {test::zip_sized("zeros.bin", kSize)});
    auto honest = test::read_file(path);
    auto liar = honest;
    declare_size(liar, "zeros.bin", 1000);

    struct Case {
        const char* what;
        const std::vector<std::uint8_t>* bytes;
        std::uint64_t limit;
        bool past_limit;
    };
    // The limit is inclusive: an entry of exactly kSize bytes passes, and one byte less fails. In
    // the last case the declared 1000 equals the limit, so a check of the declared size would let
    // it through; only counting the bytes as they unpack finds the excess.
    const Case cases[] = {
        {"exactly at the limit", &honest, kSize, false},
        {"one byte over", &honest, kSize - 1, true},
        {"far over", &honest, 65'536, true},
        {"declares less than it holds", &liar, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto zip = ZipReader::open_memory(*c.bytes);
        ASSERT_TRUE(zip) << zip.error().message;
        const auto [handed_out, failure] = read_counted(*zip, 0, c.limit);
        // Holds for failing reads too: bytes handed out before the failure may not exceed the
        // limit either.
        EXPECT_LE(handed_out, c.limit);
        if (!c.past_limit) {
            // gtest evaluates the streamed message only when the check fails, so an empty failure
            // is not dereferenced here.
            EXPECT_FALSE(failure) << failure->message;
            EXPECT_EQ(handed_out, kSize);
            continue;
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind, ZipReadFailure::PastLimit) << failure->message;
        EXPECT_EQ(failure->message, past_limit_text(c.limit));
    }
}

}  // namespace
}  // namespace larkspin::archive
