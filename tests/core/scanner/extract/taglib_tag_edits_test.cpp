// ID3v2 field edits on a tag in memory: the MusicBrainz ids, and the genres of
// an old-version block.
#include <gtest/gtest.h>

#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>

#include <string>
#include <vector>

#include "core/scanner/extract/dsf_frame_edit.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"

namespace larkspin::scanner::extract {
namespace {

using tagio::TagField;

std::vector<std::string> user_text(TagLib::ID3v2::Tag& tag, const std::string& description) {
    std::vector<std::string> out;
    for (auto* frame : tag.frameList("TXXX")) {
        auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!user || user->description().to8Bit(true) != description) continue;
        const TagLib::StringList fields = user->fieldList();
        for (unsigned i = 1; i < fields.size(); ++i) out.push_back(fields[i].to8Bit(true));
    }
    return out;
}

std::vector<std::string> musicbrainz_ufids(TagLib::ID3v2::Tag& tag) {
    std::vector<std::string> out;
    for (auto* frame : tag.frameList("UFID")) {
        auto* ufid = dynamic_cast<TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame);
        if (ufid && ufid->owner().to8Bit(true) == "http://musicbrainz.org")
            out.emplace_back(ufid->identifier().data(), ufid->identifier().size());
    }
    return out;
}

void add_user_text(TagLib::ID3v2::Tag& tag, const char* description, const char* value) {
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(description);
    frame->setText(value);
    tag.addFrame(frame);
}

TEST(SetMusicBrainzIds, WritesTheMappedFramesAndBlankValuesRemoveThem) {
    TagLib::ID3v2::Tag tag;
    add_user_text(tag, "MUSICBRAINZ ALBUM ID", "old-album");
    add_user_text(tag, "MusicBrainz Release Group Id", "kept-group");
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame("http://musicbrainz.org", TagLib::ByteVector("old")));
    tag.addFrame(new TagLib::ID3v2::UniqueFileIdentifierFrame("other-owner", TagLib::ByteVector("theirs")));

    set_musicbrainz_ids(tag, {{TagField::MbReleaseId, "   "},
                              {TagField::MbRecordingId, "  ABC-Recording "},
                              {TagField::MbArtistId, " A1 ; ;b2;"},
                              {TagField::MbReleaseTrackId, "Track-ID"}});

    // A blank id removes the frame, whatever case its description had.
    EXPECT_TRUE(user_text(tag, "MUSICBRAINZ ALBUM ID").empty());
    EXPECT_TRUE(user_text(tag, "MusicBrainz Album Id").empty());
    // Kinds the edit does not carry stay as they were.
    EXPECT_EQ(user_text(tag, "MusicBrainz Release Group Id"), (std::vector<std::string>{"kept-group"}));
    EXPECT_EQ(musicbrainz_ufids(tag), (std::vector<std::string>{"abc-recording"}));
    EXPECT_EQ(tag.frameList("UFID").size(), 2u);
    EXPECT_EQ(user_text(tag, "MusicBrainz Artist Id"), (std::vector<std::string>{"a1", "b2"}));
    EXPECT_EQ(user_text(tag, "MusicBrainz Release Track Id"), (std::vector<std::string>{"track-id"}));

    set_musicbrainz_ids(tag, {{TagField::MbRecordingId, ""}});
    EXPECT_TRUE(musicbrainz_ufids(tag).empty());
    EXPECT_EQ(tag.frameList("UFID").size(), 1u);
}

// The text body of the first frame `id` in version 2.3 frame bytes.
std::string frame_body(const std::vector<std::uint8_t>& frames, const std::string& id) {
    for (std::size_t at = 0; at + 10 <= frames.size() && frames[at] != 0;) {
        const std::size_t size = (std::size_t{frames[at + 4]} << 24) | (std::size_t{frames[at + 5]} << 16) |
                                 (std::size_t{frames[at + 6]} << 8) | frames[at + 7];
        if (std::string(frames.begin() + at, frames.begin() + at + 4) == id)
            return std::string(frames.begin() + at + 10, frames.begin() + at + 10 + size);
        at += 10 + size;
    }
    return "(none)";
}

TEST(JoinGenresForOldVersions, SeveralGenresBecomeOneTextAndOtherFramesStay) {
    TagLib::ID3v2::Tag tag;
    auto* genres = new TagLib::ID3v2::TextIdentificationFrame("TCON", TagLib::String::Latin1);
    genres->setText(TagLib::StringList().append("Rock").append("Jazz"));
    tag.addFrame(genres);
    tag.setTitle("Song");
    const auto frames = id3v2_frame_bytes(tag, 3);
    const auto joined = join_genres_for_old_versions(frames, tag);
    EXPECT_EQ(frame_body(joined, "TCON"), std::string("\0Rock; Jazz", 11));
    EXPECT_EQ(frame_body(joined, "TIT2"), frame_body(frames, "TIT2"));

    TagLib::ID3v2::Tag without;
    without.setTitle("Song");
    const auto plain = id3v2_frame_bytes(without, 3);
    EXPECT_EQ(join_genres_for_old_versions(plain, without), plain);
}

}  // namespace
}  // namespace larkspin::scanner::extract
