/*
 * Pins down the SQL text and bound parameters that rule trees compile to, without opening a
 * database. Trees are built from test leaves and the RuleNode factories, then handed to
 * compile_where with an empty parameter vector and the fixed kNow; the returned text and the
 * filled vector are checked as a pair, since a value is only right if it stands at its
 * placeholder's position. The helpers like_pattern and format_clause are also called directly.
 * Comparisons are mostly byte for byte, so even an equivalent rewording of a clause has to be
 * repeated here.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/smart_playlists/rule_builders.hpp"
#include "core/smart_playlists/custom/compile.hpp"

namespace larkspin::smart_playlists::custom {
namespace {

using Params = std::vector<SqlParam>;
using test_rules::kNow;
using test_rules::leaf;

// One leaf with the clause it must give. Params is in binding order and stays empty for predicates
// whose constants are written into the text, such as HiRes.
struct PredicateCase {
    RuleNode node;
    std::string sql;
    Params params;
};

TEST(CompileWhere, EveryPredicateHasItsExactTextAndParameters) {
    // SQLite's LIKE has no escape character unless the clause names one, so this suffix has to
    // agree with the '!' that like_pattern puts before wildcards.
    const std::string like = " LIKE ? ESCAPE '!'";
    // The IS NOT NULL guards make a clause false rather than NULL when the column is empty, so a
    // NOT around it selects the track; with a bare comparison NOT NULL would stay NULL and drop
    // it. Some inputs are normalised first: a rating of 300 binds 255, minus 5 days binds kNow
    // itself, and backslashes become slashes on both sides of the path comparison. The
    // FakeLossless limit is the smaller of 21000 and half the sample rate less 1000: 44100 gives
    // 21050, so 21000 applies, while 32000 gives 15000.
    const PredicateCase cases[] = {
        {leaf(PredicateKind::TitleContains, 0, " a "), "t.title" + like, {std::string("%a%")}},
        {leaf(PredicateKind::ArtistContains, 0, "b"),
         "EXISTS (SELECT 1 FROM track_artist ta JOIN artist ar ON ar.id = ta.artist_id WHERE ta.track_id = t.id AND ar.name" +
             like + ")",
         {std::string("%b%")}},
        {leaf(PredicateKind::AlbumContains, 0, "c"),
         "EXISTS (SELECT 1 FROM album WHERE album.id = t.album_id AND album.title" + like + ")", {std::string("%c%")}},
        {leaf(PredicateKind::GenreIs, 3),
         "EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = ?)", {std::int64_t{3}}},
        {leaf(PredicateKind::YearMin, 1990), "(t.year IS NOT NULL AND t.year >= ?)", {std::int64_t{1990}}},
        {leaf(PredicateKind::YearMax, 1999), "(t.year IS NOT NULL AND t.year <= ?)", {std::int64_t{1999}}},
        {leaf(PredicateKind::BpmMin, 0, {}, {}, 99.5),
         "EXISTS (SELECT 1 FROM track_analysis ana WHERE ana.track_id = t.id AND ana.bpm IS NOT NULL AND ana.bpm >= ?)",
         {99.5}},
        {leaf(PredicateKind::BpmMax, 0, {}, {}, 120),
         "EXISTS (SELECT 1 FROM track_analysis ana WHERE ana.track_id = t.id AND ana.bpm IS NOT NULL AND ana.bpm <= ?)",
         {120.0}},
        {leaf(PredicateKind::DurationMinMs, 1000), "t.duration_ms >= ?", {std::int64_t{1000}}},
        {leaf(PredicateKind::DurationMaxMs, 2000), "t.duration_ms <= ?", {std::int64_t{2000}}},
        {leaf(PredicateKind::Format, 0, "mp3"), "((t.codec IS NOT NULL AND UPPER(t.codec) = ?))", {std::string("MP3")}},
        {leaf(PredicateKind::HiRes),
         "((t.sample_rate IS NOT NULL AND t.sample_rate >= 88200) OR (t.bit_depth IS NOT NULL AND t.bit_depth >= 24))",
         {}},
        {leaf(PredicateKind::FakeLossless),
         "EXISTS (SELECT 1 FROM track_analysis ta WHERE ta.track_id = t.id AND ((t.codec IS NOT NULL AND (t.codec IN "
         "('FLAC', 'WAV', 'AIFF', 'PCM', 'APE', 'WavPack') OR (t.codec = 'AAC' AND t.bit_depth IS NOT NULL))) AND "
         "ta.cutoff_hz IS NOT NULL AND t.sample_rate IS NOT NULL AND ta.cutoff_hz <= MIN(21000, t.sample_rate / 2.0 - "
         "1000)))",
         {}},
        {leaf(PredicateKind::Liked), "EXISTS (SELECT 1 FROM liked_track lt WHERE lt.track_id = t.id)", {}},
        {leaf(PredicateKind::RatingMin, 300), "(t.rating IS NOT NULL AND t.rating >= ?)", {std::int64_t{255}}},
        {leaf(PredicateKind::PlayCountMin, 2), "(SELECT COUNT(*) FROM play_event pe WHERE pe.track_id = t.id) >= ?",
         {std::int64_t{2}}},
        {leaf(PredicateKind::PlayCountMax, 0), "(SELECT COUNT(*) FROM play_event pe WHERE pe.track_id = t.id) <= ?",
         {std::int64_t{0}}},
        {leaf(PredicateKind::PlayedInLastDays, 2),
         "EXISTS (SELECT 1 FROM play_event pe WHERE pe.track_id = t.id AND pe.played_at >= ?)",
         {kNow - 2 * 86'400'000}},
        {leaf(PredicateKind::AddedInLastDays, -5), "t.added_at >= ?", {kNow}},
        {leaf(PredicateKind::SampleRateMin, 96000), "(t.sample_rate IS NOT NULL AND t.sample_rate >= ?)",
         {std::int64_t{96000}}},
        {leaf(PredicateKind::BitDepthMin, 24), "(t.bit_depth IS NOT NULL AND t.bit_depth >= ?)", {std::int64_t{24}}},
        {leaf(PredicateKind::DiscNumberIs, 2), "(t.disc_number IS NOT NULL AND t.disc_number = ?)", {std::int64_t{2}}},
        {leaf(PredicateKind::PathContains, 0, "Rock\\Live"), "REPLACE(t.file_path, '\\', '/')" + like,
         {std::string("%Rock/Live%")}},
        {leaf(PredicateKind::TagPresent, 0, {}, "  genre "),
         "EXISTS (SELECT 1 FROM track_tag tt WHERE tt.track_id = t.id AND tt.key = ?)", {std::string("genre")}},
        {leaf(PredicateKind::TagContains, 0, "calm", " mood"),
         "EXISTS (SELECT 1 FROM track_tag tt WHERE tt.track_id = t.id AND tt.key = ? AND tt.value" + like + ")",
         {std::string("mood"), std::string("%calm%")}},
    };
    for (const auto& c : cases) {
        // A fresh vector for each case, so it holds the values of this leaf alone.
        Params params;
        EXPECT_EQ(compile_where(c.node, params, kNow), c.sql);
        EXPECT_EQ(params, c.params) << c.sql;
    }
}

// Bare question marks are numbered from left to right, so values must be pushed in the order the
// text is read, nested groups included. Here that is %a%, then 3 and 1990 from the inner group,
// then the tag's key before its value.
TEST(CompileWhere, GroupsBracketEveryLevelAndBindInReadingOrder) {
    const RuleNode tree = RuleNode::all(
        {leaf(PredicateKind::TitleContains, 0, "a"),
         RuleNode::any({leaf(PredicateKind::GenreIs, 3), leaf(PredicateKind::YearMin, 1990)}),
         leaf(PredicateKind::TagContains, 0, "v", "k")});
    Params params;
    const std::string sql = compile_where(tree, params, kNow);
    // Only the text up to the last AND is compared; the tag clause behind it has its exact text in
    // the predicate table above.
    EXPECT_TRUE(sql.starts_with("(t.title LIKE ? ESCAPE '!' AND (EXISTS (SELECT 1 FROM track_genre tg WHERE "
                                "tg.track_id = t.id AND tg.genre_id = ?) OR (t.year IS NOT NULL AND t.year >= ?)) AND "))
        << sql;
    EXPECT_EQ(params, (Params{std::string("%a%"), std::int64_t{3}, std::int64_t{1990}, std::string("k"),
                              std::string("%v%")}));

    // A group without children becomes its neutral constant: all() is true and any() is false.
    // Those constants stand without brackets of their own, so NOT has to add a pair. A group with
    // a single child is still bracketed.
    const std::pair<RuleNode, std::string> shapes[] = {
        {RuleNode::all(), "1=1"},
        {RuleNode::any(), "0=1"},
        {RuleNode::negate(RuleNode::any()), "NOT (0=1)"},
        {RuleNode::all({leaf(PredicateKind::Liked)}), "(EXISTS (SELECT 1 FROM liked_track lt WHERE lt.track_id = t.id))"},
        {RuleNode::any({RuleNode::all(), RuleNode::negate(RuleNode::all())}), "(1=1 OR NOT (1=1))"},
    };
    for (const auto& [node, sql_text] : shapes) {
        Params none;
        EXPECT_EQ(compile_where(node, none, kNow), sql_text);
        EXPECT_TRUE(none.empty());
    }
}

TEST(CompileWhere, DayWindowsSaturateInsteadOfOverflowing) {
    // The window saturates at the largest value; the cutoff only where now − window
    // itself would pass the smallest one.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // One day more than kMax / 86'400'000, which is 106'751'991'168 days, no longer fits in 64
    // bits as milliseconds, so its window becomes kMax, the same as for kMax days. Taking kMax
    // from the positive kNow still fits, so that cutoff is exact. Negative days count as a window
    // of zero.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, kNow}, {-5, kNow}, {1, kNow - 86'400'000}, {kMax, kNow - kMax}, {kMax / 86'400'000 + 1, kNow - kMax}};
    for (const auto& [days, cutoff] : cases) {
        Params params;
        compile_where(leaf(PredicateKind::PlayedInLastDays, days), params, kNow);
        EXPECT_EQ(params, Params{cutoff}) << days;
    }
    // With a now before the epoch, -kNow - kMax would fall below the smallest value, so here the
    // cutoff itself has to stop at kMin.
    Params before_epoch;
    compile_where(leaf(PredicateKind::AddedInLastDays, kMax), before_epoch, -kNow);
    EXPECT_EQ(before_epoch, Params{kMin});
}

TEST(LikePattern, TrimsAndEscapesTheWildcardsAndTheEscapeCharacter) {
    // Trimming comes before escaping and also removes the no-break space and the ideographic
    // space. The escape character is escaped too: "!%" becomes "!!" and "!%", and with the outer
    // wildcards "%!!!%%".
    const std::pair<const char*, const char*> cases[] = {
        {"  50%_off ", "%50!%!_off%"}, {"wow!", "%wow!!%"}, {"!%", "%!!!%%"}, {"", "%%"}, {"\u00a0 \u3000", "%%"},
        {"Beyoncé", "%Beyoncé%"}};
    for (const auto& [text, pattern] : cases)
        EXPECT_EQ(like_pattern(text), pattern) << text;
}

// Aliases are recognised in any case, as Ogg and Dff show. Their constants are part of the SQL,
// while other names are bound as a parameter.
TEST(FormatClause, AliasesAreExactNamesAndOtherNamesCompareUpperCased) {
    EXPECT_EQ(format_clause("").sql, "0");
    EXPECT_EQ(format_clause("Ogg").sql, "UPPER(COALESCE(t.codec, '')) = 'VORBIS'");
    // An AAC codec is split by bit depth: without one it counts as aac, with one as alac. The two
    // clauses must stay complementary, or a track would show up under both names or neither.
    EXPECT_EQ(format_clause("aac").sql, "(UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NULL)");
    EXPECT_EQ(format_clause("dsf").sql, "(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dsf')");
    EXPECT_EQ(format_clause("Dff").sql, "(t.codec IS NOT NULL AND LOWER(t.file_path) LIKE '%.dff')");
    EXPECT_EQ(format_clause("alac").sql,
              "(UPPER(COALESCE(t.codec, '')) = 'ALAC' OR (UPPER(COALESCE(t.codec, '')) = 'AAC' AND t.bit_depth IS NOT NULL))");
    // PCM does not tell the container, so wav and aiff also look at the file extension; aiff
    // accepts both .aif and .aiff.
    EXPECT_EQ(format_clause("wav").sql,
              "(UPPER(COALESCE(t.codec, '')) = 'WAV' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND LOWER(t.file_path) LIKE "
              "'%.wav'))");
    EXPECT_EQ(format_clause("aiff").sql,
              "(UPPER(COALESCE(t.codec, '')) = 'AIFF' OR (UPPER(COALESCE(t.codec, '')) = 'PCM' AND (LOWER(t.file_path) "
              "LIKE '%.aif' OR LOWER(t.file_path) LIKE '%.aiff')))");
    for (const auto* alias : {"", "ogg", "aac", "dsf", "dff", "alac", "wav", "aiff"})
        EXPECT_FALSE(format_clause(alias).param) << alias;
    const auto flac = format_clause("flac");
    EXPECT_EQ(flac.sql, "(t.codec IS NOT NULL AND UPPER(t.codec) = ?)");
    EXPECT_EQ(flac.param, "FLAC");
    // The name is not trimmed, so a leading space keeps " ogg" from being the alias and it is
    // bound upper-cased like any other name.
    EXPECT_EQ(format_clause(" ogg").param, " OGG");
}

}  // namespace
}  // namespace larkspin::smart_playlists::custom
