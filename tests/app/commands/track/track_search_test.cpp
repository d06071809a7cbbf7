// search_tracks and search_tracks_advanced through the command table on a real
// profile database: the trigram index (through the program's own connection),
// the LIKE path for short words, pinyin filled by the real backfill, and the
// advanced filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/db/pinyin_backfill.hpp"
#include "track_fixture.hpp"

namespace larkspin::test {
namespace {

using Titles = std::vector<std::string>;

// Wraps both search commands so that a test states just the query or filter text and the titles it
// expects. The helpers need an active profile and an ok answer; tests of refusals call h directly.
class TrackSearchTest : public TrackCommandTest {
protected:
    Titles search(const std::string& query) { return titles(ok_json("search_tracks", quoted_query(query))); }
    // For tests where the order is not the point. std::sort goes by bytes, so capitals come before
    // small letters in the expected lists.
    Titles search_sorted(const std::string& query) {
        auto found = search(query);
        std::sort(found.begin(), found.end());
        return found;
    }
    Titles advanced(const std::string& filters) {
        return titles(ok_json("search_tracks_advanced", R"({"filters":)" + filters + "}"));
    }
    static std::string quoted_query(const std::string& query) {
        return R"({"query":)" + wire::to_json(query) + "}";
    }
};

TEST_F(TrackSearchTest, FullTextFindsSubstringsWithoutAccents) {
    const auto bey = artist("Beyoncé");
    // Only the album title holds the word night for Track One, which proves that the album column
    // is searched too.
    const auto night_album = album("Midnight Songs", std::nullopt);
    track({.title = "Halo", .artist_id = bey});
    track({.title = "Crazy in Love", .artist_id = bey});
    track({.title = "Midnight City"});
    track({.title = "Track One", .album_id = night_album});
    track({.title = "Sigur Rós live"});
    // Matches night by its title, so its absence below shows the availability check.
    track({.title = "Midnight Gone", .available = false});
    track({.title = "Day"});

    EXPECT_EQ(search_sorted("beyonce"), (Titles{"Crazy in Love", "Halo"}));
    // Each word may match in a different column, here the artist and the title, but both are
    // required: Crazy in Love has no halo.
    EXPECT_EQ(search_sorted("BEYONCÉ halo"), (Titles{"Halo"}));
    EXPECT_EQ(search_sorted("night"), (Titles{"Midnight City", "Track One"}));
    EXPECT_EQ(search_sorted("ros"), (Titles{"Sigur Rós live"}));
    // A quote inside a word is dropped, not passed to the full-text parser.
    EXPECT_EQ(search_sorted("mid\"night cit\"y"), (Titles{"Midnight City"}));
    EXPECT_EQ(search_sorted("nowhere"), Titles{});

    // The detail form.
    const auto found = ok_json("search_tracks", quoted_query("halo"));
    ASSERT_EQ(found.size(), 1U);
    // Search results carry a path to the artwork where list_tracks gives the hash and flags.
    EXPECT_TRUE(found[0].contains("artwork_path"));
    EXPECT_FALSE(found[0].contains("artwork_hash"));
}

TEST_F(TrackSearchTest, ShortWordsGoTheLikePath) {
    const auto me = artist("Me Myself");
    track({.title = "Love Me Do"});
    track({.title = "Lovely", .artist_id = me});
    track({.title = "love"});
    // 100 Pure and axb are the counterparts: if % and _ reached LIKE unescaped, the searches for
    // 0% and _ would match them as well.
    track({.title = "100% Pure"});
    track({.title = "100 Pure"});
    track({.title = "a_b"});
    track({.title = "axb"});

    // Both words must occur, each in any column; sorted by title under FOLD.
    EXPECT_EQ(search("lo me"), (Titles{"Love Me Do", "Lovely"}));
    // One short word makes the whole search a LIKE search.
    EXPECT_EQ(search("love me"), (Titles{"Love Me Do", "Lovely"}));
    EXPECT_EQ(search("0%"), (Titles{"100% Pure"}));
    EXPECT_EQ(search("_"), (Titles{"a_b"}));
    // Advanced search orders LIKE results by artist, album, disc, track, title.
    EXPECT_EQ(advanced(R"({"query":"lo"})"), (Titles{"love", "Love Me Do", "Lovely"}));
}

TEST_F(TrackSearchTest, PinyinFromTheBackfillFindsCjkTitles) {
    const auto singer = artist("周杰伦");
    track({.title = "晴天", .artist_id = singer});
    track({.title = "Sunny Day"});
    pinyin_backfill::run(*pool, [] { return false; });
    // The column holds the joined syllables, then the initials, which is why both qingtian and qt
    // match below. Asserted first so that a backfill that did nothing is not mistaken for a
    // failing search.
    ASSERT_EQ(integer("SELECT COUNT(*) FROM track WHERE pinyin = 'qingtian qt'"), 1);

    EXPECT_EQ(search("qingtian"), (Titles{"晴天"}));   // full text over the pinyin column
    EXPECT_EQ(search("zhoujielun"), (Titles{"晴天"}));  // the artist's pinyin
    EXPECT_EQ(search("qt"), (Titles{"晴天"}));         // initials, LIKE path
    EXPECT_EQ(search("晴天"), (Titles{"晴天"}));         // two characters: LIKE on the title
    // A match from the middle of zhoujielun: the index finds substrings, not just word starts.
    EXPECT_EQ(advanced(R"({"query":"jielun"})"), (Titles{"晴天"}));
}

TEST_F(TrackSearchTest, EmptyQueriesTouchNothing) {
    track({.title = "anything"});
    // Nothing is left of these once blanks and quotes are taken out. The row above would show up
    // if an empty query matched everything.
    for (const char* q : {"", "   ", "\"\" \""}) EXPECT_TRUE(Succeeds(h.call("search_tracks", quoted_query(q)), "[]"));
    // Even without a profile.
    state::deactivate_profile(*state);
    // The empty query is answered before the profile is asked for, so this succeeds where abc is
    // refused.
    EXPECT_TRUE(Succeeds(h.call("search_tracks", quoted_query(" ")), "[]"));
    EXPECT_TRUE(Fails(h.call("search_tracks", quoted_query("abc")), R"("no profile is currently active")"));
    EXPECT_TRUE(Fails(h.call("search_tracks_advanced", R"({"filters":{}})"), R"("no profile is currently active")"));
}

TEST_F(TrackSearchTest, AdvancedFilters) {
    const auto a = artist("Alpha");
    const auto b = artist("Beta");
    const auto old_album = album("Old", a);
    // undated takes this year in the year filter, while flac 2001 on the same album keeps its own
    // and stays outside 1990 to 2000.
    exec("UPDATE album SET year = 1995 WHERE id = ?", old_album);
    const auto undated = track({.title = "undated on 1995 album", .album_id = old_album, .artist_id = a,
                                .track_number = 2, .codec = "FLAC", .sample_rate = 96000, .bit_depth = 24});
    const auto flac = track({.title = "flac 2001", .album_id = old_album, .artist_id = a, .track_number = 1,
                             .year = 2001, .duration_ms = 100'000, .codec = "flac", .sample_rate = 44100,
                             .bit_depth = 16});
    // The codec is PCM for this and the AIFF track, so the formats wav and aiff have to go by the
    // file's extension, here in capitals.
    const auto wav = track({.title = "pcm wav", .artist_id = b, .year = 1980, .duration_ms = 300'000,
                            .file_path = "/m/x.WAV", .codec = "PCM", .sample_rate = 48000, .bit_depth = 24});
    track({.title = "pcm aiff", .artist_id = b, .file_path = "/m/x.aiff", .codec = "PCM"});
    track({.title = "vorbis", .artist_id = b, .codec = "Vorbis"});
    track({.title = "lossy aac", .artist_id = b, .codec = "AAC"});
    // A bit depth is what separates this aac from the lossy one: it makes the track count as alac
    // and no longer as aac.
    track({.title = "apple lossless", .artist_id = b, .codec = "aac", .bit_depth = 16});
    track({.title = "no artist"});
    track({.title = "hidden", .artist_id = a, .year = 2001, .available = false, .codec = "FLAC"});
    exec("INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (?, 128.5, 1), (?, 90, 1)", flac, wav);
    exec("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 1)", wav);
    const auto rock = insert("INSERT INTO genre (name, canonical_name) VALUES ('Rock', 'rock')");
    const auto jazz = insert("INSERT INTO genre (name, canonical_name) VALUES ('Jazz', 'jazz')");
    // One genre each: asking for both ids finds both tracks, so the ids are alternatives and need
    // not all be present.
    exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?), (?, ?)", undated, rock, wav, jazz);
    const auto id_text = [](std::int64_t id) { return std::to_string(id); };

    struct Case {
        std::string filters;
        Titles found;
    };
    const Titles all{"no artist",   "flac 2001",  "undated on 1995 album", "apple lossless",
                     "lossy aac", "pcm aiff", "pcm wav", "vorbis"};
    // Limits are inclusive: 100000 ms keeps flac 2001, 48000 Hz keeps pcm wav. Empty lists, null
    // and false set no filter, but a list holding an empty name matches nothing, and crossed years
    // give an empty result, not an error. Different filters must all hold, as the last case shows.
    const std::vector<Case> cases{
        // No keys: every available track, artist (none first), album, disc, track, title.
        {"{}", all},
        {R"({"hi_res_only":false,"liked_only":false,"query":null,"genre_ids":[],"formats":[],"unknown":1})", all},
        {R"({"formats":["flac","WAV"]})", {"flac 2001", "undated on 1995 album", "pcm wav"}},
        {R"({"formats":["OGG"]})", {"vorbis"}},
        {R"({"formats":["aiff"]})", {"pcm aiff"}},
        {R"({"formats":["aac"]})", {"lossy aac"}},
        {R"({"formats":["alac"]})", {"apple lossless"}},
        {R"({"formats":[""]})", {}},
        // The album's year stands in for a missing track year.
        {R"({"year_min":1990,"year_max":2000})", {"undated on 1995 album"}},
        {R"({"year_min":2001,"year_max":1990})", {}},
        // Unanalysed tracks never pass a tempo filter.
        {R"({"bpm_min":120})", {"flac 2001"}},
        {R"({"bpm_max":100.5})", {"pcm wav"}},
        {R"({"duration_min_ms":100000,"duration_max_ms":200000})",
         {"no artist", "flac 2001", "undated on 1995 album", "apple lossless", "lossy aac", "pcm aiff", "vorbis"}},
        {R"({"duration_min_ms":250000})", {"pcm wav"}},
        {R"({"min_sample_rate":48000})", {"undated on 1995 album", "pcm wav"}},
        {R"({"min_bit_depth":24,"min_sample_rate":96000})", {"undated on 1995 album"}},
        {R"({"hi_res_only":true})", {"undated on 1995 album", "pcm wav"}},
        {R"({"liked_only":true})", {"pcm wav"}},
        {R"({"genre_ids":[)" + id_text(rock) + "," + id_text(jazz) + "]}", {"undated on 1995 album", "pcm wav"}},
        {R"({"query":"pcm","formats":["wav"],"liked_only":true,"bpm_min":80})", {"pcm wav"}},
    };
    for (const auto& c : cases) EXPECT_EQ(advanced(c.filters), c.found) << c.filters;
}

TEST_F(TrackSearchTest, ResultsAreCapped) {
    // 210 rows exceed both caps, 50 for the plain search and 200 for the advanced one. One
    // statement builds them, with i keeping the file paths distinct.
    exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 210)"
         " INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, duration_ms, added_at)"
         " SELECT ?, '/m/' || i, 'h', 1, 1, 'common ' || i, 1, 1 FROM n",
         library);
    EXPECT_EQ(search("common").size(), 50U);
    EXPECT_EQ(search("co").size(), 50U);
    EXPECT_EQ(advanced(R"({"query":"common"})").size(), 200U);
    EXPECT_EQ(advanced("{}").size(), 200U);
}

TEST_F(TrackSearchTest, AdvancedFiltersAreReadStrictly) {
    track({.title = "x"});
    // A repeated key is refused even when both values agree, and a missing filters object is an
    // error here although an empty one is not. Unknown keys, by contrast, pass, as AdvancedFilters
    // shows.
    for (const char* bad : {R"({"filters":{"year_min":1990,"year_min":2000}})",
                            R"({"filters":{"liked_only":true,"liked_only":true}})", R"({"filters":[1]})",
                            R"({"filters":{"year_min":"1990"}})", R"({"filters":{"genre_ids":[1.5]}})", R"({})"}) {
        const auto a = h.call("search_tracks_advanced", bad);
        EXPECT_FALSE(a.ok) << bad << " answered " << a.json;
        EXPECT_NE(a.json.find("invalid args `filters`"), std::string::npos) << a.json;
    }
    // The loop proves only that filters is named; this checks that the reason is given too.
    const auto dup = h.call("search_tracks_advanced", R"({"filters":{"year_min":1990,"year_min":2000}})");
    EXPECT_NE(dup.json.find("duplicate field"), std::string::npos) << dup.json;
}

}  // namespace
}  // namespace larkspin::test
