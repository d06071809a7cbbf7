// The MusicBrainz ids of an ID3v2 field edit, on a tag in memory.
#include <gtest/gtest.h>

#include <taglib/textidentificationframe.h>
#include <taglib/uniquefileidentifierframe.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace larkspin::scanner::extract
