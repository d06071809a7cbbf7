// The repair of legacy text read as Latin-1: bytes from iconv in each legacy
// encoding, taken back to text through the guess and the strict decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/scanner/legacy_text/repair.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::scanner::legacy_text {
namespace {

using larkspin::text_encoding::LegacyEncoding;

// `utf8` converted by iconv into `charset`.
std::string iconv_bytes(const std::string& utf8, const std::string& charset) {
    // The text sits inside single quotes for the shell, so it must not contain one. printf '%s'
    // adds no newline, which would otherwise end up in the converted bytes.
    const std::string command = "printf '%s' '" + utf8 + "' | iconv -f UTF-8 -t " + charset;
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    // A pipe that cannot be opened gives an empty string, which the encoding test catches by
    // asserting that the title is not empty.
    if (pipe == nullptr) return out;
    char buffer[256];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Bytes as the tag reader delivers Latin-1 text: one character per byte, in UTF-8.
std::string as_latin1_text(const std::string& bytes) {
    std::string out;
    // The loop variable is unsigned so that bytes from 0x80 up stay positive for the comparison
    // and the shift.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // A byte from 0x80 up becomes two: 0xD6 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x16 =
            // 0x96.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

Tag id3v2_with(std::vector<TagItem> items) {
    Tag tag;
    tag.kind = TagKind::Id3v2;
    tag.items = std::move(items);
    return tag;
}

TagItem text_item(ItemField field, const std::string& key, std::string text) {
    return TagItem{field, key, ItemText{std::move(text)}};
}

struct EncodingCase {
    const char* charset;
    const char* title;
    const char* artist;
    LegacyEncoding encoding;
};

// The guess is checked on the raw bytes before the repair runs on the same texts, so a failure
// shows whether the guess or the decoding went wrong. Title and artist are guessed together, which
// gives the short artist names the support of the longer title.
TEST(LegacyRepair, EachLegacyEncodingComesBack) {
    const EncodingCase cases[] = {
        {"GBK", "中文歌曲的标题", "王菲", LegacyEncoding::Gbk},
        {"BIG5", "繁體中文歌曲標題", "張學友", LegacyEncoding::Big5},
        {"SHIFT_JIS", "こんにちは世界のうた", "山田太郎", LegacyEncoding::ShiftJis},
        {"EUC-KR", "안녕하세요 세계의 노래", "김철수", LegacyEncoding::EucKr},
    };
    for (const auto& c : cases) {
        const std::string title = iconv_bytes(c.title, c.charset);
        const std::string artist = iconv_bytes(c.artist, c.charset);
        ASSERT_FALSE(title.empty()) << c.charset;
        EXPECT_EQ(larkspin::text_encoding::guess_legacy_encoding(std::vector<std::string>{title, artist}), c.encoding)
            << c.charset;
        Tag tag = id3v2_with({text_item(ItemField::TrackTitle, "TIT2", as_latin1_text(title)),
                              text_item(ItemField::TrackArtist, "TPE1", as_latin1_text(artist))});
        repair_tag_texts(tag);
        EXPECT_EQ(*tag.text(ItemField::TrackTitle), c.title) << c.charset;
        EXPECT_EQ(*tag.text(ItemField::TrackArtist), c.artist) << c.charset;
    }
}

TEST(LegacyRepair, OnlyLatin1TextsWithHighCharactersAreTouched) {
    const std::string gbk = as_latin1_text(iconv_bytes("中文歌曲的标题", "GBK"));
    // Items 0 and 5 are Latin-1 text with high characters and must be repaired. Item 1 has no high
    // characters, and item 2 holds characters past U+00FF, so it cannot be Latin-1. Items 3 and 4
    // are a locator and binary data, not text, even though the binary begins with the GBK bytes of
    // a Chinese character.
    Tag tag = id3v2_with({
        text_item(ItemField::TrackTitle, "TIT2", gbk),
        text_item(ItemField::TrackArtist, "TPE1", "Plain ASCII"),
        text_item(ItemField::AlbumTitle, "TALB", "already 中文 " + gbk),
        TagItem{ItemField::Unknown, "WXXX:", ItemLocator{gbk}},
        TagItem{ItemField::Popularimeter, "POPM", ItemBinary{0xD6, 0xD0, 0, 5}},
        text_item(ItemField::TrackTitle, "TIT2", gbk),
    });
    // The repair works in place, so a copy is kept to compare the untouched items with.
    const Tag before = tag;
    repair_tag_texts(tag);
    ASSERT_EQ(tag.items.size(), before.items.size());
    EXPECT_EQ(std::get<ItemText>(tag.items[0].value).text, "中文歌曲的标题");
    EXPECT_EQ(tag.items[0].key, "TIT2");
    EXPECT_EQ(tag.items[1], before.items[1]);
    EXPECT_EQ(tag.items[2], before.items[2]);
    EXPECT_EQ(tag.items[3], before.items[3]);
    EXPECT_EQ(tag.items[4], before.items[4]);
    // Items with the same key stay separate and are each repaired.
    EXPECT_EQ(std::get<ItemText>(tag.items[5].value).text, "中文歌曲的标题");
}

TEST(LegacyRepair, WesternAndSparseTextsAreLeftAlone) {
    // These texts are already UTF-8, so each \xC3 pair is a single character: \xC3\xA9 stands for
    // the one byte 0xE9 in Latin-1.
    const std::vector<std::string> untouched = {
        "Caf\xC3\xA9 M\xC3\xBCller",  // accented Western words
        "Beyonc\xC3\xA9",             // one high byte, no pair
        "\xC3\x80\xC3\x80",           // one pair only, nothing from 0x80 to 0x9F
    };
    for (const auto& text : untouched) {
        Tag tag = id3v2_with({text_item(ItemField::TrackTitle, "TIT2", text)});
        repair_tag_texts(tag);
        EXPECT_EQ(*tag.text(ItemField::TrackTitle), text);
    }
}

// The same damaged text goes into an ID3v2, an ID3v1 and an APE tag, so the kind of tag alone
// decides the outcome. APE text is defined as UTF-8, so there the high characters are taken as
// they stand.
TEST(LegacyRepair, OnlyId3TagsOfAFileAreRepaired) {
    const std::string gbk = as_latin1_text(iconv_bytes("中文歌曲的标题", "GBK"));
    FileTags file;
    file.type = FileType::Mpeg;
    file.tags.push_back(id3v2_with({text_item(ItemField::TrackTitle, "TIT2", gbk)}));
    Tag v1;
    v1.kind = TagKind::Id3v1;
    v1.items.push_back(text_item(ItemField::TrackTitle, "TITLE", gbk));
    file.tags.push_back(v1);
    Tag ape;
    ape.kind = TagKind::Ape;
    ape.items.push_back(text_item(ItemField::TrackTitle, "Title", gbk));
    file.tags.push_back(ape);
    repair_tagged_file(file);
    EXPECT_EQ(*file.tags[0].text(ItemField::TrackTitle), "中文歌曲的标题");
    EXPECT_EQ(*file.tags[1].text(ItemField::TrackTitle), "中文歌曲的标题");
    EXPECT_EQ(*file.tags[2].text(ItemField::TrackTitle), gbk);
}

}  // namespace
}  // namespace larkspin::scanner::legacy_text
