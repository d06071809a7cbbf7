// ID3v2 field edits on a tag in memory: the MusicBrainz ids, and the genres and
// the year of an old-version block.
#include <gtest/gtest.h>

#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>

#include <string>
#include <vector>

#include "core/scanner/extract/id3_frames_edit.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"

namespace larkspin::scanner::extract {
namespace {

using tagio::TagField;

// Gathers the values of the TXXX frames whose description equals `description` exactly, case
// included. The tests use that strictness to tell an old spelling of a description from the one
// the edit writes.
std::vector<std::string> user_text(TagLib::ID3v2::Tag& tag, const std::string& description) {
    std::vector<std::string> out;
    for (auto* frame : tag.frameList("TXXX")) {
        auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!user || user->description().to8Bit(true) != description) continue;
        const TagLib::StringList fields = user->fieldList();
        // TagLib keeps a TXXX frame's description as field 0, so the values start at 1.
        for (unsigned i = 1; i < fields.size(); ++i) out.push_back(fields[i].to8Bit(true));
    }
    return out;
}

std::vector<std::string> musicbrainz_ufids(TagLib::ID3v2::Tag& tag) {
    std::vector<std::string> out;
    for (auto* frame : tag.frameList("UFID")) {
        auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame);
        // UFID frames of different owners share one frame id; only the owner string tells them
        // apart.
        if (ufid && ufid->owner().to8Bit(true) == "http://musicbrainz.org")
            out.emplace_back(ufid->identifier().data(), ufid->identifier().size());
    }
    return out;
}

// The frame is made with a bare new because addFrame hands it to the tag, which deletes it. A
// caller must not free it or add it to a second tag.
void add_user_text(TagLib::ID3v2::Tag& tag, const char* description, const char* value) {
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(description);
    frame->setText(value);
    tag.addFrame(frame);
}

// One call carries a blank id, a padded id in mixed case, a list and a plain id. The list " A1 ;
// ;b2;" splits at the semicolons, each piece is trimmed and lower-cased, and the blank pieces drop
// out, which leaves a1 and b2.
TEST(SetMusicBrainzIds, WritesTheMappedFramesAndBlankValuesRemoveThem) {
    TagLib::ID3v2::Tag tag;
    add_user_text(tag, "MUSICBRAINZ ALBUM ID", "old-album");
    add_user_text(tag, "MusicBrainz Release Group Id", "kept-group");
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame("http://musicbrainz.org", TagLib::ByteVector("old")));
    // A second owner under the same frame id shows that the edit picks its UFID by owner and not
    // by id alone.
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame("other-owner", TagLib::ByteVector("theirs")));

    id3_frames::set_musicbrainz_ids(tag, {{TagField::MbReleaseId, "   "},
                                          {TagField::MbRecordingId, "  ABC-Recording "},
                                          {TagField::MbArtistId, " A1 ; ;b2;"},
                                          {TagField::MbReleaseTrackId, "Track-ID"}});

    // A blank id removes the frame, whatever case its description had.
    EXPECT_TRUE(user_text(tag, "MUSICBRAINZ ALBUM ID").empty());
    // The spelling the edit itself uses must be absent too, so a blank value has not left an empty
    // frame behind.
    EXPECT_TRUE(user_text(tag, "MusicBrainz Album Id").empty());
    // Kinds the edit does not carry stay as they were.
    EXPECT_EQ(user_text(tag, "MusicBrainz Release Group Id"), (std::vector<std::string>{"kept-group"}));
    // A single value here means the frame holding "old" was replaced and not joined by a second
    // one.
    EXPECT_EQ(musicbrainz_ufids(tag), (std::vector<std::string>{"abc-recording"}));
    // The two are the new recording id and the frame of other-owner.
    EXPECT_EQ(tag.frameList("UFID").size(), 2u);
    EXPECT_EQ(user_text(tag, "MusicBrainz Artist Id"), (std::vector<std::string>{"a1", "b2"}));
    EXPECT_EQ(user_text(tag, "MusicBrainz Release Track Id"), (std::vector<std::string>{"track-id"}));

    // An empty text removes the frame just as spaces do, and the one UFID left belongs to
    // other-owner.
    id3_frames::set_musicbrainz_ids(tag, {{TagField::MbRecordingId, ""}});
    EXPECT_TRUE(musicbrainz_ufids(tag).empty());
    EXPECT_EQ(tag.frameList("UFID").size(), 1u);
}

TEST(WriteMusicBrainzIds, PropertiesTakeOneValuePerIdAndOnlyTheKindsTheEditCarries) {
    TagLib::PropertyMap properties;
    properties.replace("MUSICBRAINZ_ALBUMID", TagLib::StringList("old-album"));
    properties.replace("MUSICBRAINZ_RELEASEGROUPID", TagLib::StringList("kept-group"));
    // In property names MUSICBRAINZ_TRACKID holds the recording id; the release track id has its
    // own key, MUSICBRAINZ_RELEASETRACKID.
    properties.replace("MUSICBRAINZ_TRACKID", TagLib::StringList("old-recording"));

    write_musicbrainz_ids(properties, {{TagField::MbReleaseId, "  "},
                                       {TagField::MbRecordingId, " ABC-Recording "},
                                       {TagField::MbArtistId, " A1 ; ;b2;"},
                                       {TagField::MbAlbumArtistId, ";"}});

    const auto values = [&](const char* key) {
        std::vector<std::string> out;
        // The contains check comes first because operator[] on a map that is not const would
        // insert an empty entry for a missing key.
        if (properties.contains(key))
            for (const auto& value : properties[key]) out.push_back(value.to8Bit(true));
        return out;
    };
    EXPECT_TRUE(values("MUSICBRAINZ_ALBUMID").empty());
    EXPECT_EQ(values("MUSICBRAINZ_RELEASEGROUPID"), (std::vector<std::string>{"kept-group"}));
    EXPECT_EQ(values("MUSICBRAINZ_TRACKID"), (std::vector<std::string>{"abc-recording"}));
    EXPECT_EQ(values("MUSICBRAINZ_ARTISTID"), (std::vector<std::string>{"a1", "b2"}));
    // A list of separators alone yields no ids, and then the key itself must be absent, which an
    // empty result from `values` would not prove.
    EXPECT_FALSE(properties.contains("MUSICBRAINZ_ALBUMARTISTID"));
    EXPECT_FALSE(properties.contains("MUSICBRAINZ_RELEASETRACKID"));
}

// The text body of the first frame `id` in version 2.3 frame bytes.
std::string frame_body(const std::vector<std::uint8_t>& frames, const std::string& id) {
    // Each frame has a 10-byte header: id in 4, size in 4, flags in 2. A zero byte where an id
    // should start means padding, so the walk ends there.
    for (std::size_t at = 0; at + 10 <= frames.size() && frames[at] != 0;) {
        // Version 2.3 stores the size as a plain big-endian number, where 2.4 uses seven bits per
        // byte. The bytes 0 0 1 0 mean 256 here and would mean 128 there.
        const std::size_t size = (std::size_t{frames[at + 4]} << 24) | (std::size_t{frames[at + 5]} << 16) |
                                 (std::size_t{frames[at + 6]} << 8) | frames[at + 7];
        if (std::string(frames.begin() + at, frames.begin() + at + 4) == id)
            return std::string(frames.begin() + at + 10, frames.begin() + at + 10 + size);
        at += 10 + size;
    }
    // A text frame's body opens with an encoding byte from 0 to 3, so this answer cannot be
    // mistaken for one.
    return "(none)";
}

void add_text_frame(TagLib::ID3v2::Tag& tag, const char* id, const TagLib::StringList& values) {
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::Latin1);
    frame->setText(values);
    tag.addFrame(frame);
}

// Flattens the values of all frames with this id, so one frame with two values reads the same as
// two frames with one each.
std::vector<std::string> frame_texts(TagLib::ID3v2::Tag& tag, const char* id) {
    std::vector<std::string> out;
    for (auto* frame : tag.frameList(id))
        if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame))
            for (const auto& value : text->fieldList()) out.push_back(value.to8Bit(true));
    return out;
}

TEST(JoinGenresForOldVersions, SeveralGenresBecomeOneTextAndOtherFramesStay) {
    TagLib::ID3v2::Tag tag;
    add_text_frame(tag, "TCON", TagLib::StringList().append("Rock").append("Jazz"));
    tag.setTitle("Song");
    const auto before = id3_frames::render_version_3(tag);
    id3_frames::join_genres_for_old_versions(tag, 4);
    EXPECT_EQ(frame_texts(tag, "TCON"), (std::vector<std::string>{"Rock", "Jazz"})) << "version 2.4 keeps both";
    id3_frames::join_genres_for_old_versions(tag, 3);
    const auto joined = id3_frames::render_version_3(tag);
    // The length is passed because the literal starts with NUL, the Latin-1 encoding byte: 1 + 10
    // characters of "Rock; Jazz" = 11.
    EXPECT_EQ(frame_body(joined, "TCON"), std::string("\0Rock; Jazz", 11));
    EXPECT_EQ(frame_body(joined, "TIT2"), frame_body(before, "TIT2"));

    TagLib::ID3v2::Tag without;
    without.setTitle("Song");
    const auto plain = id3_frames::render_version_3(without);
    id3_frames::join_genres_for_old_versions(without, 2);
    // With no TCON to join, the rendered bytes must not change at all, so no empty genre frame is
    // added.
    EXPECT_EQ(id3_frames::render_version_3(without), plain);
}

// TYER follows the first TDRC frame only on old versions and only for an edit
// that carries a year; 2.2 keeps no TDRC.
TEST(YearForOldVersions, TyerFollowsTheFirstDateOnOldVersions) {
    struct Case {
        const char* name;
        unsigned version;
        const char* tdrc;  // nullptr: none
        tagio::TagEdit edit;
        std::vector<std::string> tdrc_after, tyer_after;
    };
    const tagio::TagEdit year_edit = tagio::FieldsEdit{{{TagField::Year, "2001"}}, {}};
    // TYER starts as 1999 in each row, so 1999 afterwards means untouched, 2001 rewritten and an
    // empty list removed. The "not a date" row shows that the year comes from TDRC: the edit
    // carries 2001, yet TYER goes.
    const std::vector<Case> cases = {
        {"2.3", 3, "2001-02-03T04:05", year_edit, {"2001-02-03T04:05"}, {"2001"}},
        {"2.2", 2, "2001", year_edit, {}, {"2001"}},
        {"2.4", 4, "2001", year_edit, {"2001"}, {"1999"}},
        {"no year in the edit", 3, "2001", tagio::FieldsEdit{{{TagField::Title, "x"}}, {}}, {"2001"}, {"1999"}},
        {"not a date", 3, "sometime", year_edit, {"sometime"}, {}},
        {"no TDRC", 3, nullptr, year_edit, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TagLib::ID3v2::Tag tag;
        if (c.tdrc) add_text_frame(tag, "TDRC", TagLib::StringList(c.tdrc));
        add_text_frame(tag, "TYER", TagLib::StringList("1999"));
        id3_frames::year_for_old_versions(tag, c.edit, c.version);
        EXPECT_EQ(frame_texts(tag, "TDRC"), c.tdrc_after);
        EXPECT_EQ(frame_texts(tag, "TYER"), c.tyer_after);
    }
}

}  // namespace
}  // namespace larkspin::scanner::extract
