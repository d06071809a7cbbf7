// Station playlist files picked on disk: only their http(s) entries come back,
// titles clipped to 200 characters; anything that is not a small station
// playlist is refused with the user's words.
#include "app/radio/playlist_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/radio/station_entries.hpp"
#include "app/radio/station_messages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::radio {
namespace {

namespace fs = std::filesystem;
using radio_playlist::PlaylistFileEntry;

// The folder is a member, and gtest builds a new fixture object for each test, so names used in
// one test can't collide with those of the other. Within a single test, writing the same name
// twice replaces the first file.
class PlaylistFile : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path path = tmp.path() / name;
        // Binary mode keeps the bytes as given, including the stray 0xFF. The unnamed stream
        // closes at the end of this statement, so the file is complete before its path is handed
        // to the reader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir tmp;
};

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST_F(PlaylistFile, KeepsOnlyHttpEntriesTrimmedWithClippedTitles) {
    // 250 characters take 500 bytes in UTF-8, and the 200 that must survive take 400. A clip that
    // counted bytes would keep only 100 characters.
    const std::string long_title = repeated("é", 250);
    const std::string bom = "\xEF\xBB\xBF";
    // Entry 3 of the first list shows that a title is matched by its number, and that trimming
    // leaves the address's capitals alone. In the second, "Jazz" belongs to the address right
    // after it, so the later https entry has no title. In the third, the invalid byte 0xFF comes
    // back as U+FFFD.
    const struct {
        std::string name;
        std::string text;
        std::vector<PlaylistFileEntry> kept;
    } cases[] = {
        {"station.PLS",
         bom + "[playlist]\nFile1=rtsp://radio.example.com/live\nFile2=song.mp3\nFile3=  HTTP://Radio.Example.com/HQ  \n"
               "Title3=" + long_title + "\nFile4=/srv/local.mp3\nNumberOfEntries=4\n",
         {{"HTTP://Radio.Example.com/HQ", repeated("é", 200)}}},
        {"list.m3u", bom + "#EXTM3U\n#EXTINF:-1,Jazz\nhttp://jazz.example.com/live\nrelative/stream.mp3\n"
                           "file:///home/u/a.mp3\nhttps://rock.example.com/\n",
         {{"http://jazz.example.com/live", "Jazz"}, {"https://rock.example.com/", std::nullopt}}},
        {"list.m3u8", "#EXTM3U\n#EXTINF:-1,Br\xFFken\nhttp://a.example.com/\n",
         {{"http://a.example.com/", "Br\xEF\xBF\xBDken"}}},
    };
    for (const auto& c : cases) {
        auto read = read_playlist_file(write(c.name, c.text));
        ASSERT_TRUE(read.has_value()) << c.name << ": " << read.error().to_string();
        EXPECT_EQ(*read, c.kept) << c.name;
    }
}

TEST_F(PlaylistFile, RefusalsInTheUsersWords) {
    const std::string one_entry = "#EXTM3U\nhttp://a.example.com/\n";
    // Blank lines add no entries, so the 30 bytes of one_entry can be padded to exactly
    // kPlaylistFileMaxBytes. That size is still accepted; the "big.m3u" case adds one newline and
    // is refused.
    const std::string exact = one_entry + std::string(kPlaylistFileMaxBytes - one_entry.size(), '\n');
    ASSERT_TRUE(read_playlist_file(write("exact.m3u", exact)).has_value());

    fs::create_directory(tmp.path() / "folder.m3u");
    // The link's target holds a readable list and the link's own name ends in .m3u, so neither
    // content nor that name explains the refusal.
    fs::create_symlink(write("notes.txt", one_entry), tmp.path() / "link.m3u");
    const struct {
        fs::path path;
        std::string error;
    } cases[] = {
        {write("big.m3u", exact + "\n"), "radio: no stream: the file is too large to be a station playlist"},
        {write("notes2.txt", one_entry), "radio: no stream: not a station playlist file"},
        {write("station.pls.bak", one_entry), "radio: no stream: not a station playlist file"},
        {tmp.path() / "link.m3u", "radio: no stream: not a station playlist file"},
        {tmp.path() / "folder.m3u", "radio: no stream: not a station playlist file"},
        {write("live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nseg1.ts\n"),
         "radio: hls: an HLS playlist, not a station"},
        {write("empty.pls", "[playlist]\nNumberOfEntries=0\n"), "radio: no stream: the playlist names no stream"},
        {write("local.m3u", "#EXTM3U\n/music/a.mp3\nrtsp://x.example.com/\n"),
         "radio: no stream: the playlist names no http(s) stream"},
    };
    for (const auto& c : cases) {
        auto read = read_playlist_file(c.path);
        ASSERT_FALSE(read.has_value()) << c.path;
        EXPECT_EQ(read.error().to_string(), c.error) << c.path;
    }
    EXPECT_EQ(no_stream_error().to_string(), "radio: no stream: the playlist names no http(s) stream");
    // An accepted ending on a path that doesn't exist gives an io error, not one of the radio
    // refusals. Only the prefix is compared.
    auto missing = read_playlist_file(tmp.path() / "gone.m3u");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().to_string().starts_with("io error: ")) << missing.error().to_string();
}

TEST(ClipTitle, CountsCharactersNotBytes) {
    EXPECT_EQ(clip_title(repeated("ab", 100)), repeated("ab", 100));
    // Each of these characters takes three bytes, so 603 bytes become 600: the cut falls between
    // characters.
    EXPECT_EQ(clip_title(repeated("日", 201)), repeated("日", 200));
    EXPECT_EQ(clip_title(""), "");
}

}  // namespace
}  // namespace larkspin::radio
