// The tag workshop's current values: DSF files from their ID3v2 block, written by
// an independent tagger; DSDIFF refused; other files through the general reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/json_value.hpp"

#include "core/scanner/extract/workshop_fields.hpp"
#include "core/scanner/mutagen_script.hpp"
#include "support/audio_fixture.hpp"
#include "support/byte_files.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::tag_workshop {
namespace {

namespace fs = std::filesystem;
namespace ms = test::mutagen_script;

// The map by key, so a failure shows the workshop's own names.
std::map<std::string, std::string> by_key(const FieldMap& fields) {
    std::map<std::string, std::string> out;
    for (const auto& [field, text] : fields) out.emplace(std::string(tagio::tag_field_key(field)), text);
    return out;
}

// With no frames the tagging step is skipped, which gives a DSF file that has no ID3v2 block.
fs::path tagged_dsf(const fs::path& dir, const std::string& name, const ms::Tags& frames) {
    const auto path = dir / name;
    ms::make_dsf(path);
    if (!frames.empty()) ms::tag(path, frames);
    return path;
}

// mutagen's script has no "UFID" key; the recording ids are written here.
void add_recording_ufids(const fs::path& path) {
    // The script adds to the tag already in the file, so the path must have been tagged before.
    // The second UFID, under another owner, must not turn up as the recording id.
    const std::string code =
        "import sys\nfrom mutagen import id3, dsf\nf = dsf.DSF(sys.argv[1])\n"
        "f.tags.add(id3.UFID(owner='http://musicbrainz.org', data=b'8F3C1A2B-0000-4000-8000-000000000001'))\n"
        "f.tags.add(id3.UFID(owner='http://example.org', data=b'not-this-one'))\nf.save()\n";
    // A failed ASSERT leaves only this helper, not the test that called it, which then goes on to
    // its own checks.
    ASSERT_TRUE(test::run_tool({"/usr/bin/python3", "-c", code, path.string()}));
}

// A missing, blank or zero value leaves the field's earlier text in place instead of erasing it,
// while a usable one overwrites it. Text is trimmed, and a number loses its leading zeros, so "07"
// is stored as "7".
TEST(TagWorkshopFields, SetNormalisedValueStoresOnlyWhatNormalisesToText) {
    FieldMap fields{{TagField::Title, "kept"}, {TagField::TrackNumber, "4"}};
    set_normalised_value(fields, TagField::Title, std::nullopt);
    set_normalised_value(fields, TagField::Title, "   ");
    set_normalised_value(fields, TagField::TrackNumber, "0");
    EXPECT_EQ(by_key(fields), (std::map<std::string, std::string>{{"title", "kept"}, {"track_number", "4"}}));
    set_normalised_value(fields, TagField::Title, "  New  ");
    set_normalised_value(fields, TagField::TrackNumber, "07");
    EXPECT_EQ(by_key(fields), (std::map<std::string, std::string>{{"title", "New"}, {"track_number", "7"}}));
}

// Several rules meet in one file. Two TPE1 values join as "Ann; Bo", "03/12" gives track 3 of 12,
// and "rock" is dropped as a repeat of "Rock", whose spelling came first. Artist ids are collected
// from both TXXX spellings, split at the slash and lower-cased.
TEST(TagWorkshopFields, AFullDsfTagGivesTheSeventeenFields) {
    test::TempDir dir;
    const auto path = tagged_dsf(dir.path(), "full.dsf",
                                 {{"TIT2", {"  Night Drive  "}},
                                  {"TPE1", {"Ann", "Bo"}},
                                  {"TALB", {"Roads"}},
                                  {"TPE2", {"Various"}},
                                  {"TDRC", {"2019-05-01"}},
                                  {"TRCK", {"03/12"}},
                                  {"TPOS", {"1/2"}},
                                  {"TCON", {"Rock", "rock", "Jazz"}},
                                  {"TCOM", {"Cee"}},
                                  {"TXXX:MusicBrainz Album Id", {"AAAAAAAA-0000-4000-8000-000000000001"}},
                                  {"TXXX:MusicBrainz Release Group Id", {"AAAAAAAA-0000-4000-8000-000000000002"}},
                                  {"TXXX:MusicBrainz Release Track Id", {"AAAAAAAA-0000-4000-8000-000000000003"}},
                                  {"TXXX:MusicBrainz Artist Id", {"a1/b2"}},
                                  {"TXXX:MUSICBRAINZ ARTIST ID", {"C3"}},
                                  {"TXXX:MusicBrainz Album Artist Id", {"AAAAAAAA-0000-4000-8000-000000000004"}}});
    // This has to follow the tagging, since it extends that block. The recording id is the one
    // MusicBrainz id taken from a UFID frame; the other five come from TXXX.
    add_recording_ufids(path);

    auto fields = read_fields(path);
    ASSERT_TRUE(fields) << fields.error();
    const std::map<std::string, std::string> expected{
        {"title", "Night Drive"},
        {"artist", "Ann; Bo"},
        {"album", "Roads"},
        {"album_artist", "Various"},
        {"year", "2019"},
        {"track_number", "3"},
        {"track_total", "12"},
        {"disc_number", "1"},
        {"disc_total", "2"},
        {"genre", "Rock; Jazz"},
        {"composer", "Cee"},
        {"mb_release_id", "aaaaaaaa-0000-4000-8000-000000000001"},
        {"mb_release_group_id", "aaaaaaaa-0000-4000-8000-000000000002"},
        {"mb_recording_id", "8f3c1a2b-0000-4000-8000-000000000001"},
        {"mb_release_track_id", "aaaaaaaa-0000-4000-8000-000000000003"},
        // mutagen writes the frames sorted by key, so the capitalised one comes first.
        {"mb_artist_id", "c3; a1; b2"},
        {"mb_album_artist_id", "aaaaaaaa-0000-4000-8000-000000000004"},
    };
    // Comparing whole maps also catches a field that should not be there. by_key sorts by key text
    // and so loses the field order, which is why the two ends of the original map are checked
    // separately.
    EXPECT_EQ(by_key(*fields), expected);
    // The map runs in field order.
    EXPECT_EQ(fields->begin()->first, TagField::Title);
    EXPECT_EQ(fields->rbegin()->first, TagField::MbAlbumArtistId);
}

// A number is digits, with an optional leading plus; a space, a minus or a letter in front refuses
// it, and zero counts as no value. Without a usable number the total is dropped too, so "/12"
// gives nothing. In "3/12/1" the number 3 stands, but the rest is no valid total.
TEST(TagWorkshopFields, DsfNumberAndYearTexts) {
    test::TempDir dir;
    struct Case {
        ms::Tags frames;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {{{"TRCK", {"03/12"}}}, {{"track_number", "3"}, {"track_total", "12"}}},
        {{{"TRCK", {"5"}}}, {{"track_number", "5"}}},
        {{{"TRCK", {"5/"}}}, {{"track_number", "5"}}},
        {{{"TRCK", {"3/12/1"}}}, {{"track_number", "3"}}},
        {{{"TRCK", {"3", "12"}}}, {{"track_number", "3"}, {"track_total", "12"}}},  // NUL-separated
        {{{"TRCK", {"/12"}}}, {}},
        {{{"TRCK", {"A/12"}}}, {}},
        {{{"TRCK", {" 3"}}}, {}},
        {{{"TRCK", {"-3"}}}, {}},
        {{{"TRCK", {"0/0"}}}, {}},
        {{{"TPOS", {"+2/3"}}}, {{"disc_number", "2"}, {"disc_total", "3"}}},
        {{{"TYER", {"0998"}}}, {{"year", "998"}}},
        {{{"TYER", {"0000"}}}, {}},
        {{{"TDRC", {"2007-11-02T10:20"}}}, {{"year", "2007"}}},
        {{{"TCON", {" ", ""}}}, {}},
    };
    // The counter gives each case its own file, so no frames carry over from the case before.
    int n = 0;
    for (const auto& c : cases) {
        // The cases have no names, so a failure is labelled with the frames that were written.
        SCOPED_TRACE(wire::to_json(c.frames));
        const auto path = tagged_dsf(dir.path(), "case" + std::to_string(n++) + ".dsf", c.frames);
        auto fields = read_fields(path);
        ASSERT_TRUE(fields) << fields.error();
        EXPECT_EQ(by_key(*fields), c.expected);
    }
}

// The metadata pointer of a DSF file sits at byte 20 of its "DSD " chunk.
void set_metadata_pointer(const fs::path& path, std::uint64_t pointer) {
    auto bytes = test::read_file(path);
    // The pointer is stored low byte first, after 4 bytes of id, 8 of chunk size and 8 of file
    // size. For 300, which is 0x12C, byte 20 becomes 0x2C, byte 21 becomes 1 and the other six
    // become 0.
    for (int i = 0; i < 8; ++i) bytes[20 + i] = static_cast<std::uint8_t>(pointer >> (8 * i));
    test::write_file(path, bytes);
}

// Separates two outcomes: a recognised DSF file with nothing to read succeeds with an empty map,
// while an unrecognised header, a file that cannot be opened and DSDIFF answer an error.
TEST(TagWorkshopFields, DsfAndDsdiffRefusalsAndEmptyBlocks) {
    test::TempDir dir;
    // DSF in capitals takes the DSF path.
    const auto capitals = tagged_dsf(dir.path(), "LOUD.DSF", {{"TIT2", {"Loud"}}});
    auto loud = read_fields(capitals);
    ASSERT_TRUE(loud) << loud.error();
    EXPECT_EQ(by_key(*loud), (std::map<std::string, std::string>{{"title", "Loud"}}));

    // No block at all, and a pointer to bytes that are not an ID3v2 tag.
    const auto bare = tagged_dsf(dir.path(), "bare.dsf", {});
    auto none = read_fields(bare);
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
    const auto not_id3 = tagged_dsf(dir.path(), "not_id3.dsf", {});
    // The size is taken before the append, so it is the offset of the first appended byte and the
    // pointer lands exactly on the text.
    const auto end = fs::file_size(not_id3);
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before set_metadata_pointer reads it back and rewrites it.
    std::ofstream(not_id3, std::ios::binary | std::ios::app) << "NOT A TAG, JUST BYTES";
    set_metadata_pointer(not_id3, end);
    auto no_tag = read_fields(not_id3);
    ASSERT_TRUE(no_tag) << no_tag.error();
    EXPECT_TRUE(no_tag->empty());

    // A first chunk that is not the 28-byte "DSD " chunk.
    const auto wrong_size = tagged_dsf(dir.path(), "wrong_size.dsf", {{"TIT2", {"x"}}});
    auto bytes = test::read_file(wrong_size);
    // Byte 4 is the low byte of the chunk size, so 28 becomes 29. The rest, the title included,
    // stays intact, which leaves the size as the only cause for refusal.
    bytes[4] = 29;
    test::write_file(wrong_size, bytes);
    // At 64 bytes the file is longer than a 28-byte header, so it is refused for its id and not
    // for being short.
    test::write_file(dir.path() / "riff.dsf", test::cat({{'R', 'I', 'F', 'F'}, std::vector<std::uint8_t>(60, 0)}));
    for (const auto& path : {wrong_size, dir.path() / "riff.dsf"}) {
        auto refused = read_fields(path);
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error(), kDsfHeaderUnrecognised);
    }

    // A file that cannot be opened answers the open error, not the header text.
    auto missing = read_fields(dir.path() / "missing.dsf");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error(), kDsfHeaderUnrecognised);
    EXPECT_FALSE(missing.error().empty());

    // Three spellings of the extension must get the same refusal, whatever their case. FRM8 is the
    // id that opens a DSDIFF file.
    for (const char* name : {"a.dff", "b.Dff", "c.DFF"}) {
        test::write_file(dir.path() / name, test::cat({{'F', 'R', 'M', '8'}, std::vector<std::uint8_t>(60, 0)}));
        auto dff = read_fields(dir.path() / name);
        ASSERT_FALSE(dff) << name;
        EXPECT_EQ(dff.error(), kDffRefused);
    }
}

TEST(TagWorkshopFields, OtherFilesThroughTheGeneralReader) {
    test::TempDir dir;
    const auto flac = dir.path() / "song.flac";
    ms::make_audio(flac);
    // A FLAC file with no tags succeeds with an empty map, as a DSF file without a block does.
    auto untagged = read_fields(flac);
    ASSERT_TRUE(untagged) << untagged.error();
    EXPECT_TRUE(untagged->empty());

    // The same path is tagged and read a second time, so the result must come from the file as it
    // is now. There is a TRACKTOTAL but no total for the disc, so disc_total has to be absent from
    // the result.
    ms::tag(flac, {{"TITLE", {"Morning"}},
                   {"ARTIST", {"Dee"}},
                   {"ALBUM", {"Days"}},
                   {"ALBUMARTIST", {"Dee"}},
                   {"DATE", {"2021-03-04"}},
                   {"TRACKNUMBER", {"07"}},
                   {"TRACKTOTAL", {"9"}},
                   {"DISCNUMBER", {"1"}},
                   {"GENRE", {"Pop", "pop", "Folk"}},
                   {"COMPOSER", {"Eff"}},
                   {"MUSICBRAINZ_ALBUMID", {"BBBBBBBB-0000-4000-8000-000000000001"}},
                   {"MUSICBRAINZ_ARTISTID", {"BBBBBBBB-0000-4000-8000-000000000002", "BBBBBBBB-0000-4000-8000-000000000003"}},
                   {"MUSICBRAINZ_TRACKID", {"BBBBBBBB-0000-4000-8000-000000000004"}}});
    auto fields = read_fields(flac);
    ASSERT_TRUE(fields) << fields.error();
    // DATE is cut to its year, "07" becomes 7, and the second "pop" is dropped.
    // MUSICBRAINZ_TRACKID supplies the recording id, and the two artist ids join in the order they
    // were written.
    const std::map<std::string, std::string> expected{
        {"title", "Morning"},
        {"artist", "Dee"},
        {"album", "Days"},
        {"album_artist", "Dee"},
        {"year", "2021"},
        {"track_number", "7"},
        {"track_total", "9"},
        {"disc_number", "1"},
        {"genre", "Pop; Folk"},
        {"composer", "Eff"},
        {"mb_release_id", "bbbbbbbb-0000-4000-8000-000000000001"},
        {"mb_recording_id", "bbbbbbbb-0000-4000-8000-000000000004"},
        {"mb_artist_id", "bbbbbbbb-0000-4000-8000-000000000002; bbbbbbbb-0000-4000-8000-000000000003"},
    };
    EXPECT_EQ(by_key(*fields), expected);

    // Only failure is required for a missing file here; the error text is left open.
    auto missing = read_fields(dir.path() / "gone.flac");
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace larkspin::tag_workshop
