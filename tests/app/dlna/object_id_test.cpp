/*
 * Checks the text form of content directory ids in both directions, with tables of cases run
 * against ObjectId::parse, format and parent and against decode_segment. Plain ids and refusals
 * come first, then the encoding of folder segments, then the step from an id to its container, and
 * last the segment decoder alone. The tests share no state, so a new case is one more row in a
 * table. The table loops print the input text on failure, which is what identifies the row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dlna/cds/object_id.hpp"

namespace larkspin {
namespace {

using dlna::cds::decode_segment;
using dlna::cds::ObjectId;
using dlna::cds::ObjectKind;

TEST(DlnaObjectId, ParsesAndWritesBackEveryForm) {
    struct Case {
        std::string text;
        // nullopt marks a text that parse must refuse; the written column is then not looked at.
        std::optional<ObjectId> parsed;
        std::string written;  // format() of the parsed id
    };
    // Reading is more lenient than writing: the empty text is the root, and "+7" and "007" both
    // read as 7 and are written back as "7". Nothing is read in part, so a trailing slash, a sign
    // pair or a number too large for the id refuses the whole text. The checks on a segment apply
    // to its decoded form, which is why "%2F" fails like a "..".
    const std::vector<Case> cases = {
        {"", ObjectId{ObjectKind::Root, 0, {}}, "0"},
        {"0", ObjectId{ObjectKind::Root, 0, {}}, "0"},
        {"0/artists", ObjectId{ObjectKind::Artists, 0, {}}, "0/artists"},
        {"0/folders", ObjectId{ObjectKind::Folders, 0, {}}, "0/folders"},
        {"0/albums/+7", ObjectId{ObjectKind::Album, 7, {}}, "0/albums/7"},
        {"0/albums/007", ObjectId{ObjectKind::Album, 7, {}}, "0/albums/7"},
        {"0/genres/-2", ObjectId{ObjectKind::Genre, -2, {}}, "0/genres/-2"},
        {"0/playlists/3", ObjectId{ObjectKind::Playlist, 3, {}}, "0/playlists/3"},
        {"0/track/12", ObjectId{ObjectKind::Track, 12, {}}, "0/track/12"},
        {"0/folders/12", ObjectId{ObjectKind::Folder, 12, {}}, "0/folders/12"},
        {"0/folders/12/Rock%20Pop/80s", ObjectId{ObjectKind::Folder, 12, {"Rock Pop", "80s"}},
         "0/folders/12/Rock%20Pop/80s"},
        {"0/folders/1/a+b", ObjectId{ObjectKind::Folder, 1, {"a+b"}}, "0/folders/1/a%2Bb"},
        {"0/albums/", std::nullopt, ""},
        {"0/albums/x", std::nullopt, ""},
        {"0/albums/+-7", std::nullopt, ""},
        {"0/artists/5/", std::nullopt, ""},
        {"0/albums/99999999999999999999", std::nullopt, ""},
        {"0/folders/12/", std::nullopt, ""},
        {"0/folders/12/Rock%20Pop/..", std::nullopt, ""},
        {"0/folders/x/Rock", std::nullopt, ""},
        {"0/folders/1/%2F", std::nullopt, ""},
        {"0/folders/1/%5C", std::nullopt, ""},
        {"0/folders/1/%4", std::nullopt, ""},
        {"0/Albums", std::nullopt, ""},
        {"1", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto parsed = ObjectId::parse(c.text);
        EXPECT_EQ(parsed, c.parsed) << c.text;
        if (parsed) { EXPECT_EQ(parsed->format(), c.written) << c.text; }
    }
}

TEST(DlnaObjectId, SegmentsRoundTripThroughTheirEncoding) {
    // Segments are held decoded and encoded byte by byte when written: the two UTF-8 bytes C3 B6
    // become "%C3%B6" and a space "%20", while letters and the signs ~ _ . - stay as they are.
    const ObjectId folder{ObjectKind::Folder, 4, {"Bj\xC3\xB6rk & Co", "a~b_c.d-e"}};
    EXPECT_EQ(folder.format(), "0/folders/4/Bj%C3%B6rk%20%26%20Co/a~b_c.d-e");
    EXPECT_EQ(ObjectId::parse(folder.format()), folder);
}

TEST(DlnaObjectId, ParentsOfEachKind) {
    struct Case {
        std::string id;
        std::string parent;
    };
    // The root's parent is "-1", which is no id that parse is asked to read here. A folder drops
    // its last segment and the rest stays encoded. A track's parent is the root, since its id
    // names neither album nor folder.
    for (const auto& c : std::vector<Case>{{"0", "-1"},
                                           {"0/albums", "0"},
                                           {"0/artists/3", "0/artists"},
                                           {"0/albums/3", "0/albums"},
                                           {"0/genres/3", "0/genres"},
                                           {"0/playlists/3", "0/playlists"},
                                           {"0/folders/3", "0/folders"},
                                           {"0/folders/3/A%20B/C", "0/folders/3/A%20B"},
                                           {"0/track/3", "0"}}) {
        EXPECT_EQ(ObjectId::parse(c.id)->parent(), c.parent) << c.id;
    }
}

TEST(DlnaObjectId, DecodesSegmentsStrictly) {
    struct Case {
        std::string segment;
        std::optional<std::string> decoded;
    };
    // An escape is a percent sign and exactly two hex digits of either case, so the signs a number
    // parser might accept are refused. "%2e%2e" decodes to ".." and fails as such, and "%C3" is
    // half of a two-byte UTF-8 character. A zero byte passes; its expected string needs the
    // explicit length 3, because a plain literal would end at the zero.
    for (const auto& c : std::vector<Case>{{"Rock%20Pop", "Rock Pop"},
                                           {"a+b", "a+b"},
                                           {"%C3%A9", "\xC3\xA9"},
                                           {"%c3%a9", "\xC3\xA9"},
                                           {"%2F", std::nullopt},
                                           {"a%5Cb", std::nullopt},
                                           {"%2e%2e", std::nullopt},
                                           {".", std::nullopt},
                                           {"", std::nullopt},
                                           {"%4", std::nullopt},
                                           {"%zz", std::nullopt},
                                           {"%-1", std::nullopt},
                                           {"%+A", std::nullopt},
                                           {"%+4x", std::nullopt},
                                           {"%+", std::nullopt},
                                           {"%++1", std::nullopt},
                                           {"%C3", std::nullopt},
                                           {"%00ok", std::string("\0ok", 3)}}) {
        EXPECT_EQ(decode_segment(c.segment), c.decoded) << c.segment;
    }
}

}  // namespace
}  // namespace larkspin
