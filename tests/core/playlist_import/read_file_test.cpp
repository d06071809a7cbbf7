// Reading playlist files from disk: the reader chosen by extension, the size
// limit, the text decoding and the error texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/playlist_import/read_file.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::playlist_import {
namespace {

// GoogleTest builds a new fixture object for each test, so `dir` is a fresh folder and file names
// may repeat between tests. The helpers return the full path, ready for read_playlist_file().
class ReadPlaylistFile : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir.path() / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is returned. Binary mode and a std::string keep the bytes as
        // given, including the zero bytes of the UTF-16 test.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path fifo(const std::string& name) {
        const auto path = dir.path() / name;
        // EXPECT, because a failed ASSERT returns without a value and would not compile here. A
        // plain open of a FIFO for reading waits for a writer, so a reader that opened it that way
        // would hang the test.
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        return path;
    }
    std::filesystem::path folder(const std::string& name) {
        const auto path = dir.path() / name;
        std::filesystem::create_directory(path);
        return path;
    }
};

TEST_F(ReadPlaylistFile, ExtensionChoosesTheReaderInAnyCase) {
    struct Case {
        const char* name;
        const char* bytes;
        ImportSource source;
    };
    for (const Case& c : {Case{"a.M3U8", "x.flac\n", ImportSource::M3u}, Case{"b.m3u", "x.flac\n", ImportSource::M3u},
                          Case{"c.TSV", "title\nT\n", ImportSource::Csv}, Case{"d.txt", "title\nT\n", ImportSource::Csv},
                          Case{"e.Json", R"([{"title":"T"}])", ImportSource::Json}}) {
        SCOPED_TRACE(c.name);
        const auto read = read_playlist_file(write(c.name, c.bytes));
        // Leaves the test before `read->` is used on an error, which would be undefined behaviour.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->source, c.source);
        ASSERT_EQ(read->entries.size(), 1u);
    }
    // The M3U locator is joined to the playlist file's own folder.
    EXPECT_EQ(read_playlist_file(write("f.m3u", "sub/x.flac\n"))->entries[0].locator,
              (dir.path() / "sub/x.flac").string());
    // A folder name that is not UTF-8 still gives a text locator.
    const auto odd = folder("odd\xff");
    std::ofstream(odd / "g.m3u", std::ios::binary) << "x.flac\n";
    const auto in_odd = read_playlist_file(odd / "g.m3u");
    ASSERT_TRUE(in_odd) << in_odd.error();
    // The byte 0xFF cannot occur in UTF-8, so it comes back as U+FFFD, the three bytes EF BF BD;
    // the rest of the path is unchanged.
    EXPECT_EQ(in_odd->entries[0].locator, (dir.path() / "odd\xEF\xBF\xBD/x.flac").string());
}

TEST_F(ReadPlaylistFile, RefusalsAnswerTheCommandsTexts) {
    struct Case {
        std::filesystem::path path;
        std::string text;
    };
    // The files are made while the array is built, before the first read. `noext` has no extension
    // and that of `bad.m3\xff` is not UTF-8; both leave just the dot in the text. `only.m3u` has a
    // record but no path line, so it yields no entry.
    const Case cases[] = {
        {write("list.xspf", "<playlist/>"), "playlist-import: unsupported file: .xspf"},
        {write("noext", "x"), "playlist-import: unsupported file: ."},
        {write("bad.m3\xff", "x.flac\n"), "playlist-import: unsupported file: ."},
        {write("only.m3u", "#EXTM3U\n#EXTINF:1,T\n"), "playlist-import: empty: the playlist has no entry"},
        {write("nt.csv", "artist\nA\n"), "playlist-import: no title column: no title column in the header"},
        {write("bad.json", R"({"tracks":3})"), "playlist-import: unreadable: not a playlist JSON: no `tracks` array"},
        {dir.path() / "missing.m3u", "playlist-import: unreadable: No such file or directory"},
        // Neither holds the reader: a FIFO without a writer and a folder.
        {fifo("pipe.m3u"), "playlist-import: unreadable: not a regular file"},
        {folder("folder.m3u"), "playlist-import: unreadable: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto read = read_playlist_file(c.path);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), c.text);
    }
}

TEST_F(ReadPlaylistFile, SixteenMebibytesAreReadOneByteMoreIsNot) {
    std::string bytes = "title\nT\n";
    // The header and row take 8 bytes and blanks fill the rest, so the file is exactly at the
    // limit and the padding gives neither an entry nor an error.
    bytes.resize(kMaxPlaylistFileBytes, ' ');
    EXPECT_TRUE(read_playlist_file(write("max.csv", bytes)));
    bytes += ' ';
    const auto over = read_playlist_file(write("over.csv", bytes));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "playlist-import: unreadable: larger than 16777216 bytes");
}

// Each reader keeps the first 10,000 entries and counts, without keeping, the
// entries after them; lines that give no entry are not counted.
TEST_F(ReadPlaylistFile, EntriesPastTheLimitAreCountedAsLeftOut) {
    struct Case {
        const char* name;
        std::string head;
        // A lambda without captures converts to this plain function pointer.
        std::string (*entry)(int);
        std::string no_entry;  // a line or element past the limit that gives none
        std::string tail;
    };
    const Case cases[] = {
        {"big.m3u", "#EXTM3U\n", [](int i) { return "#EXTINF:1,T" + std::to_string(i) + "\nf.mp3\n"; },
         "#PLAYLIST:late name\n\n", ""},
        {"big.csv", "Title,Artist\n", [](int i) { return "T" + std::to_string(i) + ",A\n"; }, ",no title\n", ""},
        {"big.json", "[", [](int i) { return R"({"title":"T)" + std::to_string(i) + R"("},)"; }, "3,",
         R"({"title":"end"}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.head;
        for (int i = 0; i < 11'999; ++i) {
            // Index 10,500 lies past the 10,000 kept entries, so this piece meets the code that
            // only counts. If it were counted, `left_out` would be 2,001.
            if (i == 10'500) text += c.no_entry;
            text += c.entry(i);
        }
        // The loop wrote 11,999 entries and this adds the 12,000th. JSON needs its own ending:
        // each generated element ends in a comma, so the last one comes without it and brings the
        // closing bracket.
        if (c.tail.empty()) text += c.entry(11'999);
        else text += c.tail;
        const auto read = read_playlist_file(write(c.name, text));
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->entries.size(), 10'000u);
        // Numbering starts at 0, so the 10,000th entry is T9999.
        EXPECT_EQ(read->entries.back().title, "T9999");
        EXPECT_EQ(read->left_out, 2'000u);
        // In the M3U case the `#PLAYLIST:` line stands after the limit, and its name is not taken.
        EXPECT_EQ(read->name, std::nullopt);
    }
    const auto small = read_playlist_file(write("small.m3u", "a.mp3\nb.mp3\n"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->left_out, 0u);
}

TEST_F(ReadPlaylistFile, Utf16WithByteOrderMarkIsDecoded) {
    // "Title\nКино\n" in UTF-16 LE with its mark.
    const std::u16string text = u"\uFEFFTitle;Artist\r\n\u041A\u0438\u043D\u043E;\u0426\u043E\u0439\r\n";
    std::string bytes;
    for (const char16_t c : text) {
        // Low byte first: U+041A becomes 1A 04, and the mark U+FEFF becomes FF FE. Each character
        // here fits one 16-bit unit, so there are no surrogate pairs.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    const auto read = read_playlist_file(write("u16.csv", bytes));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->entries.size(), 1u);
    EXPECT_EQ(read->entries[0].title, "\u041A\u0438\u043D\u043E");
    EXPECT_EQ(read->entries[0].artist, "\u0426\u043E\u0439");
}

}  // namespace
}  // namespace larkspin::playlist_import
