// get_track, get_track_credits, get_track_artists and get_track_genres through
// the command table on a real profile database.
#include <gtest/gtest.h>

#include <string>

#include "track_fixture.hpp"

namespace larkspin::test {
namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class TrackDetailTest : public TrackCommandTest {};

// The main image path is built from hash and format without looking for the file, so abc.png is
// reported though it does not exist. The thumbnail paths are reported only when the file is there:
// 1x is a path and 2x is null.
TEST_F(TrackDetailTest, DetailFormWithArtworkPaths) {
    // The image itself was removed; only the small thumbnail exists.
    const auto art = artwork("abc", "png");
    // Thumbnails are named .jpg even though the artwork itself is a png.
    touch_artwork_file("abc_1x.jpg");
    // An unavailable track is still returned when asked for by id, unlike in list_library_tracks,
    // which leaves it out.
    const auto id = track({.title = "Gone File", .year = 1990, .rating = 3, .duration_ms = 10, .added_at = 5,
                           .available = false, .file_path = "/m/x.mp3", .artwork_id = art});
    const auto plain = track({.title = "Plain", .duration_ms = 10, .added_at = 5, .file_path = "/m/y.mp3"});

    const auto dir = artwork_dir().string();
    const std::string common_head = R"(,"library_id":)" + std::to_string(library);
    EXPECT_TRUE(Succeeds(
        h.call("get_track", R"({"trackId":)" + std::to_string(id) + "}"),
        R"({"id":)" + std::to_string(id) + common_head +
            R"(,"title":"Gone File","album_id":null,"album_title":null,"artist_id":null,"artist_name":null,)"
            R"("artist_ids":null,"duration_ms":10,"track_number":null,"disc_number":null,"year":1990,)"
            R"("bitrate":null,"sample_rate":null,"channels":null,"bit_depth":null,"codec":null,)"
            R"("musical_key":null,"file_path":"/m/x.mp3","file_size":1000,"added_at":5,"artwork_path":")" +
            dir + R"(/abc.png","artwork_path_1x":")" + dir + R"(/abc_1x.jpg","artwork_path_2x":null,"rating":3})"));
    // Without an artwork row there is no hash to build a path from, so the main path is null too.
    const auto no_art = ok_json("get_track", R"({"trackId":)" + std::to_string(plain) + "}");
    EXPECT_TRUE(no_art["artwork_path"].is_null());
    EXPECT_TRUE(no_art["artwork_path_1x"].is_null());

    // A missing track is a successful null answer; only a malformed id, such as the fraction
    // below, is refused.
    exec("DELETE FROM track WHERE id = ?", id);
    EXPECT_TRUE(Succeeds(h.call("get_track", R"({"trackId":)" + std::to_string(id) + "}"), "null"));
    const auto refused = h.call("get_track", R"({"trackId":1.5})");
    EXPECT_FALSE(refused.ok) << refused.json;
}

TEST_F(TrackDetailTest, CreditsArtistsAndGenres) {
    // Created in reverse, so Third has the lowest id. Sorting by id would give Third, Second,
    // First, and the expected answer shows that position decides instead.
    const auto third = artist("Third");
    const auto second = artist("Second");
    const auto first = artist("First");
    const auto record = album("Record", first);
    // Differs from the name of the linked artist, First, so the credits answer proves it reads
    // this text.
    exec("UPDATE album SET album_artist = 'Various' WHERE id = ?", record);
    // Ids run against the credit order.
    const auto id = track({.title = "t", .album_id = record, .artist_id = first});
    credit(id, second, 1);
    credit(id, third, 2);
    exec("INSERT INTO track_tag (track_id, key, value) VALUES (?, 'composer', 'Bach')", id);
    // Inserted out of order, with mixed case and an accent. A byte sort would put "électro" after
    // "rock"; the expected order places it between "Ambient" and "rock".
    for (const char* g : {"rock", "Ambient", "électro"}) {
        const auto genre = insert("INSERT INTO genre (name, canonical_name) VALUES (?, lower(?))", g, g);
        exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", id, genre);
    }
    const auto bare = track({.title = "bare"});
    const auto arg = [](std::int64_t t) { return R"({"trackId":)" + std::to_string(t) + "}"; };

    EXPECT_TRUE(Succeeds(h.call("get_track_credits", arg(id)), R"({"album_artist":"Various","composer":"Bach"})"));
    EXPECT_TRUE(Succeeds(h.call("get_track_artists", arg(id)), R"(["First","Second","Third"])"));
    EXPECT_TRUE(Succeeds(h.call("get_track_genres", arg(id)), R"(["Ambient","électro","rock"])"));

    // A track with no credits and an id that does not exist get the same answers: null fields or
    // an empty list, never an error. The explicit type keeps both list elements the same type,
    // which the loop needs.
    for (const auto t : {bare, std::int64_t{424242}}) {
        EXPECT_TRUE(Succeeds(h.call("get_track_credits", arg(t)), R"({"album_artist":null,"composer":null})"));
        EXPECT_TRUE(Succeeds(h.call("get_track_artists", arg(t)), "[]"));
        EXPECT_TRUE(Succeeds(h.call("get_track_genres", arg(t)), "[]"));
    }
}

// The four commands must refuse in the same words; the name is added to the failure text to tell
// which one did not.
TEST_F(TrackDetailTest, WithoutAnActiveProfile) {
    state::deactivate_profile(*state);
    for (const char* name : {"get_track", "get_track_credits", "get_track_artists", "get_track_genres"})
        EXPECT_TRUE(Fails(h.call(name, R"({"trackId":1})"), R"("no profile is currently active")")) << name;
}

}  // namespace
}  // namespace larkspin::test
