#include "core/scanner/extract/local_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/hash/blake3.hpp"
#include "core/scanner/extract/tagged_record.hpp"
#include "core/scanner/tags/file_tags.hpp"
#include "support/byte_files.hpp"
#include "support/damaged_m4a.hpp"
#include "support/damaged_wavpack.hpp"
#include "support/id3v2_tags.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"
#include "support/log_value.hpp"
#include "core/scanner/record/record_fixtures.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;

class LocalFileTest : public ::testing::Test {
protected:
    fs::path files = record_fixtures::folder();
    test::TempDir artwork;
    ScanStats stats;

    tl::expected<ExtractedTrack, std::string> read(const fs::path& relative) {
        return read_local_file(files / relative, artwork.path(), stats);
    }
};

TEST_F(LocalFileTest, TaggedFileGivesEveryFieldTheScanStores) {
    const auto record = read("tagged.mp3");
    ASSERT_TRUE(record) << record.error();

    EXPECT_EQ(record->title, "Morning Song");
    EXPECT_FALSE(record->title_from_filename);
    EXPECT_FALSE(record->tags_unreadable);
    // The ARTISTS list names more artists than the single artist frame, so it wins,
    // and the two ids pair with its two names.
    EXPECT_EQ(record->artist, "Alice; Bob");
    EXPECT_EQ(record->artist_mbids, (std::vector<std::string>{"0383dadf-2a4e-4d10-a46a-e9e041da8eb3",
                                                              "a74b1b7f-71a5-4011-9441-d0b5e4122711"}));
    EXPECT_EQ(record->album, "Summer Songs");
    EXPECT_EQ(record->album_artist, "The Band");
    EXPECT_EQ(record->album_artist_mbid, "5b11f4ce-a62d-471e-81fc-a69a8278c7da");
    EXPECT_EQ(record->genres, (std::vector<std::string>{"Rock", "Pop"}));
    EXPECT_TRUE(record->compilation);
    EXPECT_EQ(record->rating, 196);
    EXPECT_EQ(record->year, 2019);
    EXPECT_EQ(record->track_number, 3u);
    EXPECT_EQ(record->disc_number, 1u);
    EXPECT_EQ(record->musical_key, "Am");
    ASSERT_TRUE(record->rg_track_gain_db);
    EXPECT_DOUBLE_EQ(*record->rg_track_gain_db, -6.5);
    ASSERT_TRUE(record->rg_track_peak);
    EXPECT_DOUBLE_EQ(*record->rg_track_peak, 0.988);
    EXPECT_FALSE(record->rg_album_gain_db);

    EXPECT_EQ(record->codec, "MP3");
    EXPECT_EQ(record->sample_rate, 44'100u);
    EXPECT_EQ(record->channels, 2u);
    EXPECT_NEAR(static_cast<double>(record->duration_ms), 1000.0, 80.0);

    ASSERT_TRUE(record->extra_tags);
    EXPECT_EQ(*record->extra_tags, (std::vector<std::pair<std::string, std::string>>{{"RIP SOURCE", "CD"}}));

    // The cover declared as JPEG holds PNG bytes: the content decides the format.
    ASSERT_TRUE(record->artwork);
    EXPECT_EQ(record->artwork->format, "png");
    EXPECT_EQ(record->artwork->source, ArtworkSource::Embedded);
    EXPECT_TRUE(fs::exists(artwork.path() / (record->artwork->hash + ".png")));

    EXPECT_EQ(record->file_path, (files / "tagged.mp3").string());
    EXPECT_EQ(record->file_size, fs::file_size(files / "tagged.mp3"));
    EXPECT_EQ(record->file_hash.size(), 64u);
    EXPECT_GT(record->file_modified, 1'500'000'000'000);
    EXPECT_GT(stats.hash_us.load() + stats.tag_us.load(), 0u);
}

TEST_F(LocalFileTest, FileWithoutTagsIsTitledByItsNameAndTakesTheFolderCover) {
    const auto plain = read("untagged.flac");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->title, "untagged");
    EXPECT_TRUE(plain->title_from_filename);
    EXPECT_FALSE(plain->tags_unreadable);
    EXPECT_FALSE(plain->artist);
    EXPECT_TRUE(plain->genres.empty());
    EXPECT_FALSE(plain->artwork);
    EXPECT_EQ(plain->codec, "FLAC");
    EXPECT_EQ(plain->bit_depth, 16);

    const auto covered = read("covered/track.flac");
    ASSERT_TRUE(covered) << covered.error();
    ASSERT_TRUE(covered->artwork);
    EXPECT_EQ(covered->artwork->source, ArtworkSource::Folder);
    EXPECT_EQ(covered->artwork->format, "png");
}

TEST_F(LocalFileTest, UnreadableTagsOverAWholeStreamListTheFileFromTheStream) {
    // Its first "ilst" item is malformed; its audio atoms are whole.
    const fs::path file = artwork.path() / "broken.m4a";
    fs::copy_file(test::damaged_m4a_folder() / "damaged_aac_ilst_seven.m4a", file);
    const std::string warning =
        "larkspin_lib::commands::scan::extract: tags unreadable; listing the file from its audio stream";
    const std::size_t warned = test::LogCapture::instance().count(warning);

    const auto record = read_local_file(file, artwork.path(), stats);
    ASSERT_TRUE(record) << record.error();
    EXPECT_TRUE(record->tags_unreadable);
    EXPECT_TRUE(record->title_from_filename);
    EXPECT_EQ(record->title, "broken");
    EXPECT_GT(record->duration_ms, 2900u);
    EXPECT_LT(record->duration_ms, 3100u);
    EXPECT_FALSE(record->extra_tags);
    EXPECT_EQ(record->file_size, fs::file_size(file));
    EXPECT_EQ(record->file_hash.size(), 64u);
    EXPECT_EQ(test::LogCapture::instance().count(warning), warned + 1);
    EXPECT_EQ(test::LogCapture::instance().count(warning + " path=" + test::log_value(file.string())), 1u);
}

TEST_F(LocalFileTest, DsfFileIsReadByTheProgramsOwnReader) {
    const auto record = read("song.DSF");
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->codec, "DSD128");
    EXPECT_EQ(record->bit_depth, 1);
    EXPECT_EQ(record->sample_rate, 5'644'800u);
    EXPECT_EQ(record->channels, 2u);
    EXPECT_EQ(record->title, "song");
    ASSERT_TRUE(record->extra_tags);
    EXPECT_TRUE(record->extra_tags->empty());
    EXPECT_FALSE(record->rg_track_gain_db);
}

// A WavPack file whose header gives no length (and a rate of 44.1 kHz against
// the 44 kHz its stream carries): the program's own reader reads the stream, and
// its length, rate, depth and channels are what is stored, not the header's.
TEST_F(LocalFileTest, AWavPackHeaderWithoutALengthGivesWayToTheOwnReader) {
    const auto record = read_local_file(test::damaged_wavpack_folder() / "header_without_length.wv", artwork.path(), stats);
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->codec, "WavPack");
    EXPECT_EQ(record->duration_ms, test::damaged_wavpack_whole_ms());
    EXPECT_EQ(record->sample_rate, 44'000u);
    EXPECT_EQ(record->bit_depth, 16);
    EXPECT_EQ(record->channels, 2u);
}

TEST_F(LocalFileTest, BadFilesGiveAClearErrorOrAnHonestRecordAndNeverStopTheCaller) {
    struct Case {
        const char* file;
        const char* error_prefix;  // nullptr: listed
    };
    const Case cases[] = {
        {"bad/empty.mp3", "tag reader: "},
        {"bad/truncated.flac", "the file holds no audio track"},
        {"bad/folder.mp3", "hash: "},
        {"bad/noise.m4a", "tag reader: "},
        {"bad/missing.ogg", "metadata: "},
        {"bad/really_mp3.flac", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto result = read(c.file);
        if (c.error_prefix == nullptr) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->codec, "MP3");  // the content decides, not the name
            EXPECT_EQ(result->title, "Morning Song");
        } else {
            ASSERT_FALSE(result);
            EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << result.error();
            // A prefix that ends in ": " is followed by the reason.
            if (std::string_view(c.error_prefix).ends_with(": ")) {
                EXPECT_GT(result.error().size(), std::string_view(c.error_prefix).size()) << "the reason is given";
            }
        }
    }
}

// A file that holds no audio is given up on after a bounded span: its cost does
// not grow with its size. Each shape is read at 8 and at 24 MiB; the larger one
// may read no more than the smaller one and a little. A scan once read such
// files whole, several times over (an MP3 of random bytes with a stray ID3v2
// header took 15 s at 32 MiB, "fLaC" and 1 GiB of zeros 5 s).
TEST_F(LocalFileTest, AFileOfJunkCostsABoundedReadWhateverItsSize) {
    struct Case {
        const char* name;
        std::string head;
        bool random;
        std::uint64_t mark_at = 0;
        std::string mark;
    };
    const Case cases[] = {
        {"random.mp3", "", true, 712'302, std::string("ID3\x69\x9c\x34\x75\xc9\x04\xae", 10)},
        {"zeros.flac", "fLaC", false},
    };
    constexpr std::uint64_t kMiB = 1024 * 1024;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t read_bytes[2] = {};
        const std::uint64_t sizes[2] = {8 * kMiB, 24 * kMiB};
        for (int i = 0; i < 2; ++i) {
            const fs::path file = artwork.path() / (std::to_string(i) + c.name);
            ASSERT_TRUE(test::write_junk_file(file, sizes[i], c.head, c.random, c.mark_at, c.mark));
            const std::uint64_t before = test::bytes_read_so_far();
            const auto record = read_local_file(file, artwork.path(), stats);
            read_bytes[i] = test::bytes_read_so_far() - before;
            EXPECT_FALSE(record) << "a record from junk";
            fs::remove(file);
        }
        EXPECT_LT(read_bytes[1], read_bytes[0] + kMiB)
            << read_bytes[0] / 1024 << " KiB read at 8 MiB, " << read_bytes[1] / 1024 << " KiB at 24 MiB";
    }
}

// Legacy GBK text in Latin-1 frames: the fields get the repaired text, the custom
// tags keep what the file holds, for a file read from memory and one too large
// for that.
TEST_F(LocalFileTest, CustomTagsAreTheFilesOwnTextsNotTheRepairedOnes) {
    namespace id3 = test::id3v2;
    const std::string title = "\xd6\xd0\xce\xc4\xb8\xe8\xc7\xfa\xb5\xc4\xb1\xea\xcc\xe2";  // 中文歌曲的标题
    const std::string artist = "\xcd\xf5\xb7\xc6";                                                  // 王菲
    const std::string note = "\xd0\xc4\xc7\xe9\xba\xdc\xba\xc3";                                  // 心情很好
    std::string note_as_read;  // each byte as the character of that number
    for (const unsigned char c : note) {
        note_as_read.push_back(static_cast<char>(0xC0 | (c >> 6)));
        note_as_read.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    // The fixture's audio without its ID3v2 tag (ten header bytes and a syncsafe size).
    const auto tagged = test::read_file(files / "mix" / "0.mp3");
    ASSERT_GT(tagged.size(), 10u);
    const std::size_t tag_size = 10 + ((tagged[6] & 0x7Fu) << 21 | (tagged[7] & 0x7Fu) << 14 |
                                       (tagged[8] & 0x7Fu) << 7 | (tagged[9] & 0x7Fu));
    const id3::Bytes audio(tagged.begin() + static_cast<std::ptrdiff_t>(tag_size), tagged.end());

    for (const std::size_t padding : {std::size_t{0}, std::size_t{3'000'000}}) {
        SCOPED_TRACE(padding);
        std::vector<id3::Bytes> frames{
            id3::frame(3, "TIT2", id3::text_content(title)),
            id3::frame(3, "TPE1", id3::text_content(artist)),
            id3::frame(3, "TXXX", id3::text_content(std::string("RIP NOTE") + '\0' + note)),
        };
        if (padding != 0) frames.push_back(id3::frame(3, "PRIV", id3::Bytes(padding, 0x11)));
        id3::Bytes bytes = id3::tag(3, 0, id3::concat(frames));
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        const fs::path file = artwork.path() / ("legacy" + std::to_string(padding) + ".mp3");
        test::write_file(file, bytes);

        const auto record = read_local_file(file, artwork.path(), stats);
        ASSERT_TRUE(record) << record.error();
        EXPECT_EQ(record->title, "中文歌曲的标题");
        EXPECT_EQ(record->artist, "王菲");
        ASSERT_TRUE(record->extra_tags);
        EXPECT_EQ(*record->extra_tags, (std::vector<std::pair<std::string, std::string>>{{"RIP NOTE", note_as_read}}));
    }
}

TEST(TitleFromFileName, StemOrUnknown) {
    EXPECT_EQ(title_from_file_name("/m/01 Intro.flac"), "01 Intro");
    EXPECT_EQ(title_from_file_name("/m/.flac"), ".flac");
    EXPECT_EQ(title_from_file_name("/m/\xFF\xFE.flac"), "Unknown");
    EXPECT_EQ(title_from_file_name("/m/"), "Unknown");
}

TEST(TaggedRecord, TagFieldRulesOnAHandBuiltTag) {
    FileTags file;
    file.type = FileType::Flac;
    Tag tag;
    tag.kind = TagKind::VorbisComments;
    const auto add = [&tag](ItemField field, std::string key, std::string text) {
        tag.items.push_back(TagItem{field, std::move(key), ItemText{std::move(text)}});
    };
    add(ItemField::TrackTitle, "TITLE", "");
    add(ItemField::TrackNumber, "TRACKNUMBER", "3/12");
    add(ItemField::DiscNumber, "DISCNUMBER", "+2");
    add(ItemField::Year, "YEAR", "1999");
    add(ItemField::TrackArtist, "ARTIST", "A");
    add(ItemField::TrackArtist, "ARTIST", "B");
    add(ItemField::TrackArtists, "ARTISTS", "A");
    add(ItemField::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", "0383dadf-2a4e-4d10-a46a-e9e041da8eb3");
    add(ItemField::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", "a74b1b7f-71a5-4011-9441-d0b5e4122711");
    add(ItemField::MusicBrainzArtistId, "MUSICBRAINZ_ARTISTID", "5b11f4ce-a62d-471e-81fc-a69a8278c7da");
    add(ItemField::Popularimeter, "RATING", "80");
    add(ItemField::Unknown, "R128_TRACK_GAIN", "-512");
    file.tags.push_back(tag);
    file.properties.duration_ms = 1234;
    file.properties.channels = 0;  // a reader that could not tell

    test::TempDir artwork;
    RecordContext context;
    context.artwork_folder = artwork.path();
    const auto record = record_from_tags("/nowhere/x.flac", file, context);
    // An empty title item is a title, not a missing one.
    EXPECT_EQ(record.title, "");
    EXPECT_FALSE(record.title_from_filename);
    EXPECT_FALSE(record.track_number);
    EXPECT_EQ(record.disc_number, 2u);
    EXPECT_EQ(record.year, 1999);
    // Two artist values against one ARTISTS value: the artist field wins; three ids
    // for two names pair with none.
    EXPECT_EQ(record.artist, "A; B");
    EXPECT_TRUE(record.artist_mbids.empty());
    EXPECT_EQ(record.rating, 204);
    ASSERT_TRUE(record.rg_track_gain_db);
    EXPECT_DOUBLE_EQ(*record.rg_track_gain_db, 3.0);
    EXPECT_EQ(record.duration_ms, 1234u);
    EXPECT_FALSE(record.channels);
    // The custom tags are read from the file itself, and there is no file here:
    // none are read, and the tag's own rating stands.
    EXPECT_FALSE(record.extra_tags);
}

TEST(TaggedRecord, NetworkFilesTakeTheirFolderCoverFromTheMemoOnce) {
    FileTags file;
    file.type = FileType::Flac;
    netlib::folder_memo::Memo memo;
    int computed = 0;
    RecordContext context;
    context.folder_memo = &memo;
    context.folder_cover = [&](std::string_view) -> std::optional<netlib::folder_memo::FolderResult> {
        ++computed;
        return netlib::folder_memo::FolderResult{"abc", "jpg", false};
    };
    const auto first = record_from_tags("lsnet://nas/A/1.flac", file, context);
    const auto second = record_from_tags("lsnet://nas/A/2.flac", file, context);
    EXPECT_EQ(computed, 1);
    ASSERT_TRUE(first.artwork);
    EXPECT_EQ(first.artwork, second.artwork);
    EXPECT_EQ(first.artwork->source, ArtworkSource::Folder);
    EXPECT_EQ(first.title, "1");
}

}  // namespace
}  // namespace larkspin::scanner::extract
