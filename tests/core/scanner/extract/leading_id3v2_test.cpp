// The leading ID3v2 tag of raw AAC (ADTS) streams made by ffmpeg, written by
// every kind of edit, the rating and the synced-lyrics pass, and the stray one
// ahead of Monkey's Audio streams made by Debian's Java encoder turned into
// their APEv2 tag. mutagen reads the tags back; ffmpeg's digests and the bytes
// beside the tag prove the audio unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/scanner/extract/rating_tags.hpp"
#include "core/scanner/extract/synced_lyrics_tags.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_output.hpp"

namespace larkspin::scanner::extract {
namespace {

namespace fs = std::filesystem;
using T = tagio::TagField;

// Hashes the packets as stored, without decoding (-c copy), so a change to the encoded bytes shows
// even if it would decode to the same samples.
std::string leading_packets_md5(const fs::path& file) {
    return test::tool_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-c", "copy", "-f", "md5", "-"});
}

// Hashes the decoded samples instead. The Monkey's Audio test needs this, because the packets of
// such a file can take in the tags behind the audio.
std::string leading_decoded_md5(const fs::path& file) {
    return test::tool_output({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:a", "-f", "md5", "-"});
}

// What mutagen reads from the file's ID3v2 tag (or its APEv2 tag), one
// "key=value" line per item, in mutagen's order.
std::string leading_mutagen_items(const fs::path& file, const std::string& reader) {
    // Values that do not print well are reduced to something comparable: a rating frame to its
    // number, a picture to its MIME type, a binary APEv2 item to the word "binary". The keys are
    // sorted, so the expected texts in the tests have to list their lines in that order.
    const std::string script = "import sys, mutagen.id3, mutagen.apev2\n"
                               "t = " + reader + "(sys.argv[1])\n"
                               "for k in sorted(t.keys()):\n"
                               "    v = t[k]\n"
                               "    if k.startswith('POPM'): v = v.rating\n"
                               "    elif k.startswith('APIC'): v = v.mime\n"
                               "    elif getattr(v, 'kind', 0) == 1: v = 'binary'\n"
                               "    print(f'{k}={v}')\n";
    return test::tool_output({"/usr/bin/python3", "-c", script, file.string()});
}

std::string leading_id3_items(const fs::path& file) { return leading_mutagen_items(file, "mutagen.id3.ID3"); }

// The stream with the bytes of its leading ID3v2 tag cut off.
std::vector<std::uint8_t> leading_cut_off(const fs::path& file) {
    auto bytes = test::read_file(file);
    // A file too short for the 10-byte tag header, or one that does not start with "ID3", comes
    // back whole. That lets a test compare the result with the untagged stream whether or not a
    // tag is there.
    if (bytes.size() < 10 || !std::equal(bytes.begin(), bytes.begin() + 3, "ID3")) return bytes;
    // The tag size is stored as four bytes of 7 bits each and leaves out the 10-byte header. Size
    // bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so 267 bytes are cut from the front.
    const std::size_t size = (std::size_t{bytes[6]} << 21) | (std::size_t{bytes[7]} << 14) |
                             (std::size_t{bytes[8]} << 7) | bytes[9];
    bytes.erase(bytes.begin(), bytes.begin() + 10 + static_cast<std::ptrdiff_t>(size));
    return bytes;
}

// Looks for the extension of the temporary copies, so a test can prove that a rewrite left none of
// them next to the file.
bool leading_has_temp_copies(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".ls-tmp") return true;
    return false;
}

const std::vector<std::uint8_t> kLeadingPng = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                        'I', 'H', 'D', 'R', 0, 0, 0, 4, 0, 0, 0, 2, 8, 2, 0, 0, 0};

TEST(LeadingId3v2, AnAdtsStreamTakesEveryEditInItsTagAndKeepsEveryOtherByte) {
    test::TempDir dir;
    const fs::path aac = dir.path() / "song.aac";
    // An APEv2 tag closes the stream, as some taggers leave one.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.4", "-c:a", "aac",
                                "-metadata", "title=Old", "-write_apetag", "1", "-f", "adts", aac.string()}));
    const auto stream = test::read_file(aac);
    // The test depends on a stream that starts without a tag: only then can the bytes behind the
    // later tag be compared with the whole of this first reading.
    ASSERT_NE(stream[0], 'I') << "ffmpeg wrote no ID3v2 tag";
    const std::string md5 = leading_packets_md5(aac);
    ASSERT_FALSE(md5.empty());

    // The result has two layers. The outer one says whether the call failed; the inner bool says
    // whether the tag was written in place. False means that nothing was touched and the caller
    // has to take the other route, as apply_edit_to_file does below.
    auto untagged = write_aac_id3v2(aac, tagio::FieldsEdit{{{T::Title, "New Title"}}, {}});
    ASSERT_TRUE(untagged) << untagged.error();
    EXPECT_FALSE(*untagged) << "a stream without a tag is left to the rewrite";
    EXPECT_EQ(test::read_file(aac), stream);
    ASSERT_TRUE(apply_edit_to_file(aac, tagio::FieldsEdit{{{T::Title, "New Title"}, {T::Artist, "Alice"}}, {}}));
    EXPECT_EQ(leading_id3_items(aac), "TIT2=New Title\nTPE1=Alice\n");
    EXPECT_EQ(leading_cut_off(aac), stream) << "the frames and the APEv2 tag come out byte for byte";

    // The new tag has room: the next edits are written over it in place.
    const auto size = fs::file_size(aac);
    // The inode tells the two routes apart: writing over the tag keeps it, while putting a new
    // copy in the file's place would change it. An unchanged size alone would not prove an
    // in-place write.
    struct stat before {};
    ::stat(aac.c_str(), &before);
    ASSERT_TRUE(write_rating(aac, std::uint8_t{200}));
    ASSERT_TRUE(apply_edit_to_file(aac, tagio::LyricsEdit{tagio::LyricsTagValue::Text, "la la"}));
    // Calling the in-place writer directly with the lyrics the tag already holds shows that it
    // takes the job itself and reports true, instead of handing it to the rewrite.
    auto again = write_aac_id3v2(aac, tagio::LyricsEdit{tagio::LyricsTagValue::Text, "la la"});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(*again) << "written over the tag in place";
    struct stat after {};
    ::stat(aac.c_str(), &after);
    EXPECT_EQ(fs::file_size(aac), size);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ASSERT_TRUE(apply_edit_to_file(aac, tagio::CoverEdit{kLeadingPng, "image/png"}));
    // All the edits so far have to be in one tag: the title and artist from the first, then the
    // rating, the lyrics and the picture. An edit that rebuilt the tag from its own values alone
    // would lose the others.
    EXPECT_EQ(leading_id3_items(aac), "APIC:=image/png\nPOPM:=200\nTIT2=New Title\nTPE1=Alice\nUSLT::und=la la\n");
    EXPECT_EQ(read_rating(aac).value(), std::optional<std::uint8_t>(200));

    ASSERT_TRUE(rewrite_synced_lyrics(aac, tags::Container::Aac, "[00:01.00]la"));
    EXPECT_NE(leading_id3_items(aac).find("TXXX:SYNCEDLYRICS=[00:01.00]la\n"), std::string::npos) << leading_id3_items(aac);
    // Passing no text removes the synced-lyrics frame again.
    ASSERT_TRUE(rewrite_synced_lyrics(aac, tags::Container::Aac, std::nullopt));
    EXPECT_EQ(leading_id3_items(aac).find("SYNCEDLYRICS"), std::string::npos);

    ASSERT_TRUE(write_rating(aac, std::nullopt));
    EXPECT_EQ(read_rating(aac).value(), std::optional<std::uint8_t>());
    // After every kind of edit, everything behind the tag, the closing APEv2 tag included, still
    // equals the first stream byte for byte.
    EXPECT_EQ(leading_cut_off(aac), stream);
    EXPECT_EQ(leading_packets_md5(aac), md5);
    EXPECT_FALSE(leading_has_temp_copies(dir.path()));
}

TEST(LeadingId3v2, AStreamWithoutATagGainsNoneFromTheSyncedPassAndLosesAnEmptiedOne) {
    test::TempDir dir;
    const fs::path aac = dir.path() / "song.aac";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-c:a", "aac",
                                "-f", "adts", aac.string()}));
    const auto stream = test::read_file(aac);
    ASSERT_TRUE(rewrite_synced_lyrics(aac, tags::Container::Aac, "[00:01.00]la"));
    EXPECT_EQ(test::read_file(aac), stream) << "the synced pass needs an ID3v2 tag and never makes one";

    ASSERT_TRUE(apply_edit_to_file(aac, tagio::FieldsEdit{{{T::Title, "Only"}}, {}}));
    // A blank value removes its field. The title was the only frame, so the tag ends up empty and
    // the file has to return to exactly its untagged bytes.
    ASSERT_TRUE(apply_edit_to_file(aac, tagio::FieldsEdit{{{T::Title, ""}}, {}}));
    EXPECT_EQ(test::read_file(aac), stream) << "a tag left without frames is taken out";
}

// Runs the same ID3v2 tag through two situations, with and without an APEv2 tag already in the
// file, and checks which values end up in the APEv2 tag.
TEST(LeadingId3v2, AnApeFilesId3TagBecomesItsApeTagAndLeavesTheFile) {
    test::TempDir dir;
    const fs::path wav = dir.path() / "plain.wav";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=duration=0.3", "-ac", "2",
                                "-c:a", "pcm_s16le", wav.string()}));
    struct Case {
        const char* name;
        bool with_ape;
        std::string expected;
    };
    // Without an APEv2 tag the ID3v2 title, artist and picture move over, and the album from the
    // edit joins them. With one, its own title wins and nothing is merged: neither the artist Bob
    // nor the picture shows up in the second expected text.
    const std::vector<Case> cases = {
        {"id3-only.ape", false, "ALBUM=The Album\nARTIST=Bob\nCover Art (Front)=binary\nTITLE=Old\n"},
        {"both.ape", true, "ALBUM=The Album\nTitle=Kept\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path ape = dir.path() / c.name;
        ASSERT_TRUE(test::run_tool({"java", "-jar", "/usr/share/java/jmac.jar", "c2000", wav.string(), ape.string()}));
        // The demuxer's last packet runs to the end of the file, tags included, so
        // the decoded samples are compared here; the bytes are compared below.
        const std::string md5 = leading_decoded_md5(ape);
        // Read before the script adds any tag, so these bytes are the plain audio file that the
        // edited one has to start with.
        const auto bare = test::read_file(ape);
        std::string script = "import sys, mutagen.id3, mutagen.apev2\n"
                             "t = mutagen.id3.ID3()\n"
                             "t.add(mutagen.id3.TIT2(encoding=3, text='Old'))\n"
                             "t.add(mutagen.id3.TPE1(encoding=3, text='Bob'))\n"
                             "t.add(mutagen.id3.APIC(encoding=3, mime='image/png', type=3, desc='', data=b'png'))\n"
                             "t.save(sys.argv[1])\n";
        if (c.with_ape) script += "a = mutagen.apev2.APEv2()\na['Title'] = 'Kept'\na.save(sys.argv[1])\n";
        ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c", script, ape.string()}));

        ASSERT_TRUE(apply_edit_to_file(ape, tagio::FieldsEdit{{{T::Album, "The Album"}}, {}}));
        EXPECT_EQ(leading_mutagen_items(ape, "mutagen.apev2.APEv2"), c.expected);
        const auto bytes = test::read_file(ape);
        ASSERT_GT(bytes.size(), bare.size());
        // The edited file must begin with the complete untagged file. An ID3v2 tag still in front
        // would shift every byte, and the APEv2 tag can only follow behind.
        EXPECT_TRUE(std::equal(bare.begin(), bare.end(), bytes.begin())) << "no ID3v2 tag is left ahead of the audio";
        EXPECT_EQ(leading_decoded_md5(ape), md5);

        ASSERT_TRUE(write_rating(ape, std::uint8_t{255}));
        // In an APEv2 tag the rating is stored as a percentage, so the highest byte, 255, reads
        // back as 100.
        EXPECT_NE(leading_mutagen_items(ape, "mutagen.apev2.APEv2").find("RATING=100\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace larkspin::scanner::extract
