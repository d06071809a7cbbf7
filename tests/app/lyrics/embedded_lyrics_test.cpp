// The custom fields that hold lyrics in a file's tags, tried in their list order.
#include "app/lyrics/embedded_lyrics.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace larkspin::lyrics::embedded_lyrics {
namespace {

using scanner::FileTags;
using scanner::FileType;
using scanner::TagKind;

// Builds the tags of a file that holds one tag, with the items in the order given, so a case can
// set the tag's order against the order of the field list.
FileTags tags_of(FileType type, TagKind kind, std::vector<std::pair<std::string, std::string>> items) {
    FileTags tags;
    tags.type = type;
    scanner::Tag tag;
    tag.kind = kind;
    for (auto& [key, value] : items) tag.items.push_back(scanner::TagItem{{}, std::move(key), scanner::ItemText{value}});
    tags.tags.push_back(std::move(tag));
    return tags;
}

TEST(EmbeddedLyrics, CustomFieldsAreTriedInTheirListOrder) {
    // Both lists are compared whole, since the position of a name decides which field wins when a
    // file has several.
    EXPECT_EQ(std::vector<std::string_view>(kSyncedLyricsFields.begin(), kSyncedLyricsFields.end()),
              (std::vector<std::string_view>{"SYNCEDLYRICS", "SYNCED LYRICS", "SYNCED_LYRICS", "LYRICS_SYNCED"}));
    EXPECT_EQ(std::vector<std::string_view>(kUnsyncedLyricsFields.begin(), kUnsyncedLyricsFields.end()),
              (std::vector<std::string_view>{"UNSYNCEDLYRICS", "UNSYNCED LYRICS", "UNSYNCED_LYRICS", "LYRICS_UNSYNCED",
                                             "LYRICS"}));

    struct Case {
        const char* name;
        FileTags tags;
        bool synced;
        std::optional<std::string> answer;
    };
    // In the first case UNSYNCEDLYRICS leads the list but is blank, so the second name answers,
    // matched in another letter case and trimmed to "custom"; LYRICS comes last in the list
    // although it is first in the tag. In the second, Synced_Lyrics matches the third name and so
    // beats LYRICS_SYNCED, the fourth.
    const Case cases[] = {
        // The tag's own order does not count; a blank value gives way to the next name.
        {"vorbis unsynced", tags_of(FileType::Flac, TagKind::VorbisComments,
                                    {{"LYRICS", "plain words"}, {"unsynced lyrics", " custom "}, {"UNSYNCEDLYRICS", "  "}}),
         false, "custom"},
        {"vorbis synced", tags_of(FileType::Vorbis, TagKind::VorbisComments,
                                  {{"LYRICS_SYNCED", "[00:02.00]b"}, {"Synced_Lyrics", "[00:01.00]a"}}),
         true, "[00:01.00]a"},
        // ID3v2 user text frames match their description exactly.
        {"mp3 unsynced", tags_of(FileType::Mpeg, TagKind::Id3v2, {{"TXXX:unsynced lyrics", "no"}, {"TXXX:LYRICS", "yes"}}),
         false, "yes"},
        {"mp3 synced in another case", tags_of(FileType::Mpeg, TagKind::Id3v2, {{"TXXX:syncedlyrics", "[00:01.00]a"}}),
         true, std::nullopt},
        {"other file types have none", tags_of(FileType::Ape, TagKind::Ape, {{"LYRICS", "words"}}), false, std::nullopt},
    };
    // The lists have 4 and 5 names; turning both into spans without a fixed length gives the two
    // arms of the conditional one type.
    for (const auto& c : cases)
        EXPECT_EQ(read_custom_fields(c.tags, c.synced ? std::span<const std::string_view>(kSyncedLyricsFields)
                                                      : std::span<const std::string_view>(kUnsyncedLyricsFields)),
                  c.answer)
            << c.name;
}

}  // namespace
}  // namespace larkspin::lyrics::embedded_lyrics
