// The tag workshop's values turned into the edit the writers and the database
// sync take: only the fields given, each in its normalised form, numbers read
// as integers, and a title the library can keep.
#include <gtest/gtest.h>

#include "app/library/edit/track_edit.hpp"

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
