/*
 * Checks the track repository against two kinds of data: a generated library of 3000 tracks, and
 * small rows that tests insert by hand. For the generated library the expected answer is worked
 * out a second time in C++, as sort keys run through compare_term or as search hits from
 * expected_matches, and then compared with what the repository returns. That suite shares one
 * database and one description of its content, set up before its first test and only read
 * afterwards. The hand-made fixture gets a new database for each test, so those tests may insert,
 * update and delete rows freely. The last test needs no database and compares the ORDER BY text
 * itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/db/collation.hpp"
#include "core/repository/tracks.hpp"
#include "generated_library.hpp"
#include "support/fixture_cache.hpp"
#include "support/program.hpp"

namespace larkspin {
namespace {

using test::GeneratedLibrary;
using test::ProfileDb;
using test::TrackSpec;

// The library is generated once per build of this program (it takes thousands of
// writes) and each process works on a copy; no test here writes to it.
class GeneratedTracks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        constexpr int kTracks = 3000;
        // The track count is part of the recipe text, so a library of another size also has
        // another recipe.
        const std::string recipe = test::program_identity() + "\n" + std::to_string(kTracks) + " tracks";
        auto made = test::cached_fixture("repository-generated-library", recipe, [](const std::filesystem::path& folder) {
            ProfileDb db(ProfileDb::Durable{false});
            const GeneratedLibrary lib(db, kTracks);
            // A gtest failure recorded while the library is generated does not leave this lambda
            // by itself, so it is checked before anything is written to the folder.
            if (HasFailure()) return false;
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the database is saved beside it.
            std::ofstream(folder / "library.json") << lib.to_json();
            db.save_to(folder);
            return true;
        });
        ASSERT_TRUE(made) << made.error();
        // Both objects are read from the same folder, which is what makes the ids in lib_ valid
        // for the rows in db_.
        db_ = new ProfileDb(*made);
        lib_ = new GeneratedLibrary(GeneratedLibrary::from_json(test::read_text(*made / "library.json")));
    }
    // If the assertion on the fixture ended the setup early, both pointers are still null and
    // these deletes do nothing.
    static void TearDownTestSuite() {
        delete lib_;
        delete db_;
    }
    // Static because gtest makes a new fixture object for each test, while the database and its
    // description must last for the whole suite.
    static ProfileDb* db_;
    static GeneratedLibrary* lib_;

    // Makes a new repository on each call, over the one shared pool, so a test carries no
    // repository object over from another test.
    TrackRepository repo() { return TrackRepository(db_->pool()); }
};
ProfileDb* GeneratedTracks::db_ = nullptr;
GeneratedLibrary* GeneratedTracks::lib_ = nullptr;

// The sort keys of a listed track that the record does not carry.
struct Keys {
    // Empty when the track has no primary artist; album_canonical is likewise empty without an
    // album, because the query uses left joins.
    std::optional<std::string> artist_canonical;
    std::optional<std::string> album_canonical;
};

// Reads the canonical names with a plain query that has no ORDER BY and files them by track id.
// The expected order therefore owes nothing to the order in which the repository returns its rows.
std::map<std::int64_t, Keys> sort_keys(ProfileDb& db) {
    std::map<std::int64_t, Keys> out;
    auto conn = db.pool().acquire();
    auto stmt = (*conn)->prepare(
        "SELECT t.id, ar.canonical_name, al.canonical_title FROM track t LEFT JOIN album al ON al.id = t.album_id"
        " LEFT JOIN artist ar ON ar.id = t.primary_artist");
    while (*stmt->step()) out[stmt->column_int64(0)] = {stmt->column_text(1), stmt->column_text(2)};
    return out;
}

// Name and Fold are two different text collations: canonical artist and album names are compared
// with the first, titles with the second. Int compares numbers.
enum class Kind { Name, Fold, Int };
struct Term {
    Kind kind;
    // Ascending unless stated, so the later terms of a key can leave it out.
    bool desc = false;
};

using Value = std::variant<std::monostate, std::string, std::int64_t>;

// Turns a missing value into monostate, which compare_term treats as SQL NULL. Fields that are not
// optional are wrapped in Value directly.
template <class T>
Value value_of(const std::optional<T>& v) {
    if (!v) return std::monostate{};
    return *v;
}

// SQLite's rule: NULL first ascending, last descending.
int compare_term(const Value& a, const Value& b, const Term& term) {
    // Apart from a missing value, both sides must hold the type that the term's kind asks for,
    // since std::get throws on any other.
    int c = 0;
    const bool an = std::holds_alternative<std::monostate>(a), bn = std::holds_alternative<std::monostate>(b);
    // A missing year against 1999 gives -1, so it comes first ascending. The negation at the end
    // turns that into 1 for a descending term, which puts it last. Two missing values are equal,
    // and the next term decides.
    if (an || bn) c = an == bn ? 0 : (an ? -1 : 1);
    else if (term.kind == Kind::Int) c = std::get<std::int64_t>(a) < std::get<std::int64_t>(b) ? -1 : (std::get<std::int64_t>(a) > std::get<std::int64_t>(b) ? 1 : 0);
    else if (term.kind == Kind::Name) c = collation::name_compare(std::get<std::string>(a), std::get<std::string>(b));
    else c = collation::fold_compare(std::get<std::string>(a), std::get<std::string>(b));
    // The direction is applied after the NULL rule and not before it, because SQLite moves the
    // NULLs to the other end along with the rest.
    return term.desc ? -c : c;
}

// One call to list together with the direction its result must show. The direction is written out
// by hand, so the cases also pin what each order does when the caller gives none.
struct OrderCase {
    TrackOrder order;
    // Without a value the order uses its own default: ascending for Title, Artist and Album,
    // descending for Duration, Year, AddedAt and Rating.
    std::optional<SortDirection> direction;
    bool first_desc;  // the direction that applies to the first term
};

// Builds the sort key of one track as a list of terms, most significant first. Only the first term
// takes desc; the ones that break ties stay ascending. Two keys can be compared term by term only
// when they were built for the same order, as their lengths and types then agree.
std::vector<std::pair<Value, Term>> key_of(const TrackDto& t, const Keys& k, TrackOrder order, bool desc) {
    const auto s = [](const std::string& v) { return Value(v); };
    switch (order) {
        case TrackOrder::Default:
            // Leaves desc unused, as this order has one fixed direction. Disc and track numbers
            // compare as integers, so track 2 comes before track 10, which a text comparison would
            // reverse.
            return {{value_of(k.artist_canonical), {Kind::Name}}, {value_of(k.album_canonical), {Kind::Name}},
                    {value_of(t.disc_number), {Kind::Int}},        {value_of(t.track_number), {Kind::Int}},
                    {s(t.title), {Kind::Fold}}};
        case TrackOrder::Title: return {{s(t.title), {Kind::Fold, desc}}};
        // Titles within one artist run from A to Z even when the artists run backwards.
        case TrackOrder::Artist: return {{value_of(k.artist_canonical), {Kind::Name, desc}}, {s(t.title), {Kind::Fold}}};
        // There is no title term here: two tracks with the same album, disc and number compare
        // equal, and either may come first.
        case TrackOrder::Album:
            return {{value_of(k.album_canonical), {Kind::Name, desc}}, {value_of(t.disc_number), {Kind::Int}},
                    {value_of(t.track_number), {Kind::Int}}};
        case TrackOrder::Duration: return {{Value(t.duration_ms), {Kind::Int, desc}}};
        case TrackOrder::Year: return {{value_of(t.year), {Kind::Int, desc}}, {s(t.title), {Kind::Fold}}};
        case TrackOrder::AddedAt: return {{Value(t.added_at), {Kind::Int, desc}}};
        case TrackOrder::Rating: return {{value_of(t.rating), {Kind::Int, desc}}, {s(t.title), {Kind::Fold}}};
    }
    // A new order needs its own case above, since an empty key leaves the comparison at 0 for each
    // pair of rows.
    return {};
}

// Each listing is checked twice: its ids must be the available tracks of one library, and each row
// must not sort after the one that follows it.
TEST_F(GeneratedTracks, EveryOrderListsEveryAvailableTrackOfTheLibraryInItsOrder) {
    const std::vector<OrderCase> cases = {
        {TrackOrder::Default, std::nullopt, false},          {TrackOrder::Default, SortDirection::Desc, false},
        {TrackOrder::Title, std::nullopt, false},            {TrackOrder::Title, SortDirection::Desc, true},
        {TrackOrder::Artist, std::nullopt, false},           {TrackOrder::Artist, SortDirection::Desc, true},
        {TrackOrder::Album, std::nullopt, false},            {TrackOrder::Album, SortDirection::Desc, true},
        {TrackOrder::Duration, std::nullopt, true},          {TrackOrder::Duration, SortDirection::Asc, false},
        {TrackOrder::Year, std::nullopt, true},              {TrackOrder::Year, SortDirection::Asc, false},
        {TrackOrder::AddedAt, std::nullopt, true},           {TrackOrder::AddedAt, SortDirection::Asc, false},
        {TrackOrder::Rating, std::nullopt, true},            {TrackOrder::Rating, SortDirection::Asc, false},
    };
    const auto keys = sort_keys(*db_);
    const std::int64_t library = lib_->library_ids[0];
    std::set<std::int64_t> expected;
    // The expected ids come from the generator's own record of the tracks and not from a query, so
    // a wrong filter in SQL cannot hide itself.
    for (const auto& t : lib_->tracks)
        if (t.available && t.library_id == library) expected.insert(t.id);

    for (const auto& c : cases) {
        // In the trace -1 stands for a call without a direction.
        SCOPED_TRACE(::testing::Message() << "order " << static_cast<int>(c.order) << " direction "
                                          << (c.direction ? static_cast<int>(*c.direction) : -1));
        auto listed = repo().list(TrackFilter{.library_id = library}, c.order, c.direction);
        ASSERT_TRUE(listed) << listed.error().to_string();
        std::set<std::int64_t> ids;
        for (const auto& t : *listed) ids.insert(t.id);
        EXPECT_EQ(ids, expected);
        // The set above drops repeated ids, so a track listed twice would pass it. Comparing the
        // sizes catches that.
        ASSERT_EQ(listed->size(), expected.size());
        // Comparing neighbours is enough, because the order is transitive. Starting at 1 also
        // keeps the index valid for a list of one row.
        for (std::size_t i = 1; i < listed->size(); ++i) {
            const auto& a = (*listed)[i - 1];
            const auto& b = (*listed)[i];
            const auto ka = key_of(a, keys.at(a.id), c.order, c.first_desc);
            const auto kb = key_of(b, keys.at(b.id), c.order, c.first_desc);
            int cmp = 0;
            // Stops at the first term that differs. For Year without a direction, 2001 against
            // 1999 compares as 1, is negated to -1, and the titles are not looked at; with equal
            // years the titles decide.
            for (std::size_t k = 0; k < ka.size() && cmp == 0; ++k) cmp = compare_term(ka[k].first, kb[k].first, ka[k].second);
            // Zero is allowed, since several of these orders leave ties open.
            ASSERT_LE(cmp, 0) << "rows " << a.id << " (" << a.title << ") and " << b.id << " (" << b.title << ")";
        }
    }
}

// Without a direction both orders run descending, so the rows without a year or rating must form
// one block at the end.
TEST_F(GeneratedTracks, YearAndRatingWithoutDirectionPutMissingValuesLast) {
    for (const auto order : {TrackOrder::Year, TrackOrder::Rating}) {
        auto listed = repo().list({}, order, std::nullopt);
        ASSERT_TRUE(listed);
        const auto missing = [&](const TrackDto& t) { return order == TrackOrder::Year ? !t.year : !t.rating; };
        const auto first_missing = std::find_if(listed->begin(), listed->end(), missing);
        // The listing needs at least one row without the value and, checked below, at least one
        // with it. Otherwise the check on the tail would prove nothing.
        ASSERT_NE(first_missing, listed->end());
        EXPECT_TRUE(std::all_of(first_missing, listed->end(), missing));
        EXPECT_NE(first_missing, listed->begin());
    }
}

TEST_F(GeneratedTracks, WindowsOfTheListingFollowOneAnotherWithoutGapsOrRepeats) {
    // Titles are unique, so every order below is total and windows must line up
    // with the full listing exactly.
    for (const auto order : {TrackOrder::Default, TrackOrder::Title, TrackOrder::Year}) {
        // The same walk is done over the whole database, one library and one artist, because the
        // filter must apply before the offset is counted.
        for (const auto& filter : {TrackFilter{}, TrackFilter{.library_id = lib_->library_ids[1]},
                                   TrackFilter{.artist_id = lib_->artists[2].first}}) {
            std::vector<std::int64_t> paged;
            // The step, the window size and the stop test below must use the same number. With 700
            // rows the windows hold 333, 333 and 34 and the short one ends the loop; with 666 rows
            // a third, empty window ends it.
            for (std::int64_t offset = 0;; offset += 333) {
                auto window = repo().list_window(filter, order, std::nullopt, RowWindow{333, offset});
                ASSERT_TRUE(window) << window.error().to_string();
                for (const auto& t : *window) paged.push_back(t.id);
                if (window->size() < 333) break;
            }
            auto full = repo().list(filter, order, std::nullopt);
            ASSERT_TRUE(full);
            std::vector<std::int64_t> full_ids;
            for (const auto& t : *full) full_ids.push_back(t.id);
            // Compares the ids as sequences, so a gap, a repeat and a changed order between two
            // windows all show up.
            EXPECT_EQ(paged, full_ids) << "order " << static_cast<int>(order);
        }
    }
    // The offset lies far beyond the 3000 tracks. That must give an empty window and not an error.
    auto past_end = repo().list_window({}, TrackOrder::Default, std::nullopt, RowWindow{10, 1'000'000});
    ASSERT_TRUE(past_end);
    EXPECT_TRUE(past_end->empty());
}

TEST_F(GeneratedTracks, ArtistFilterKeepsAlbumArtistAndEveryCreditedRole) {
    const std::int64_t artist = lib_->artists[0].first;
    auto listed = repo().list(TrackFilter{.artist_id = artist}, TrackOrder::Title, std::nullopt);
    ASSERT_TRUE(listed);
    // Counts a track once even if the artist is both its album artist and credited on it, possibly
    // in several roles. A repository join that repeated such a track would give a larger number.
    auto expected = db_->integer(
        "SELECT COUNT(*) FROM track t LEFT JOIN album al ON al.id = t.album_id WHERE t.is_available = 1 AND"
        " (al.artist_id = ? OR t.id IN (SELECT track_id FROM track_artist WHERE artist_id = ?))",
        artist, artist);
    // A size cannot equal -1, so a count that could not be read fails the test.
    EXPECT_EQ(static_cast<std::int64_t>(listed->size()), expected.value_or(-1));
    EXPECT_GT(listed->size(), 0u);
}

// What a search must find, worked out from the generated texts.
std::set<std::int64_t> expected_matches(const GeneratedLibrary& lib, const std::vector<std::string>& terms, bool pattern) {
    // Lowers only A to Z and leaves the bytes of other characters alone, as SQLite's LIKE does by
    // default. "Ni" becomes "ni", while "É" stays as it is.
    const auto ascii_lower = [](std::string s) {
        for (auto& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    std::set<std::int64_t> out;
    for (const auto& t : lib.tracks) {
        if (!t.available) continue;
        // Each term must be found, but any field will do, and different terms may hit different
        // fields: for "beatles" and "night" one can match the artist and the other the title. An
        // empty list of terms would match each available track.
        bool all = true;
        for (const auto& term : terms) {
            const std::string needle = ascii_lower(term);
            std::vector<std::string> fields;
            // Pattern search sees the texts with only ASCII case removed, and index search sees
            // the folded ones. The pinyin text is used as it stands in both modes.
            if (pattern) fields = {ascii_lower(t.title), ascii_lower(t.album), ascii_lower(t.artist), t.pinyin};
            else fields = {t.title_folded, t.album_folded, t.artist_folded, t.pinyin};
            bool any = false;
            for (const auto& f : fields) any = any || f.find(needle) != std::string::npos;
            all = all && any;
        }
        if (all) out.insert(t.id);
    }
    return out;
}

// One search and how it must run. A single short term switches the whole search to patterns, so in
// {"Ni", "love"} the longer word is matched by pattern too.
struct SearchCase {
    std::vector<std::string> terms;
    bool has_short_term;
    // Used only to work out the expected ids; the search itself gets the terms as typed. "ÉTÉ"
    // needs it because ascii_lower leaves É alone, so the raw term would not be found in a folded
    // field.
    std::vector<std::string> folded = {};  // the terms as the index compares them, when they differ
};

TEST_F(GeneratedTracks, SearchFindsExactlyTheTracksMatchingEveryTerm) {
    const std::vector<SearchCase> cases = {
        {{"ete"}, false},                 // diacritics folded by the index
        {{"ÉTÉ"}, false, {"ete"}},         // and case
        {{"ngstr"}, false},               // a fragment inside a word
        {{"moon", "dream"}, false},       // every term, each in any column
        {{"beatles", "night"}, false},    // artist and title
        {{"七里香"}, false},              // Han characters through the index
        {{"qingtian"}, false},            // pinyin syllables of 晴天
        {{"zjl"}, false},                 // initials of an artist
        {{"Ni", "love"}, true},           // one short term: both by pattern
        {{"晴天"}, true},                 // two characters: pattern
        {{"%"}, true},                    // a literal percent sign
        {{"_s"}, true},                   // a literal underscore
        {{"\\"}, true},                   // a literal backslash
        {{"0%"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.terms[0]);
        // The limit is above the 3000 tracks of the library, so it cannot cut the result and the
        // sets can be compared whole.
        auto found = repo().search(SearchTerms{c.terms, c.has_short_term}, 100'000);
        ASSERT_TRUE(found) << found.error().to_string();
        std::set<std::int64_t> ids;
        for (const auto& t : *found) ids.insert(t.id);
        const auto expected = expected_matches(*lib_, c.folded.empty() ? c.terms : c.folded, c.has_short_term);
        EXPECT_EQ(ids, expected);
        // Two empty sets would be equal as well, so each case must match something in the
        // generated library.
        EXPECT_FALSE(expected.empty());
        // Only the pattern results are checked for title order; what the index finds is compared
        // as a set.
        if (c.has_short_term) {
            for (std::size_t i = 1; i < found->size(); ++i)
                ASSERT_LE(collation::fold_compare((*found)[i - 1].title, (*found)[i].title), 0);
        }
    }
}

TEST_F(GeneratedTracks, PatternModeTakesWildcardsLiterallyAndDoesNotFoldDiacritics) {
    // "Été" is not found by "ete" through LIKE, only through the index.
    auto by_pattern = repo().search(SearchTerms{{"ete", "1"}, true}, 100'000);
    ASSERT_TRUE(by_pattern);
    for (const auto& t : *by_pattern) EXPECT_EQ(t.title.find("Été"), std::string::npos) << t.title;
    // As a LIKE wildcard the underscore stands for any one character, so "r_s" would also match
    // text such as "ras".
    auto underscore = repo().search(SearchTerms{{"r_s"}, true}, 100'000);
    ASSERT_TRUE(underscore);
    for (const auto& t : *underscore) EXPECT_NE(t.title.find("r_s"), std::string::npos) << t.title;
}

TEST_F(GeneratedTracks, SearchLimitIsAtLeastOne) {
    // In SQLite a negative LIMIT means no limit at all, so passing -5 through would return each
    // match, and 0 would return none. Both must act as 1.
    for (const std::int64_t limit : {0, -5}) {
        auto found = repo().search(SearchTerms{{"love"}, false}, limit);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size(), 1u);
    }
    auto fifty = repo().search(SearchTerms{{"love"}, false}, 50);
    ASSERT_TRUE(fifty);
    // Relies on the generated library holding at least 50 available tracks that match "love".
    EXPECT_EQ(fifty->size(), 50u);
}

// These sources return only ids, so each row is fetched again by id to get the values that the
// order is made of.
TEST_F(GeneratedTracks, FolderAndAlbumSourcesPlayInDiscTrackTitleOrder) {
    for (const auto& [source, id] : {std::pair{TrackSource::Folder, lib_->folder_ids[0]},
                                      std::pair{TrackSource::Album, lib_->albums[3].first}}) {
        auto ids = repo().source_track_ids(source, id);
        ASSERT_TRUE(ids);
        ASSERT_FALSE(ids->empty());
        std::vector<TrackDto> rows;
        for (const auto tid : *ids) {
            auto t = repo().get(tid);
            // The first test is that the read succeeded, the second that a row with this id
            // exists.
            ASSERT_TRUE(t && *t);
            rows.push_back(**t);
        }
        for (std::size_t i = 1; i < rows.size(); ++i) {
            // Both terms are ascending, so a track without a disc or track number comes before the
            // numbered ones.
            const Term i64{Kind::Int}, fold{Kind::Fold};
            int c = compare_term(value_of(rows[i - 1].disc_number), value_of(rows[i].disc_number), i64);
            if (c == 0) c = compare_term(value_of(rows[i - 1].track_number), value_of(rows[i].track_number), i64);
            if (c == 0) c = compare_term(Value(rows[i - 1].title), Value(rows[i].title), fold);
            ASSERT_LE(c, 0);
        }
    }
}

// Small, hand-made cases.
class Tracks : public ::testing::Test {
protected:
    // The order of these members matters: the repository takes the pool of a database that must
    // already exist, and it is destroyed before that database.
    ProfileDb db;
    TrackRepository repo{db.pool()};
    std::int64_t lib = db.library("L");
};

TEST_F(Tracks, RowCarriesCreditsKeyAndArtworkAsStored) {
    const auto a = db.artist("Alpha"), b = db.artist("Beta");
    const auto album_art = db.artwork("albumhash", "png"), own_art = db.artwork("ownhash");
    const auto with_cover = db.album("Cover", a, album_art);
    // The spaces around the key are deliberate: the record must give "Am". The track also gets a
    // picture of its own, to compete with the album's.
    const auto two = db.track({.library_id = lib, .title = "Two", .album_id = with_cover, .primary_artist = a,
                               .musical_key = "  Am ", .artwork_id = own_art});
    db.credit(two, b, 1);
    // Inserted by hand to get a track that has a primary artist but no credit rows.
    const auto no_credit = db.insert(
        "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, primary_artist,"
        " duration_ms, added_at, musical_key, artwork_id) VALUES (?, '/x.flac', 'h', 1, 1, 'Solo', ?, 1, 1, '', ?)",
        lib, a, own_art);
    db.exec("INSERT INTO track_analysis (track_id, musical_key, analyzed_at) VALUES (?, '8A', 1)", no_credit);

    auto first = repo.get(two);
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().to_string());
    EXPECT_EQ((*first)->artist_name, "Alpha, Beta");
    EXPECT_EQ((*first)->artist_ids, std::to_string(a) + "," + std::to_string(b));
    EXPECT_EQ((*first)->musical_key, "Am");
    // The album's picture comes before the track's own when both exist.
    EXPECT_EQ((*first)->artwork_hash, "albumhash");
    EXPECT_EQ((*first)->artwork_format, "png");

    auto second = repo.get(no_credit);
    ASSERT_TRUE(second && *second);
    // The id comes from the primary artist column, while the names and the id list are built from
    // the credits. Without credits the first is present and the other two are missing.
    EXPECT_EQ((*second)->artist_id, a);
    EXPECT_FALSE((*second)->artist_name);
    EXPECT_FALSE((*second)->artist_ids);
    EXPECT_EQ((*second)->musical_key, "8A");
    EXPECT_EQ((*second)->artwork_hash, "ownhash");

    // A deleted album leaves the track with its own picture.
    db.exec("DELETE FROM album WHERE id = ?", with_cover);
    auto orphan = repo.get(two);
    ASSERT_TRUE(orphan && *orphan);
    EXPECT_FALSE((*orphan)->album_id);
    EXPECT_FALSE((*orphan)->album_title);
    EXPECT_EQ((*orphan)->artwork_hash, "ownhash");

    // The outer result says that the read worked; the empty value inside says that there is no
    // such track. An unknown id is therefore not an error.
    EXPECT_EQ(*repo.get(999'999), std::nullopt);
    EXPECT_EQ(*repo.file_path(999'999), std::nullopt);
    EXPECT_EQ(*repo.file_path(no_credit), "/x.flac");
}

// The default order walks the artists in NAME order of their canonical names,
// read by column name: a name stored as another type fails the window instead of
// placing that artist's tracks under its bytes.
TEST_F(Tracks, ADefaultWindowFailsOnAnArtistNameOfAnotherType) {
    const auto a = db.artist("Alpha");
    db.track({.library_id = lib, .title = "One", .primary_artist = a});
    auto listed = repo.list_window({}, TrackOrder::Default, std::nullopt, RowWindow{10, 0});
    ASSERT_TRUE(listed) << listed.error().to_string();
    EXPECT_EQ(listed->size(), 1u);
    // The cast keeps the bytes and changes only the storage type, so nothing but the type can make
    // the same call fail where it worked before.
    db.exec("UPDATE artist SET canonical_name = CAST(canonical_name AS BLOB) WHERE id = ?", a);
    auto failed = repo.list_window({}, TrackOrder::Default, std::nullopt, RowWindow{10, 0});
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().to_string().find("canonical_name"), std::string::npos) << failed.error().to_string();
}

TEST_F(Tracks, UnavailableTracksAreReadByIdOnly) {
    const auto a = db.artist("Alpha");
    const auto album = db.album("Al", a);
    const auto folder = db.folder(lib, "/f");
    const auto gone = db.track({.library_id = lib, .title = "Gone", .album_id = album, .primary_artist = a,
                                .folder_id = folder, .available = false});
    const auto here = db.track({.library_id = lib, .title = "Here", .album_id = album, .primary_artist = a,
                                .folder_id = folder});
    const auto pl = db.playlist("P");
    db.entry(pl, gone, 0);
    db.entry(pl, here, 1);
    // The available track is liked later, at 20 against 10, which fixes the order expected for the
    // list of liked ids.
    db.exec("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 10), (?, 20)", gone, here);

    EXPECT_TRUE(*repo.get(gone));
    const auto only_here = [&](const auto& rows) { return rows.size() == 1 && rows[0].id == here; };
    EXPECT_TRUE(only_here(*repo.list({}, TrackOrder::Default, std::nullopt)));
    EXPECT_TRUE(only_here(*repo.search(SearchTerms{{"ere"}, false}, 50)));
    // Both "Gone" and "Here" contain an "e", so only the availability test can keep the first one
    // out.
    EXPECT_TRUE(only_here(*repo.search(SearchTerms{{"e"}, true}, 50)));
    EXPECT_TRUE(only_here(*repo.playlist_tracks(pl)));
    EXPECT_TRUE(only_here(*repo.liked_tracks()));
    // The id list keeps the unavailable track, unlike liked_tracks, and runs from the newest like
    // to the oldest.
    EXPECT_EQ(*repo.liked_track_ids(), (std::vector<std::int64_t>{here, gone}));
    for (const auto source : {TrackSource::Folder, TrackSource::Album})
        EXPECT_EQ(*repo.source_track_ids(source, source == TrackSource::Folder ? folder : album),
                  std::vector<std::int64_t>{here});
    EXPECT_EQ(*repo.source_track_ids(TrackSource::Artist, a), std::vector<std::int64_t>{here});
}

// The playlist order C, A, B and the order of likes A, C, B both differ from the order of ids and
// titles, so falling back to either of those would fail.
TEST_F(Tracks, CollectionsKeepTheirOwnOrder) {
    const auto t1 = db.track({.library_id = lib, .title = "A"});
    const auto t2 = db.track({.library_id = lib, .title = "B"});
    const auto t3 = db.track({.library_id = lib, .title = "C"});
    const auto pl = db.playlist("P");
    db.entry(pl, t3, 0);
    db.entry(pl, t1, 1);
    db.entry(pl, t2, 2);
    db.exec("INSERT INTO liked_track (track_id, liked_at) VALUES (?, 30), (?, 10), (?, 20)", t1, t2, t3);
    const auto ids = [](const std::vector<TrackDto>& rows) {
        std::vector<std::int64_t> out;
        for (const auto& r : rows) out.push_back(r.id);
        return out;
    };
    EXPECT_EQ(ids(*repo.playlist_tracks(pl)), (std::vector<std::int64_t>{t3, t1, t2}));
    // Newest like first: 30, 20, 10.
    EXPECT_EQ(ids(*repo.liked_tracks()), (std::vector<std::int64_t>{t1, t3, t2}));
    EXPECT_TRUE(repo.playlist_tracks(12345)->empty());
}

TEST_F(Tracks, ArtistSourceTakesFeaturedTracksInPrimaryArtistAndAlbumOrder) {
    const auto guest = db.artist("Guest"), zed = db.artist("Zed"), abe = db.artist("Abe");
    const auto zed_album = db.album("Zulu", zed), abe_album = db.album("Alpha", abe);
    const auto z1 = db.track({.library_id = lib, .title = "z1", .album_id = zed_album, .primary_artist = zed,
                              .track_number = 1});
    const auto a2 = db.track({.library_id = lib, .title = "a2", .album_id = abe_album, .primary_artist = abe,
                              .track_number = 2});
    const auto a1 = db.track({.library_id = lib, .title = "a1", .album_id = abe_album, .primary_artist = abe,
                              .track_number = 1});
    // Credited in the order z1, a2, a1, the reverse of what is expected, so the order of the
    // credits cannot pass for the right one.
    for (const auto t : {z1, a2, a1}) db.credit(t, guest, 1);
    // Abe's tracks come before Zed's although both are listed for the guest, and within Abe's
    // album number 1 comes before number 2.
    EXPECT_EQ(*repo.source_track_ids(TrackSource::Artist, guest), (std::vector<std::int64_t>{a1, a2, z1}));
    // The album artist's filter keeps a track that credits only a guest.
    const auto only_guest = db.insert(
        "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
        " duration_ms, added_at) VALUES (?, '/g.flac', 'h', 1, 1, 'g', ?, 1, 1)",
        lib, zed_album);
    db.credit(only_guest, guest, 0);
    auto listed = repo.list(TrackFilter{.artist_id = zed}, TrackOrder::Title, std::nullopt);
    ASSERT_TRUE(listed);
    std::set<std::int64_t> ids;
    for (const auto& t : *listed) ids.insert(t.id);
    EXPECT_EQ(ids, (std::set<std::int64_t>{z1, only_guest}));
}

// Compares the exact SQL text, so a change to its wording or spacing has to be made here as well.
TEST(TrackOrderClauses, DefaultIgnoresTheDirectionAndOthersTakeTheirOwnDefault) {
    EXPECT_EQ(track_sql::order_clause(TrackOrder::Default, SortDirection::Desc),
              track_sql::order_clause(TrackOrder::Default, std::nullopt));
    EXPECT_EQ(track_sql::order_clause(TrackOrder::Title, std::nullopt), "ORDER BY t.title COLLATE FOLD ASC");
    // The direction belongs to the year alone; the title after it carries none, which SQL reads as
    // ascending.
    EXPECT_EQ(track_sql::order_clause(TrackOrder::Year, std::nullopt), "ORDER BY t.year DESC, t.title COLLATE FOLD");
    EXPECT_EQ(track_sql::order_clause(TrackOrder::AddedAt, SortDirection::Asc), "ORDER BY t.added_at ASC");
}

}  // namespace
}  // namespace larkspin
