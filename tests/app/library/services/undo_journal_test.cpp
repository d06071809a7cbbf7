// The tag workshop's undo journal folded into the values it writes back.
#include <gtest/gtest.h>

#include "app/library/services/tag_undo/undo_journal.hpp"
#include "app/library/tag_workshop/restore_edit.hpp"

namespace larkspin::library::tag_workshop {
namespace {

// Folds ordered journal entries into one value per field, and turns such values into a track edit.
// The same kind of entry, a field number with its text and its list of values, feeds both the fold
// and the edit, so the tests use nearly the same entries to show that the two agree. No file is
// read or written.
TEST(UndoJournal, LastValueWinsAndTheFirstMultiValueAlbumArtistListIsKept) {
    constexpr auto title = static_cast<std::uint8_t>(tagio::TagField::Title);
    constexpr auto album_artist = static_cast<std::uint8_t>(tagio::TagField::AlbumArtist);
    constexpr auto genre = static_cast<std::uint8_t>(tagio::TagField::Genre);
    const std::vector<UndoJournalEntry> entries = {
        {title, "First", {}},
        {album_artist, "A", {"A"}},             // one value: no list
        {album_artist, "A; B", {"A", "B"}},      // the list
        {genre, std::nullopt, {}},
        {album_artist, "C; D", {"C", "D"}},      // a later list does not replace it
        {title, "Second", {}},
    };
    const auto values = values_from_journal(entries);
    EXPECT_EQ(values.fields.at(title), "Second");
    EXPECT_EQ(values.fields.at(album_artist), "C; D");
    EXPECT_EQ(values.fields.at(genre), std::nullopt);
    // Six entries name three fields, and a field journalled without a value still has its own key.
    EXPECT_EQ(values.fields.size(), 3u);
    // Text and list can come from different entries: the text is the last one, "C; D", while the
    // list is the first with more than one value.
    EXPECT_EQ(values.album_artists, (std::vector<std::string>{"A", "B"}));

    EXPECT_EQ(values_from_journal({{album_artist, "A", {"A"}}}).album_artists, std::nullopt);
    // Entries carry the field as a bare number, so an enum value that moved would make the same
    // number mean another field.
    EXPECT_EQ(static_cast<int>(tagio::TagField::MbAlbumArtistId), 16);
}

TEST(UndoJournal, TheEditSetsOnlyTheJournalledFieldsToTheirLastValues) {
    constexpr auto title = static_cast<std::uint8_t>(tagio::TagField::Title);
    constexpr auto album_artist = static_cast<std::uint8_t>(tagio::TagField::AlbumArtist);
    constexpr auto year = static_cast<std::uint8_t>(tagio::TagField::Year);
    constexpr auto genre = static_cast<std::uint8_t>(tagio::TagField::Genre);
    const auto edit = larkspin::tag_workshop::edit_from_journal({
        {title, "First", {}},
        {album_artist, "A; B", {"A", "B"}},
        {year, "1999", {}},
        {genre, std::nullopt, {}},  // the file had none: cleared
        {album_artist, "C; D", {"C", "D"}},
        {title, "Second", {}},
    });
    EXPECT_EQ(edit.title, "Second");
    EXPECT_EQ(edit.album_artist, "C; D");
    EXPECT_EQ(edit.year, 1999);
    // An empty string clears the field, whereas `nullopt`, as for the artist below, leaves it
    // untouched. Mixing up the two would either wipe a tag or fail to undo it.
    EXPECT_EQ(edit.genre, "");
    EXPECT_EQ(edit.artist, std::nullopt);  // not journalled: left as it is
    EXPECT_EQ(edit.album_artist_values, (std::vector<std::string>{"A", "B"}));

    // A lone value gives an empty list here, where `values_from_journal` gives `nullopt` for the
    // same entry.
    EXPECT_TRUE(larkspin::tag_workshop::edit_from_journal({{album_artist, "A", {"A"}}}).album_artist_values.empty());
    EXPECT_EQ(larkspin::tag_workshop::edit_from_journal({}), library::edit::TrackEdit{});
}

TEST(UndoJournal, FieldValuesByNumberBecomeTheEditOfThoseFieldsOnly) {
    constexpr auto title = static_cast<std::uint8_t>(tagio::TagField::Title);
    constexpr auto album_artist = static_cast<std::uint8_t>(tagio::TagField::AlbumArtist);
    constexpr auto disc = static_cast<std::uint8_t>(tagio::TagField::DiscNumber);
    // This form takes one value per field, with nothing to fold, and turns number fields from
    // text: "2" becomes disc 2.
    const auto edit = larkspin::tag_workshop::edit_from_fields(
        {{title, "Kept"}, {album_artist, std::nullopt}, {disc, "2"}});
    EXPECT_EQ(edit.title, "Kept");
    EXPECT_EQ(edit.album_artist, "");  // no value: cleared
    EXPECT_EQ(edit.disc_number, 2);
    EXPECT_EQ(edit.artist, std::nullopt);
    EXPECT_TRUE(edit.album_artist_values.empty());  // the caller's to set
    EXPECT_EQ(larkspin::tag_workshop::edit_from_fields({}), library::edit::TrackEdit{});
}

}  // namespace
}  // namespace larkspin::library::tag_workshop
