// The tag workshop's values turned into the edit the writers and the database
// sync take: only the fields given, each in its normalised form, numbers read
// as integers, and a title the library can keep; and the edit as the editor
// sends it.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "app/library/edit/track_edit.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::edit {
namespace {

using F = tagio::TagField;

TEST(TrackEditFromFields, SetsOnlyTheGivenFieldsInNormalisedForm) {
    const std::string id = "0383DADF-2A4E-4D10-A46A-E9E041DA8EB3";
    const tagio::FieldMap fields = {
        {F::Title, "  Song "},  {F::Artist, " Ann;  Bob; ; Cleo "}, {F::Year, "+0099"},
        {F::TrackNumber, ""},   {F::DiscNumber, "2a"},               {F::Genre, "Rock;rock;Pop"},
        {F::MbReleaseId, id},   {F::MbArtistId, id + ";" + id},
    };
    const TrackEdit edit = TrackEdit::from_field_map(fields);
    TrackEdit expected;
    expected.title = "Song";
    expected.artist = "Ann; Bob; Cleo";
    expected.year = 99;
    expected.track_number = 0;  // empty: cleared
    expected.disc_number = 0;   // unreadable: cleared
    expected.genre = "Rock; Pop";
    expected.musicbrainz.release_id = "0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
    expected.musicbrainz.artist_id =
        "0383dadf-2a4e-4d10-a46a-e9e041da8eb3; 0383dadf-2a4e-4d10-a46a-e9e041da8eb3";
    EXPECT_EQ(edit, expected);
    EXPECT_EQ(TrackEdit::from_field_map({}), TrackEdit{});

    // A cleared number reaches the writer as the empty text that removes it.
    EXPECT_EQ(field_map_of(edit).at(F::TrackNumber), "");
    EXPECT_EQ(field_map_of(edit).at(F::Year), "99");
}

TEST(TrackEditFromFields, DatabaseEditKeepsATitle) {
    struct Case {
        std::optional<std::string> title;
        std::string path;
        std::optional<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"", "/music/01 Intro.flac", "01 Intro"},
        {"   ", "/music/a.b.mp3", "a.b"},
        {"", "/music/.flac", ".flac"},
        {"", "/", "Unknown"},
        {"", std::string("/music/bad\xff.flac"), "Unknown"},
        {"Kept", "/music/x.flac", "Kept"},
        {std::nullopt, "/music/x.flac", std::nullopt},
    };
    for (const auto& c : cases) {
        tagio::FieldMap fields = {{F::Album, "A"}};
        if (c.title) fields[F::Title] = *c.title;
        const TrackEdit edit = probe_tag_target(fields, c.path);
        EXPECT_EQ(edit.title, c.stored) << c.path;
        EXPECT_EQ(edit.album, "A");
    }
}

}  // namespace
}  // namespace larkspin::library::edit

namespace larkspin::library::edit {
namespace {

// Every field of the editor's edit has a default, so any key may be left out and
// the array may stop anywhere; only the identifiers' record refuses null.
TEST(TrackEditRecord, ReadsAnyPrefixAndRefusesWhatIsNotItsType) {
    auto empty = wire::from_json<TrackEdit>("{}");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, TrackEdit{});
    auto nulls = wire::from_json<TrackEdit>(R"({"title":null,"year":null})");
    ASSERT_TRUE(nulls) << nulls.error();
    EXPECT_EQ(*nulls, TrackEdit{});

    auto prefix = wire::from_json<TrackEdit>(R"(["T",null,null,1999])");
    ASSERT_TRUE(prefix) << prefix.error();
    TrackEdit expected;
    expected.title = "T";
    expected.year = 1999;
    EXPECT_EQ(*prefix, expected);

    auto recording = wire::from_json<TrackEdit>(R"({"musicbrainz":{"recording_id":"x"}})");
    ASSERT_TRUE(recording) << recording.error();
    MusicBrainzEdit ids;
    ids.recording_id = "x";
    EXPECT_EQ(recording->musicbrainz, ids);
    auto ids_by_position = wire::from_json<MusicBrainzEdit>(R"([null,null,"x"])");
    ASSERT_TRUE(ids_by_position) << ids_by_position.error();
    EXPECT_EQ(*ids_by_position, ids);

    const std::pair<const char*, const char*> refused[] = {
        {R"({"year":"1999"})", "expected i64"},
        {R"({"musicbrainz":null})", "expected struct MusicBrainzEdit"},
        {R"([null,null,null,null,null,null,null,null,null,null,null,{},1])", "expected fewer elements in array"},
        {R"({"musicbrainz":[null,null,null,null,null,null,null]})", "expected fewer elements in array"},
    };
    for (const auto& [json, part] : refused) {
        auto read = wire::from_json<TrackEdit>(json);
        ASSERT_FALSE(read) << json;
        EXPECT_NE(read.error().find(part), std::string::npos) << json << " gave " << read.error();
    }
}

}  // namespace
}  // namespace larkspin::library::edit
