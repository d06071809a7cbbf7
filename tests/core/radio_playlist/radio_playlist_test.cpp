/*
 * Parses station playlists in pls and m3u form, given as text, into addresses with optional
 * titles, and checks the error value and its wording for documents that name no station. Most
 * inputs are literals; one test has python3 write the files. The helpers that recognise playlist
 * addresses and numbered keys are tested on their own, as is the JSON form of an entry.
 */
#include "core/radio_playlist/radio_playlist.hpp"

#include <gtest/gtest.h>

#include "core/wire/wire.hpp"

#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::radio_playlist {
namespace {

using Entries = std::vector<PlaylistFileEntry>;

TEST(RadioPlaylist, DocumentsGiveTheirStreams) {
    struct Case {
        const char* what;
        std::string document;
        Entries entries;
    };
    // In a pls, entries are ordered by number, not by line: File2 stands before File1 and still
    // comes second. A title whose number has no file is dropped, and 4294967296 is ignored because
    // it does not fit 32 bits. In an m3u the title is everything after the first comma, so
    // "Second,with comma" stays whole, and a comment between the title line and the address does
    // not lose it.
    const Case cases[] = {
        {"pls in number order, titles by number",
         "\xEF\xBB\xBF[Playlist]\r\nNumberOfEntries=2\r\nFile2=http://b/stream\r\nTitle2=Second\r\n"
         "File1 = http://a/live.mp3 \r\nTitle3=No file\r\nLength1=-1\r\nVersion=2\r\n",
         {{"http://a/live.mp3", std::nullopt}, {"http://b/stream", "Second"}}},
        {"pls keys without case, with signs and leading zeros; a later number replaces",
         "\n\n  [PLAYLIST]  \nFILE02=http://two\nfile+3=http://three\nfile2=http://two-again\nFile=http://none\n"
         "Filex=http://none\nFile-1=http://none\nfile4294967296=http://none\nTITLE+3=Three\nno equals here\n",
         {{"http://two-again", std::nullopt}, {"http://three", "Three"}}},
        {"pls value keeps its own equals signs", "[playlist]\nFile1=http://a/?x=1&y=2\n",
         {{"http://a/?x=1&y=2", std::nullopt}}},
        {"m3u titles from extinf",
         "#EXTM3U\n#EXTINF:-1, Jazz Radio \nhttp://jazz/\n#EXTINF:-1\nhttp://untitled/\n#extinf:5,\n"
         "#EXTINF:7,Second,with comma\n# comment\n relative/path.mp3 \n",
         {{"http://jazz/", "Jazz Radio"}, {"http://untitled/", std::nullopt}, {"relative/path.mp3", "Second,with comma"}}},
        {"plain address list", "http://a/\r\nhttps://b/\r\n", {{"http://a/", std::nullopt}, {"https://b/", std::nullopt}}},
        {"a title is used once", "#EXTINF:1,Only\nhttp://a/\nhttp://b/\n",
         {{"http://a/", "Only"}, {"http://b/", std::nullopt}}},
        {"file lines before the pls marker make an m3u", "File1=http://a/\n[playlist]\n",
         {{"File1=http://a/", std::nullopt}, {"[playlist]", std::nullopt}}},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.document);
        // Has to be an ASSERT, since the next line reads the value of the result.
        ASSERT_TRUE(parsed.has_value()) << c.what;
        EXPECT_EQ(*parsed, c.entries) << c.what;
    }
}

TEST(RadioPlaylist, RefusalsAndTheirTexts) {
    struct Case {
        const char* document;
        RadioPlaylistError error;
        std::string_view shown;
    };
    // A File1 with no address counts as no stream. An HLS tag decides the matter wherever it
    // stands and in either case: the last document is refused although a usable address comes
    // before the tag.
    const Case cases[] = {
        {"[playlist]\nFile1=\nTitle1=Nothing\n", RadioPlaylistError::NoStream, "the playlist names no stream"},
        {"#EXTM3U\n# just comments\n#EXTINF:-1,Lonely\n", RadioPlaylistError::NoStream, "the playlist names no stream"},
        {"", RadioPlaylistError::NoStream, "the playlist names no stream"},
        {"\xEF\xBB\xBF \r\n\r\n", RadioPlaylistError::NoStream, "the playlist names no stream"},
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n", RadioPlaylistError::HlsNotStation,
         "an HLS playlist, not a station"},
        {"#EXTM3U\nhttp://a/\n#ext-x-endlist\n", RadioPlaylistError::HlsNotStation, "an HLS playlist, not a station"},
    };
    for (const Case& c : cases) {
        const auto parsed = parse(c.document);
        // Stops before error() is asked of a result that holds a value.
        ASSERT_FALSE(parsed.has_value()) << c.document;
        EXPECT_EQ(parsed.error(), c.error) << c.document;
        EXPECT_EQ(error_text(parsed.error()), c.shown);
    }
}

// Station files as a user's other programs write them: made by python3 with a
// UTF-8 byte-order mark and Windows line ends, read back as bytes.
TEST(RadioPlaylist, FilesWrittenByOtherProgramsParse) {
    test::TempDir dir;
    const auto pls = dir.path() / "station.pls";
    const auto m3u = dir.path() / "station.m3u";
    // The newline argument makes python write each \n as a carriage return and line feed, and
    // utf-8-sig puts the bytes EF BB BF in front.
    ASSERT_TRUE(test::run_tool(
        {"python3", "-c",
         "import sys\n"
         "open(sys.argv[1], 'w', encoding='utf-8-sig', newline='\\r\\n').write("
         "'[playlist]\\nFile1=https://radio.example/ünï.mp3\\nTitle1=Radio Ünï\\nNumberOfEntries=1\\nVersion=2\\n')\n"
         "open(sys.argv[2], 'w', encoding='utf-8-sig', newline='\\r\\n').write("
         "'#EXTM3U\\n#EXTINF:-1,Radio Ünï\\nhttps://radio.example/ünï.mp3\\n')\n",
         pls.string(), m3u.string()}));
    for (const auto& file : {pls, m3u}) {
        const auto bytes = test::read_file(file);
        // Confirms that the mark really is in the file, so the parse below does cover it. The size
        // is checked first, which keeps bytes[0] in range.
        ASSERT_TRUE(bytes.size() > 3 && bytes[0] == 0xEF);
        const auto parsed = parse(std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(parsed.has_value()) << file;
        // Both formats must yield the same entry, with neither a carriage return nor the mark left
        // in it.
        EXPECT_EQ(*parsed, (Entries{{"https://radio.example/ünï.mp3", "Radio Ünï"}})) << file;
    }
}

TEST(RadioPlaylist, PlaylistAddressTest) {
    struct Case {
        std::string_view address;
        bool playlist;
    };
    // Only the end of the address counts, in upper or lower case. A query after the ending hides
    // it, and "m3u" needs its dot, while ".pls" alone is enough.
    const Case cases[] = {
        {"http://a/list.m3u", true},       {"http://a/LIST.M3U8", true},     {"http://a/x.Pls", true},
        {"http://a/list.m3u8?token=1", false}, {"http://a/stream.mp3", false}, {"http://a/m3u", false},
        {".pls", true},                    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(looks_like_playlist_url(c.address), c.playlist) << c.address;
}

TEST(RadioPlaylist, NumberedKeys) {
    struct Case {
        std::string_view key;
        std::optional<std::uint32_t> number;
    };
    // One plus sign and leading zeros are allowed; a minus, a space or a second plus is not.
    // 4294967295 is the largest number that fits, and the next one gives no number instead of
    // wrapping round to 0.
    const Case cases[] = {{"File1", 1},          {"FILE02", 2},           {"file+3", 3},     {"file", std::nullopt},
                          {"file+", std::nullopt}, {"file-1", std::nullopt}, {"file 1", std::nullopt},
                          {"file4294967295", 4294967295u}, {"file4294967296", std::nullopt}, {"fil1", std::nullopt},
                          {"file++1", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(numbered_key(c.key, "file"), c.number) << c.key;
}

}  // namespace
}  // namespace larkspin::radio_playlist

namespace larkspin::radio_playlist {
namespace {

TEST(PlaylistFileEntryRecord, KeysInOrderAndAMissingTitleIsNull) {
    // The title key stays in the record as null when there is no title.
    EXPECT_EQ(wire::to_json(PlaylistFileEntry{"http://a.test/live", std::nullopt}),
              R"({"url":"http://a.test/live","title":null})");
    EXPECT_EQ(wire::to_json(PlaylistFileEntry{"http://b.test/", "Jazz \"FM\""}),
              R"({"url":"http://b.test/","title":"Jazz \"FM\""})");
}

}  // namespace
}  // namespace larkspin::radio_playlist
